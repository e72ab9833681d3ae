/*
 * Keeps the horizontal and vertical scroll bar state of each window and applies Win32 clamping
 * whenever it changes. SetScrollInfo writes the masked fields under the state mutex, clamps them,
 * decides whether the vertical bar shows, and sends WM_SIZE when that changes the client area. The
 * position and range calls are wrappers built on SetScrollInfo and GetScrollInfo.
 */
#include "platform/win/scroll_bar.h"

#include <algorithm>

#include "platform/win/window.h"
#include "platform/win/window_system.h"

using namespace platform::win_internal;

namespace {

void Clamp(ScrollBarState* bar) {
    // An inverted range collapses to min; the range is computed in 64 bits, so max - min + 1
    // cannot overflow int.
    if (bar->max < bar->min) {
        bar->max = bar->min;
    }
    const long long range = static_cast<long long>(bar->max) - bar->min + 1;
    if (bar->page > range) {
        bar->page = static_cast<UINT>(range);
    }
    // The last position still leaves a full page in view: min 0, max 99, page 10 gives last = 99 -
    // 9 = 90, and page 0 gives last = max.
    const long long last = bar->max - std::max<long long>(static_cast<long long>(bar->page) - 1, 0);
    bar->pos = static_cast<int>(std::clamp<long long>(bar->pos, bar->min, last));
}

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
    // From another thread, the call runs on the user-interface thread while the caller waits.
    if (!OnUiThread()) {
        int result = 0;
        RunOnUiThread([&] { result = SetScrollInfo(hwnd, bar, info, redraw); });
        return result;
    }
    auto w = Find(hwnd);
    if (!w || !info || (bar != SB_VERT && bar != SB_HORZ)) {
        return 0;
    }
    RECT oldClient;
    int pos;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        ScrollBarState& sb = bar == SB_VERT ? w->vbar : w->hbar;
        // The client rectangle from before the change shows whether showing or hiding the bar
        // resized it.
        oldClient = ClientRectLocked(*w);
        if (info->fMask & SIF_RANGE) {
            sb.min = info->nMin;
            sb.max = info->nMax;
        }
        if (info->fMask & SIF_PAGE) {
            sb.page = info->nPage;
        }
        if (info->fMask & SIF_POS) {
            sb.pos = info->nPos;
        }
        Clamp(&sb);
        if (bar == SB_VERT) {
            // The bar shows while the range is larger than a page, as on the phone also for
            // windows created without WS_VSCROLL.
            const long long span = static_cast<long long>(sb.max) - sb.min;
            // Shown when the span is positive and the page fits in it: min 0, max 99, page 100
            // gives span 99 with page above it, so no bar; SIF_DISABLENOSCROLL keeps it shown
            // anyway.
            const bool needed = span > 0 && static_cast<long long>(sb.page) <= span;
            sb.shown = needed || (info->fMask & SIF_DISABLENOSCROLL);
        }
        pos = sb.pos;
        const RECT client = ClientRectLocked(*w);
        // A change of width repaints the whole client area with erasing.
        if (client.right != oldClient.right) {
            InvalidateLocked(*w, nullptr, true);
        }
        WakeLocked();
    }
    RECT client;
    // WM_SIZE is sent after the lock is released, since the window procedure may call back into
    // the window system.
    GetClientRect(hwnd, &client);
    if (client.right != oldClient.right || client.bottom != oldClient.bottom) {
        CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    }
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto w = FindLocked(hwnd);
    if (!w || !info || (bar != SB_VERT && bar != SB_HORZ)) {
        return FALSE;
    }
    const ScrollBarState& sb = bar == SB_VERT ? w->vbar : w->hbar;
    if (info->fMask & SIF_RANGE) {
        info->nMin = sb.min;
        info->nMax = sb.max;
    }
    if (info->fMask & SIF_PAGE) {
        info->nPage = sb.page;
    }
    if (info->fMask & SIF_POS) {
        info->nPos = sb.pos;
    }
    if (info->fMask & SIF_TRACKPOS) {
        info->nTrackPos = sb.trackPos;
    }
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    // The position from before the change is read first, because that is the value returned.
    const int previous = GetScrollPos(hwnd, bar);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &info, redraw);
    return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
    SetScrollInfo(hwnd, bar, &info, redraw);
    // Returns whether the window exists, not the result of SetScrollInfo.
    return IsWindow(hwnd);
}
