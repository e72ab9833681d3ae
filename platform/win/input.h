#pragma once

// Keyboard focus, pointer capture, activation, hot keys and the cursor.

#include "platform/win/win_defs.h"

HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();

// With MOD_KEYUP the window hears the key's release too, with MOD_KEYUP in the low word of
// lParam; the key then never reaches the focus window.
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk);
BOOL UnregisterHotKey(HWND hwnd, int id);

HCURSOR LoadCursor(void* instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
