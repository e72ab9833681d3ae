#pragma once

// The vertical scrolling of a panel whose children stand in one tall column (the settings
// panel, the book details view and the full-screen dialogs): by the window's scroll bar, or by
// dragging and flicking with a finger through the system's pan gesture. The children are moved;
// nothing is drawn from a virtual origin. The owner routes WM_VSCROLL and WM_PAN_SCROLL here
// and calls SetRange at the end of every layout, which shows the top of the column again.

#include "platform/win/win_defs.h"

class CPanScroller {
public:
    // Range 0 .. content - 1 with a page of `page`: the largest position is content - page,
    // and 0 when the content fits.
    void SetRange(HWND hwnd, int contentHeight, int pageHeight);
    void SetupAutoGesture(HWND hwnd);
    void OnPanAnimate(HWND hwnd, WPARAM wParam, LPARAM lParam);
    void OnVScroll(HWND hwnd, WPARAM wParam);

    int GetPosition() const { return m_nPosition; }

private:
    static int LargestPosition(const SCROLLINFO& info);
    void MoveTo(HWND hwnd, int position);

    int m_nPosition = 0;
};
