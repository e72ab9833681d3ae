#pragma once

// A blank tappable area whose picture its owner paints (the About and sign-in dialogs).
// A tap is a button-down on the area followed by a button-up while it still holds the
// pointer; it is reported as WM_COMMAND with the area's id. A button-up whose button-down went
// to another window (a link above that answered on button-down and opened a dialog) is no
// tap, nor is one after the capture was lost.

#include "controls/bitmap_buffer.h"
#include "platform/win/window_impl.h"

class ITouchAreaPainter {
public:
    virtual ~ITouchAreaPainter() = default;
    // Paints the area: `dc` is the area's back buffer, `client` its rectangle at (0, 0)
    // (already white).
    virtual void Paint(HDC dc, const RECT& client, UINT id) = 0;
};

class CTouchArea : public platform::WindowImpl {
public:
    CTouchArea() = default;
    ~CTouchArea() override;

    // The owner's painter (not owned); null paints the area white.
    void SetPainter(ITouchAreaPainter* painter) { m_pPainter = painter; }

protected:
    LPCWSTR WindowClassName() const override { return L"TQTouchArea"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    bool Render();
    void OnButtonUp(HWND hwnd);

    ITouchAreaPainter* m_pPainter = nullptr;
    CBitmapBuffer m_buffer;
    bool m_bDown = false;
};
