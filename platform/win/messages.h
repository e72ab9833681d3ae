#pragma once

// The message queue of the user-interface thread. PostMessage works from any thread (a post
// to a destroyed window is dropped). SendMessage on the user-interface thread calls the
// window procedure at once, nested in whatever runs; from another thread the message is
// handled on the user-interface thread while the sender waits, and that thread serves such
// sends whenever it waits for messages. A send to a destroyed window returns 0.
//
// Retrieval order: sends from other threads, posted messages, input, WM_QUIT, WM_PAINT
// (parents before children), WM_TIMER.

#include "platform/win/win_defs.h"

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL WaitMessage();
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Timers on the process clock. The same window and id restarts the timer.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Discard the keyboard (0x100-0x108) or mouse (0x200-0x20D) messages queued for a window.
void FlushKeyMessages(HWND hwnd);
void FlushMouseMessages(HWND hwnd);
