#pragma once

// Push buttons and option rows: owner-painted child windows with a rounded frame (a ring, a
// fill that darkens while pressed, corner pictures), a text and, by kind, a picture at the
// right edge. A tap is reported to the parent as WM_COMMAND with the button's id.
//
// A tap: button-down presses the button and captures the pointer; moving more than 20 pixels
// (unscaled) from the press point on either axis cancels it; button-up on a pressed button
// releases it and then reports the tap. The report comes last because the parent's handler
// may destroy the button. Losing the capture to another window cancels the press too.
//
// The framed backgrounds come from one process-wide cache (controls/frame_cache.h) keyed on
// everything they show; each button keeps its last picture in a back buffer and repaints it
// only when something it shows changed.

#include <string>

#include "controls/bitmap_buffer.h"
#include "controls/frame_cache.h"
#include "platform/win/window_impl.h"

class CImageButton : public platform::WindowImpl {
public:
    // More than this many pixels from the press point on either axis cancels the press.
    static constexpr int kCancelDistance = 20;

    CImageButton();
    ~CImageButton() override;

    // 0 plain, 1 icon, 2 value, 3 toggle, 4 option.
    virtual int GetKind() const = 0;
    // Paints the content over the background; `rect` is the client rectangle at (0, 0).
    virtual void DrawContent(HDC dc, const RECT& rect) = 0;

    // These store the value without repainting: owners call them right after creating the
    // button.
    void SetFrameStyle(int style) { m_nFrameStyle = style; }
    void SetFillColour(COLORREF colour) { m_fillColour = colour; }
    void SetPressedFillColour(COLORREF colour) { m_pressedFillColour = colour; }
    void SetTextColour(COLORREF colour) { m_textColour = colour; }
    void SetBorderColour(COLORREF colour) { m_borderColour = colour; }
    void SetAltCorners(bool alt) { m_bAltCorners = alt; }
    void SetTextFormat(UINT format) { m_textFormat = format; }

    bool IsPressed() const { return m_bPressed; }
    int GetFrameStyle() const { return m_nFrameStyle; }
    const CBitmapBuffer& GetBackBuffer() const { return m_buffer; }

protected:
    LPCWSTR WindowClassName() const override { return L"TQImageButton"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // Marks the picture stale and has the window repainted.
    void Refresh();
    // The client rectangle shrunk by ScaleX(5) left and right and ScaleY(5) top and bottom.
    static RECT Inset(const RECT& rect);
    // Background colour (the pressed fill while pressed), OPAQUE, text colour and font.
    void SetUpText(HDC dc) const;
    // The window text.
    std::wstring Text() const;
    // Draws `text` into `rect` with the text format.
    void DrawLabel(HDC dc, const wchar_t* text, RECT rect) const;

    COLORREF m_fillColour = RGB(255, 255, 255);
    COLORREF m_pressedFillColour = RGB(232, 233, 232);
    COLORREF m_textColour = RGB(0, 0, 0);
    COLORREF m_borderColour = RGB(209, 205, 193);
    int m_nBorderWidth = 1;
    HFONT m_hFont = nullptr;
    UINT m_textFormat = DT_VCENTER;

private:
    bool Render();
    void Cancel();
    void OnButtonDown(HWND hwnd, LPARAM lParam);
    void OnMouseMove(LPARAM lParam);
    void OnButtonUp(HWND hwnd);

    int m_nFrameStyle = FRAME_ALL;
    bool m_bAltCorners = false;
    POINT m_pressPoint{0, 0};
    bool m_bPressed = false;
    CBitmapBuffer m_buffer;
    bool m_bDirty = true;
};

// Drops the shared framed backgrounds and corner pictures. Screens call it when they lay
// their buttons out again or go, so the cache lives no longer than one layout.
void ReleaseButtonCaches();
// How many framed backgrounds the cache holds (a pressed and a released look count apart).
size_t ButtonBackgroundCount();
