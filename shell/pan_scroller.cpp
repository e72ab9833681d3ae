/*
 * Keeps one vertical position for a window and moves the window's children to match it, whether
 * the change comes from the scroll bar (OnVScroll) or from the system's pan animation
 * (OnPanAnimate). SetRange sets the bar's range and page, returns to the top and registers the pan
 * gesture again. Both input paths clamp to LargestPosition and share MoveTo, which updates
 * m_nPosition, the bar and the children together.
 */
#include "shell/pan_scroller.h"

#include <algorithm>

#include "platform/shellui/pan.h"
#include "platform/win/win.h"
#include "shell/frame_messages.h"

namespace {

// The values the panels register with; only the animation message matters to this layer.
constexpr DWORD kAutoGestureFlags = 11;
constexpr BYTE kExtent = 100;

}  // namespace

// Example: content 500 and page 200 give nMax 499 and a largest position of 300; content 150 in a
// page of 200 gives -50, which is held at 0.
int CPanScroller::LargestPosition(const SCROLLINFO& info) {
    // The bar's range ends at max, so the largest first visible row is max - page + 1; a
    // column shorter than the page has no room to move.
    return std::max(0, info.nMax - static_cast<int>(info.nPage) + 1);
}

void CPanScroller::SetRange(HWND hwnd, int contentHeight, int pageHeight) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // A content height of 0 still gives a valid range of 0 .. 0.
    info.nMax = std::max(0, contentHeight - 1);
    info.nPage = static_cast<UINT>(std::max(0, pageHeight));
    info.nPos = 0;
    SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
    m_nPosition = 0;
    SetupAutoGesture(hwnd);
}

void CPanScroller::SetupAutoGesture(HWND hwnd) {
    AUTOGESTUREINFO info{};
    info.cbSize = sizeof(info);
    info.dwFlags = kAutoGestureFlags;
    info.nOwnerAnimateMessage = WM_PAN_SCROLL;
    info.nAnimateStatusMessage = 0;
    info.hExtentBrush = nullptr;
    info.nItemHeight = 1;
    info.nItemWidth = 1;
    info.bHorizontalExtent = kExtent;
    info.bVerticalExtent = kExtent;
    SetWindowAutoGesture(hwnd, &info);
    m_nPosition = 0;
}

void CPanScroller::MoveTo(HWND hwnd, int position) {
    const int old = m_nPosition;
    m_nPosition = position;
    SetScrollPos(hwnd, SB_VERT, position, TRUE);
    // The children move up by the distance travelled: going from 0 to 40 scrolls them by -40. The
    // strip this uncovers is invalidated and painted at once by UpdateWindow.
    ScrollWindowEx(hwnd, 0, old - position, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE);
    UpdateWindow(hwnd);
}

void CPanScroller::OnPanAnimate(HWND hwnd, WPARAM, LPARAM lParam) {
    ANIMATEMESSAGEINFO step{};
    step.cbSize = sizeof(step);
    if (!GetAnimateMessageInfo(lParam, &step)) {
        return;
    }
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    GetScrollInfo(hwnd, SB_VERT, &info);
    // The pan may overshoot either end, and clamping keeps the children within the column.
    const int position = std::clamp(step.nVerticalPosition, 0, LargestPosition(info));
    if (position != m_nPosition) {
        MoveTo(hwnd, position);
    }
}

void CPanScroller::OnVScroll(HWND hwnd, WPARAM wParam) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    GetScrollInfo(hwnd, SB_VERT, &info);
    const int largest = LargestPosition(info);
    int position = m_nPosition;
    switch (LOWORD(wParam)) {
        case SB_LINEUP:
            position = m_nPosition - 1;
            break;
        case SB_LINEDOWN:
            position = m_nPosition + 1;
            break;
        case SB_PAGEUP:
            position = m_nPosition - static_cast<int>(info.nPage);
            break;
        case SB_PAGEDOWN:
            position = m_nPosition + static_cast<int>(info.nPage);
            break;
        case SB_THUMBTRACK:
            position = info.nTrackPos;
            break;
        case SB_TOP:
            position = 0;
            break;
        case SB_BOTTOM:
            position = largest;
            break;
        // Other codes, such as the end of a scroll, leave the position as it is.
        default:
            break;
    }
    position = std::clamp(position, 0, largest);
    // When only the bar differs from m_nPosition, MoveTo scrolls by nothing and still brings the
    // bar in line.
    if (position == info.nPos && position == m_nPosition) {
        return;
    }
    MoveTo(hwnd, position);
}
