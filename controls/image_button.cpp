/*
 * Implements the button's painting and its press, cancel and tap handling. ProcessWindowMessage
 * first offers each message to the buffered-paint helper, which calls Render, and then routes
 * pointer, capture, focus, font, size and text messages. Render keeps the back buffer's picture
 * until m_bDirty is set by Refresh, a font change or a newly created buffer. WM_SIZE drops the
 * buffer, so the next paint builds it again at the new client size.
 */
#include "controls/image_button.h"

#include <cstdlib>

#include "controls/buffered_paint.h"
#include "controls/font_table.h"
#include "controls/scaling.h"
#include "controls/tap_command.h"

namespace {

// A function-local static: it is built on first use and shared by every button, apart from the
// labels' cache.
CFrameCache& ButtonFrames() {
    static CFrameCache cache;
    return cache;
}

}  // namespace

void ReleaseButtonCaches() {
    ButtonFrames().Release();
}

size_t ButtonBackgroundCount() {
    return ButtonFrames().Size();
}

// Font 9 of the font table is the default; WM_SETFONT replaces it.
CImageButton::CImageButton() : m_hFont(FontTable::GetInstance()->GetFont(9)) {}

CImageButton::~CImageButton() {
    DestroyWindow();
}

void CImageButton::Refresh() {
    // The flag must be set before the invalidation: Render redraws only a dirty buffer. Without a
    // window only the flag changes.
    m_bDirty = true;
    if (m_hWnd) {
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }
}

// Where ScaleX(5) and ScaleY(5) are 5, {0, 0, 100, 40} becomes {5, 5, 95, 35}.
RECT CImageButton::Inset(const RECT& rect) {
    return RECT{rect.left + ScaleX(5), rect.top + ScaleY(5), rect.right - ScaleX(5),
                rect.bottom - ScaleY(5)};
}

void CImageButton::SetUpText(HDC dc) const {
    SetBkColor(dc, m_bPressed ? m_pressedFillColour : m_fillColour);
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc, m_textColour);
    SelectObject(dc, m_hFont);
}

std::wstring CImageButton::Text() const {
    // Longer texts are cut to 511 characters; if the call fails, the zeroed buffer gives an empty
    // string.
    wchar_t text[512] = L"";
    GetWindowText(m_hWnd, text, 512);
    return text;
}

void CImageButton::DrawLabel(HDC dc, const wchar_t* text, RECT rect) const {
    // `rect` is a copy, so a format that writes the rectangle back cannot change the caller's.
    DrawText(dc, text, -1, &rect, m_textFormat);
}

bool CImageButton::Render() {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const int w = client.right, h = client.bottom;
    // There is no buffer on the first paint or after WM_SIZE. A new buffer's content is undefined,
    // so it forces a full redraw.
    if (!m_buffer.m_hBitmap) {
        if (!m_buffer.Create(w, h, nullptr)) {
            return false;
        }
        m_bDirty = true;
    }
    if (!m_bDirty) {
        return true;
    }
    // The look holds everything the background shows, so a pressed and a released button of the
    // same size are two cache entries.
    FrameLook look;
    look.width = w;
    look.height = h;
    look.style = m_nFrameStyle;
    look.fill = m_bPressed ? m_pressedFillColour : m_fillColour;
    look.border = m_borderColour;
    look.borderWidth = m_nBorderWidth;
    look.altCorners = m_bAltCorners;
    const CBitmapBuffer* background = ButtonFrames().Find(look);
    // The flag stays set, so the next paint tries again.
    if (!background) {
        return false;
    }
    BitBlt(m_buffer.m_hDC, 0, 0, w, h, background->m_hDC, 0, 0, SRCCOPY);
    DrawContent(m_buffer.m_hDC, client);
    m_bDirty = false;
    return true;
}

void CImageButton::Cancel() {
    // Clears the press and repaints with the normal fill; the capture is left as it is.
    m_bPressed = false;
    Refresh();
}

void CImageButton::OnButtonDown(HWND hwnd, LPARAM lParam) {
    SetCapture(hwnd);
    m_bPressed = true;
    // The signed macros keep negative coordinates, which a captured pointer left of or above the
    // window reports.
    m_pressPoint = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    Refresh();
}

void CImageButton::OnMouseMove(LPARAM lParam) {
    // Only a press can be cancelled; a pointer passing over a released button (a mouse) must
    // not take another window's capture away.
    if (!m_bPressed) {
        return;
    }
    // For example, a press at (10, 10) and a move to (31, 12) gives dx = 21, which cancels; a move
    // to (30, 30) does not cancel.
    const int dx = std::abs(GET_X_LPARAM(lParam) - m_pressPoint.x);
    const int dy = std::abs(GET_Y_LPARAM(lParam) - m_pressPoint.y);
    if (dx > kCancelDistance || dy > kCancelDistance) {
        Cancel();
        // Cancel runs first, so the WM_CAPTURECHANGED this causes finds the button already
        // released.
        ReleaseCapture();
    }
}

void CImageButton::OnButtonUp(HWND hwnd) {
    // Read before Cancel clears it.
    const bool tapped = m_bPressed;
    if (tapped) {
        Cancel();
    }
    // Only a capture of this window is released, never another window's.
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    if (tapped) {
        // Last: the parent's handler may destroy this button.
        SendTapCommand(hwnd);
    }
}

bool CImageButton::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result) {
    if (HandleBufferedPaintMessage(hwnd, msg, m_buffer, result, [this] { return Render(); })) {
        return true;
    }
    result = 0;
    switch (msg) {
        case WM_LBUTTONDOWN:
            OnButtonDown(hwnd, lParam);
            return true;
        case WM_MOUSEMOVE:
            OnMouseMove(lParam);
            return true;
        case WM_LBUTTONUP:
            OnButtonUp(hwnd);
            return true;
        case WM_CAPTURECHANGED:
            // lParam is the window gaining the capture; handing it to this window itself keeps the
            // press.
            if (m_bPressed && reinterpret_cast<HWND>(lParam) != hwnd) {
                Cancel();
            }
            return true;
        case WM_CANCELMODE:
            // A pan that started on the button takes the stroke over: no longer pressed.
            if (m_bPressed) {
                Cancel();
                if (GetCapture() == hwnd) {
                    ReleaseCapture();
                }
            }
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The buffer is not marked dirty, so this paint shows the existing picture.
            InvalidateRect(hwnd, nullptr, FALSE);
            return true;
        case WM_SETFONT:
            m_hFont = reinterpret_cast<HFONT>(wParam);
            // The redraw flag in lParam is not used; the new font appears on the next paint.
            m_bDirty = true;
            return true;
        case WM_GETFONT:
            result = reinterpret_cast<LRESULT>(m_hFont);
            return true;
        case WM_SIZE:
            m_buffer.Release();
            return true;
        case WM_SETTEXT:
            Refresh();
            return false;  // the default procedure stores the text
        default:
            return false;
    }
}
