/*
 * Shared behaviour of a row of selectable items drawn into one back buffer. Subclasses supply the
 * item count, values, hit testing, placement and item painting. Layout sizes and repaints the
 * buffer; MoveSelection repaints the old and new items. Notify sends WM_SELECTION_CHANGED at once,
 * or restarts a one-shot timer after key navigation; WM_TIMER then reports whatever is selected at
 * that moment.
 */
#include "controls/selection_bar.h"

#include "controls/buffered_paint.h"
#include "controls/control_messages.h"
#include "platform/win/win.h"

void CSelectionBar::Layout(bool force) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    if (!force && m_buffer.GetWidth() == screenWidth) {
        return;
    }
    // PlaceItems must set m_nBarHeight before the buffer is made at that height, and PaintBar
    // needs the new buffer.
    PlaceItems(screenWidth);
    m_buffer.Create(screenWidth, m_nBarHeight, nullptr);
    PaintBar();
    InvalidateRect(m_hWnd, nullptr, FALSE);
    RECT r{};
    GetWindowRect(m_hWnd, &r);
    // Keeps the window's width and position and fits its height to the bar.
    SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, m_nBarHeight, SWP_NOMOVE | SWP_NOZORDER);
}

void CSelectionBar::PaintBar() {
    for (int i = 0; i < ItemCount(); ++i) {
        PaintItem(i, i == m_nSelected);
    }
}

void CSelectionBar::MoveSelection(int index) {
    // With the same index the item is painted unselected and then selected again.
    PaintItem(m_nSelected, false);
    PaintItem(index, true);
    m_nSelected = index;
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CSelectionBar::SelectPrevious() {
    const int count = ItemCount();
    if (count > 0) {
        // From item 0 this wraps to the last item; SelectNext wraps from the last item to 0.
        SelectByKey(m_nSelected == 0 ? count - 1 : m_nSelected - 1);
    }
}

void CSelectionBar::SelectNext() {
    const int count = ItemCount();
    if (count > 0) {
        SelectByKey(m_nSelected == count - 1 ? 0 : m_nSelected + 1);
    }
}

void CSelectionBar::SelectByKey(int index) {
    // Nothing here clears the flag, so from the first key on, taps are reported through the timer
    // too.
    m_bKeyNavigation = true;
    SelectItem(index);
}

void CSelectionBar::Notify(int index) {
    if (m_bKeyNavigation) {
        // A run of key presses is reported once, after the last.
        KillTimer(m_hWnd, kNotifyTimer);
        SetTimer(m_hWnd, kNotifyTimer, kNotifyDelayMs, nullptr);
    } else {
        SendMessage(GetParent(m_hWnd), WM_SELECTION_CHANGED, ItemValue(index), 0);
    }
}

bool CSelectionBar::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                         LRESULT& result) {
    if (HandleBufferedPaintMessage(hwnd, msg, m_buffer, result)) {
        return true;
    }
    result = 0;
    switch (msg) {
        case WM_LBUTTONUP: {
            const int index = HitTest(lParam);
            // Returns before any selection or focus change.
            if (index == kIgnoreTap) {
                return true;
            }
            // A tap on no item (-1), or an index past the items, selects nothing but still takes
            // the focus.
            if (index >= 0 && index < ItemCount()) {
                SelectItem(index);
            }
            // The choice may have shown a view that hides the bar (the tab bar's reader): a
            // hidden bar holding the focus would swallow that view's keys, Back among them.
            if (IsWindowVisible(hwnd)) {
                SetFocus(hwnd);
            }
            return true;
        }
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_LEFT:
                    SelectPrevious();
                    break;
                case VK_RIGHT:
                    SelectNext();
                    break;
                case VK_UP:
                case VK_DOWN:
                    PostMessage(GetParent(hwnd), WM_FOCUS_LEAVE_BAR, 0, 0);
                    break;
                default:
                    break;
            }
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            PaintItem(m_nSelected, true);
            InvalidateRect(hwnd, nullptr, FALSE);
            return true;
        case WM_TIMER:
            // Reports the current selection, not the index that started the timer.
            if (m_nSelected < ItemCount()) {
                SendMessage(GetParent(hwnd), WM_SELECTION_CHANGED, ItemValue(m_nSelected), 0);
            }
            // Killing the timer makes it fire once per run of keys.
            KillTimer(hwnd, wParam);
            return true;
        case WM_GETDLGCODE:
            // Asks a dialog to pass every key, arrows included, to the bar.
            result = DLGC_WANTALLKEYS;
            return true;
        default:
            return false;
    }
}
