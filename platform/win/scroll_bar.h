#pragma once

// Window scroll bars with the Win32 clamping: the page is at most nMax - nMin + 1 and the
// position stays within nMin .. nMax - max(nPage - 1, 0). A window shows its vertical bar
// while the range does not fit the page, whether or not it was created with WS_VSCROLL (as on
// the phone); the bar narrows the client area (WM_SIZE). Tapping the bar pages and dragging
// its thumb tracks (WM_VSCROLL), with or without gestures.

#include "platform/win/win_defs.h"

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
