#pragma once

// Window scroll bars with the Win32 clamping: the page is at most nMax - nMin + 1 and the
// position stays within nMin .. nMax - max(nPage - 1, 0). A window with WS_VSCROLL shows its
// bar while the range does not fit the page; the bar narrows the client area (WM_SIZE).

#include "platform/win/win_defs.h"

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
