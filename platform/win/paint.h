#pragma once

// Invalidation and painting. InvalidateRect works from any thread; UpdateWindow from another
// thread has the user-interface thread paint at once while the caller waits. BeginPaint
// sends WM_ERASEBKGND first when an erase is pending and returns a DC clipped to the update
// region's bounding rectangle. Every window keeps a picture of its client area, which GetDC
// draws on too; the display composes those pictures into the screen.

#include "platform/gdi/gdi.h"
#include "platform/win/win_defs.h"

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

// Moves the client picture by (dx, dy) within `scrollRect` (null: the client area), clipped
// to `clipRect` (null: the client area). SW_SCROLLCHILDREN moves the children too;
// SW_INVALIDATE invalidates the uncovered area (SW_ERASE: with erasing). Returns the type of
// region uncovered (NULLREGION 1, SIMPLEREGION 2, COMPLEXREGION 3).
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect,
                   void* updateRegion, RECT* updateRect, UINT flags);
