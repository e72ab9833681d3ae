/*
 * A scrollable panel for one gallery page. It paints its own white background and one-pixel frames
 * around the controls listed by AddBox, and hands scrolling to its CPanScroller. Control messages
 * and its own button-up go on to its parent, so the frame answers for every page.
 */
#include "gallery_page.h"

#include "controls/drawing.h"
#include "controls/scaling.h"
#include "platform/win/win.h"
#include "shell/frame_messages.h"

namespace {

constexpr COLORREF kBoxColour = RGB(209, 205, 193);

}  // namespace

void GalleryPage::SetContentHeight(int contentHeight) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    scroller_.SetRange(m_hWnd, contentHeight, client.bottom);
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void GalleryPage::Paint(HDC dc, const RECT& update) {
    FillSolidRect(dc, update, RGB(255, 255, 255));
    HBRUSH frame = CreateSolidBrush(kBoxColour);
    for (HWND control : boxed_) {
        RECT box;
        GetWindowRect(control, &box);
        // GetWindowRect gives screen coordinates, so both corners are mapped into the page's
        // client space before FrameRect can draw in this DC.
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&box), 2);
        box = RECT{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1};
        FrameRect(dc, &box, frame);
    }
    DeleteObject(frame);
}

bool GalleryPage::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result) {
    result = 0;
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            Paint(dc, ps.rcPaint);
            EndPaint(hwnd, &ps);
            return true;
        }
        case WM_ERASEBKGND:
            result = 1;
            return true;
        case WM_VSCROLL:
            scroller_.OnVScroll(hwnd, wParam);
            return true;
        case WM_PAN_SCROLL:
            scroller_.OnPanAnimate(hwnd, wParam, lParam);
            return true;
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_MEASUREITEM:
        case WM_DRAWITEM:
        case WM_LBUTTONUP:
            // The frame answers for every page.
            result = SendMessage(GetParent(hwnd), msg, wParam, lParam);
            return true;
        default:
            return false;
    }
}
