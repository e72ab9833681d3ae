/*
 * Draws the reader's two-row bar into a back buffer and turns taps on it into commands for the
 * parent. Layout runs on every WM_SIZE: it sizes the back buffer and the translucent band and
 * places every rectangle. Render fills the back buffer from those rectangles, the slider's state
 * and the page surface the bar borrows. The button handlers use the same rectangles, with some
 * slop, to drag the slider or to send WM_COMMAND with the id of the button, or of the slider once
 * it is released.
 */
#include "shell/reader_toolbar.h"

#include <algorithm>

#include "controls/buffered_paint.h"
#include "controls/font_table.h"
#include "controls/globals.h"
#include "controls/res_string.h"
#include "controls/scaling.h"
#include "host/dib_surface.h"
#include "platform/base/format.h"
#include "platform/win/win.h"
#include "shell/main_frame.h"
#include "shell/resource_ids.h"

namespace {

constexpr UINT IDB_TOOLBAR_DETAILS = 3037;
constexpr UINT IDB_TOOLBAR_FULLSCREEN = 3038;
// Black at 180 of 255: the page shows through the lower half, darkened.
constexpr BYTE kBandAlpha = 0xB4;

// Hit test with a margin: the rectangle is widened by dx on each side and by dy above and below
// before the point is tested.
bool Inside(RECT rect, int dx, int dy, int x, int y) {
    InflateRect(&rect, dx, dy);
    return PtInRect(&rect, POINT{x, y}) != FALSE;
}

}  // namespace

CReaderToolbar::CReaderToolbar() {
    m_detailsImage.LoadFromResource(IDB_TOOLBAR_DETAILS, L"PNG", g_hGraphicsModule);
    m_fullScreenImage.LoadFromResource(IDB_TOOLBAR_FULLSCREEN, L"PNG", g_hGraphicsModule);
}

// Example: a slider at 0 with a maximum of 199 passes the numbers 1 and 200 to the IDS_PAGE_OF
// format.
std::wstring CReaderToolbar::PageText() const {
    if (!m_bPagesKnown) {
        return std::wstring();
    }
    return platform::FormatWide(CResString(IDS_PAGE_OF), m_slider.GetPos() + 1,
                                m_slider.GetMax() + 1);
}

void CReaderToolbar::Layout() {
    RECT client;
    GetClientRect(m_hWnd, &client);
    // A zero-size client creates no buffers, so Render gives up until a real size arrives.
    if (IsRectEmpty(&client)) {
        return;
    }
    const int w = client.right;
    const int half = ScaleY(kHalf);
    const int margin = ScaleX(5);
    m_backBuffer.Create(w, ScaleY(kHeight), nullptr);
    if (m_band.CreateAlpha32(w, half)) {
        auto* pixels = static_cast<BYTE*>(m_band.m_pPixels);
        // Four bytes a pixel with alpha at offset 3; only that byte is written.
        const size_t count = static_cast<size_t>(w) * half;
        for (size_t i = 0; i < count; ++i) {
            pixels[i * 4 + 3] = kBandAlpha;  // premultiplied black: colour bytes stay 0
        }
    }
    m_slider.SetSize(w / 2, ScaleY(8));

    const int detailsWidth = m_detailsImage.GetWidth();
    // The title takes the upper quarter and the author the second quarter, both stopping short of
    // the details button at the right.
    m_titleRect = RECT{margin, 0, w - detailsWidth - margin, half / 2};
    m_authorRect = RECT{margin, half / 2, w - margin - detailsWidth, half};
    const int detailsTop = (half - m_detailsImage.GetHeight()) / 2;
    m_detailsRect = RECT{w - detailsWidth - margin, detailsTop, w - margin,
                         detailsTop + m_detailsImage.GetHeight()};
    const int fullLeft = w - margin - m_fullScreenImage.GetWidth();
    const int fullTop = half + (half - m_fullScreenImage.GetHeight()) / 2;
    m_fullScreenRect = RECT{fullLeft, fullTop, fullLeft + m_fullScreenImage.GetWidth(),
                            fullTop + m_fullScreenImage.GetHeight()};
    // Example at a scale of 1 on a bar 480 wide: half is 30 and margin 5, giving a 240 by 8 slider
    // at x 10, y 41, and page text from x 260 to the right edge.
    const int sliderTop = half + (half - m_slider.GetHeight()) / 2;
    m_sliderRect = RECT{2 * margin, sliderTop, 2 * margin + m_slider.GetWidth(),
                        sliderTop + m_slider.GetHeight()};
    m_pageTextRect =
        RECT{m_slider.GetWidth() + ScaleX(10) + 2 * margin, sliderTop, w, m_sliderRect.bottom};
}

bool CReaderToolbar::Render() {
    if (!m_backBuffer.m_hDC) {
        return false;
    }
    HDC dc = m_backBuffer.m_hDC;
    RECT client;
    GetClientRect(m_hWnd, &client);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &client, black);
    DeleteObject(black);

    const int half = ScaleY(kHalf);
    if (m_pSurface) {
        // The lower half shows the page exactly as it lies under the bar: the reader copies
        // the surface from the height of what lies above it on the screen.
        RECT parent{};
        GetClientRect(GetParent(m_hWnd), &parent);
        // Rows of the screen above the parent's client. The surface covers the whole screen, so
        // the page under the lower half starts offset + half rows down.
        const int offset = GetSystemMetrics(SM_CYSCREEN) - parent.bottom - g_nMenuBarHeight;
        // Clipped to the back buffer; nothing is copied when the bar is no taller than its upper
        // half.
        const int height = std::min(client.bottom, m_backBuffer.GetHeight()) - half;
        // Locked because the reader paints and recreates this surface under the same lock.
        m_pSurface->lock();
        if (m_pSurface->dc() && height > 0) {
            BitBlt(dc, 0, half, client.right, height, m_pSurface->dc(), 0, offset + half, SRCCOPY);
        }
        m_pSurface->unlock();
        // Drawn after the copy, so that the band darkens the page rather than the black fill.
        m_band.AlphaDraw(dc, 0, half);
    }

    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, RGB(255, 255, 255));
    FontTable* fonts = FontTable::GetInstance();
    HGDIOBJ oldFont = SelectObject(dc, fonts->GetFont(8));
    DrawText(dc, m_title.c_str(), -1, &m_titleRect, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, fonts->GetFont(7));
    DrawText(dc, m_author.c_str(), -1, &m_authorRect,
             DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);

    m_detailsImage.DrawAt(dc, m_detailsRect.left, m_detailsRect.top);
    m_fullScreenImage.DrawAt(dc, m_fullScreenRect.left, m_fullScreenRect.top);
    m_slider.Paint(dc, m_sliderRect.left, m_sliderRect.top);

    SetBkMode(dc, TRANSPARENT);
    const std::wstring page = PageText();
    DrawText(dc, page.c_str(), -1, &m_pageTextRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SetBkMode(dc, OPAQUE);
    SelectObject(dc, oldFont);
    return true;
}

void CReaderToolbar::RepaintNow() {
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
}

void CReaderToolbar::Notify(UINT id) {
    SendMessage(GetParent(m_hWnd), WM_COMMAND, id, 0);
}

void CReaderToolbar::OnButtonDown(int x, int y) {
    // A drag starts only while the page count is known and within 20 by 10 scaled pixels of the
    // slider. The capture is taken for every press, so the release reaches the bar even off it.
    if (m_bPagesKnown && Inside(m_sliderRect, ScaleX(20), ScaleY(10), x, y)) {
        m_slider.SetPosFromX(x - m_sliderRect.left);
        m_bDragging = true;
        RepaintNow();
    }
    SetCapture(m_hWnd);
}

void CReaderToolbar::OnMouseMove(int x) {
    // m_bDragging is set only between a press on the slider and its release; other moves are
    // ignored.
    if (!m_bDragging) {
        return;
    }
    m_slider.SetPosFromX(x - m_sliderRect.left);
    RepaintNow();
}

void CReaderToolbar::OnButtonUp(int x, int y) {
    // The capture goes first: the parent may act on the command by leaving the view.
    ReleaseCapture();
    // A drag always ends in the slider's command, whatever lies under the release. Otherwise a
    // release within 5 scaled pixels of a button is a tap on it, even when the press was elsewhere
    // on the bar.
    if (m_bDragging) {
        m_bDragging = false;
        Notify(IDC_TOOLBAR_SLIDER);
    } else if (Inside(m_detailsRect, ScaleX(5), ScaleY(5), x, y)) {
        Notify(IDC_TOOLBAR_DETAILS);
    } else if (Inside(m_fullScreenRect, ScaleX(5), ScaleY(5), x, y)) {
        Notify(IDC_TOOLBAR_FULLSCREEN);
    }
}

bool CReaderToolbar::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result) {
    result = 0;
    // Paint messages go to the buffered-paint helper, which is handed Render to fill m_backBuffer.
    if (HandleBufferedPaintMessage(hwnd, msg, m_backBuffer, result, [this] { return Render(); })) {
        return true;
    }
    switch (msg) {
        case WM_SIZE:
            Layout();
            return true;
        case WM_LBUTTONDOWN:
            OnButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return true;
        case WM_MOUSEMOVE:
            OnMouseMove(GET_X_LPARAM(lParam));
            return true;
        case WM_LBUTTONUP:
            OnButtonUp(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return true;
        case WM_GESTURE:
            // A stroke on the bar is the bar's: a drag of the slider must not also flick a
            // page, nor a tap on a button also toggle full screen in the view beneath.
            return wParam != GID_BEGIN && wParam != GID_END;
        default:
            return false;
    }
}
