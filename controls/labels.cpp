/*
 * Implements the three text windows. Each paint goes through RenderBuffer, which asks the back
 * buffer for the current client size and then calls the class's Render. CLabel and CLinkLabel
 * repaint the whole picture every time. CImageLabel keeps its picture until a size, text or font
 * change marks it dirty, and it copies its frame from a cache shared by all image labels.
 * CLinkLabel reports a tap on button-down; every other message reaches the shared font handling.
 */
#include "controls/labels.h"

#include "controls/buffered_paint.h"
#include "controls/drawing.h"
#include "controls/font_table.h"
#include "controls/scaling.h"
#include "controls/tap_command.h"

namespace {

// A function-local static shared by all image labels, apart from the buttons' cache.
CFrameCache& LabelFrames() {
    static CFrameCache cache;
    return cache;
}

}  // namespace

void ReleaseLabelCaches() {
    LabelFrames().Release();
}

size_t LabelBackgroundCount() {
    return LabelFrames().Size();
}

// `font` is an index into the font table.
CTextWindow::CTextWindow(COLORREF text, COLORREF back, int font, UINT format)
    : m_textColour(text),
      m_backColour(back),
      m_hFont(FontTable::GetInstance()->GetFont(font)),
      m_textFormat(format) {}

CTextWindow::~CTextWindow() {
    DestroyWindow();
}

std::wstring CTextWindow::Text() const {
    // Texts longer than 511 characters are cut; a failed call leaves an empty string.
    wchar_t text[512] = L"";
    GetWindowText(m_hWnd, text, 512);
    return text;
}

void CTextWindow::DrawTextIn(HDC dc, RECT rect) const {
    SetBkColor(dc, m_backColour);
    SetTextColor(dc, m_textColour);
    SetBkMode(dc, OPAQUE);
    SelectObject(dc, m_hFont);
    // `rect` is a copy, so the caller's rectangle is never written back.
    DrawText(dc, Text().c_str(), -1, &rect, m_textFormat);
}

bool CTextWindow::RenderBuffer() {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // Create is called on every paint with the current client size. A failure means no picture and
    // a false result.
    if (!m_buffer.Create(client.right, client.bottom, nullptr)) {
        return false;
    }
    return Render(client);
}

bool CTextWindow::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM,
                                       LRESULT& result) {
    if (HandleBufferedPaintMessage(hwnd, msg, m_buffer, result,
                                   [this] { return RenderBuffer(); })) {
        return true;
    }
    // Every message handled here answers 0, except WM_GETFONT.
    result = 0;
    switch (msg) {
        case WM_SETFONT:
            // The font is only stored: CLabel and CLinkLabel draw their whole picture on each
            // paint, so they pick it up on the next one.
            m_hFont = reinterpret_cast<HFONT>(wParam);
            return true;
        case WM_GETFONT:
            result = reinterpret_cast<LRESULT>(m_hFont);
            return true;
        default:
            return false;
    }
}

CLabel::CLabel()
    : CTextWindow(RGB(152, 145, 132), RGB(238, 234, 228), 1,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE) {}

bool CLabel::Render(const RECT& client) {
    FillSolidRect(m_buffer.m_hDC, client, m_backColour);
    // Inset by a scaled 5 pixels left and right. DT_VCENTER with DT_SINGLELINE centres the text
    // over the full height.
    DrawTextIn(m_buffer.m_hDC,
               RECT{client.left + ScaleX(5), client.top, client.right - ScaleX(5), client.bottom});
    return true;
}

CLinkLabel::CLinkLabel() : CTextWindow(RGB(192, 192, 192), RGB(255, 255, 255), 9, DT_VCENTER) {}

bool CLinkLabel::Render(const RECT& client) {
    FillSolidRect(m_buffer.m_hDC, client, m_backColour);
    // 5 pixels on every screen, as the link has always stood.
    DrawTextIn(m_buffer.m_hDC, RECT{client.left + 5, client.top, client.right, client.bottom});
    return true;
}

bool CLinkLabel::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) {
    // Handled before the base, so button-down never reaches default processing.
    if (msg == WM_LBUTTONDOWN) {
        result = 0;
        // On button-down: the link answers at once, even when the pointer then moves away.
        SendTapCommand(hwnd);
        return true;
    }
    return CTextWindow::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
}

CImageLabel::CImageLabel() : CTextWindow(RGB(0, 0, 0), RGB(255, 255, 255), 9, DT_WORDBREAK) {}

bool CImageLabel::Render(const RECT& client) {
    // Clean: the buffer still holds the last picture.
    if (!m_bDirty) {
        return true;
    }
    // altCorners keeps its default: image labels never ask for the alternative corners.
    FrameLook look;
    look.width = client.right;
    look.height = client.bottom;
    look.style = m_nFrameStyle;
    look.fill = m_backColour;
    look.border = m_borderColour;
    look.borderWidth = m_nBorderWidth;
    const CBitmapBuffer* frame = LabelFrames().Find(look);
    // The flag stays set, so the next paint tries again.
    if (!frame) {
        return false;
    }
    BitBlt(m_buffer.m_hDC, 0, 0, client.right, client.bottom, frame->m_hDC, 0, 0, SRCCOPY);
    DrawTextIn(m_buffer.m_hDC, RECT{client.left + ScaleX(5), client.top + ScaleY(5),
                                    client.right - ScaleX(5), client.bottom - ScaleY(5)});
    m_bDirty = false;
    return true;
}

bool CImageLabel::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result) {
    switch (msg) {
        // Handled without the base: the released buffer is built again at the new size on the next
        // paint.
        case WM_SIZE:
            m_buffer.Release();
            m_bDirty = true;
            result = 0;
            return true;
        case WM_SETTEXT:
        case WM_SETFONT:
            // The message then goes on to the base, which stores the font. WM_SETTEXT is left to
            // the default procedure, which stores the text before the invalidated paint runs.
            m_bDirty = true;
            InvalidateRect(hwnd, nullptr, FALSE);
            break;
        default:
            break;
    }
    return CTextWindow::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
}
