#pragma once

// Text windows: CLabel (a caption on a tinted band), CLinkLabel (a text that reports a tap as
// soon as the pointer goes down) and CImageLabel (a text in a rounded frame, the buttons'
// frame technique). Each paints from a back buffer of its client size.

#include <string>

#include "controls/bitmap_buffer.h"
#include "controls/frame_cache.h"
#include "platform/win/window_impl.h"

// What the three share: colours, font and DrawText format of the window text.
class CTextWindow : public platform::WindowImpl {
public:
    ~CTextWindow() override;

    // These store the value without repainting.
    void SetTextColour(COLORREF colour) { m_textColour = colour; }
    void SetBackColour(COLORREF colour) { m_backColour = colour; }
    void SetTextFormat(UINT format) { m_textFormat = format; }

    COLORREF GetTextColour() const { return m_textColour; }
    COLORREF GetBackColour() const { return m_backColour; }
    const CBitmapBuffer& GetBackBuffer() const { return m_buffer; }

protected:
    CTextWindow(COLORREF text, COLORREF back, int font, UINT format);

    // Paints the whole client area into the back buffer; false when no picture can be had.
    virtual bool Render(const RECT& client) = 0;
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    std::wstring Text() const;
    // Background colour, text colour, OPAQUE and the font on `dc`, then the window text drawn
    // into `rect` with the format.
    void DrawTextIn(HDC dc, RECT rect) const;

    COLORREF m_textColour;
    COLORREF m_backColour;
    HFONT m_hFont;
    UINT m_textFormat;
    CBitmapBuffer m_buffer;

private:
    bool RenderBuffer();
};

class CLabel : public CTextWindow {
public:
    CLabel();

protected:
    LPCWSTR WindowClassName() const override { return L"TQLabel"; }
    bool Render(const RECT& client) override;
};

class CLinkLabel : public CTextWindow {
public:
    CLinkLabel();

protected:
    LPCWSTR WindowClassName() const override { return L"TQLinkLabel"; }
    bool Render(const RECT& client) override;
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;
};

// The back colour is the frame's fill.
class CImageLabel : public CTextWindow {
public:
    CImageLabel();

    void SetFrameStyle(int style) { m_nFrameStyle = style; }

protected:
    LPCWSTR WindowClassName() const override { return L"TQImageLabel"; }
    bool Render(const RECT& client) override;
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    int m_nFrameStyle = FRAME_ALL;
    COLORREF m_borderColour = RGB(209, 205, 193);
    int m_nBorderWidth = 1;
    bool m_bDirty = true;
};

// Drops the image labels' shared frames and corner pictures (as ReleaseButtonCaches).
void ReleaseLabelCaches();
size_t LabelBackgroundCount();
