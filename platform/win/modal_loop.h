#pragma once

// The modal loop that dialogs and message boxes share. Private to platform/win.

#include "platform/win/win_defs.h"

namespace platform::win_internal {

// Disables the owner for a modal window; true when it was enabled (and must be re-enabled).
bool DisableOwner(HWND owner);
// Pumps messages until the window is ended (MarkEnded) or destroyed or WM_QUIT arrives (then
// posted again), re-enables the owner when `reenableOwner`, reactivates it and destroys the
// window. Returns the result given to MarkEnded, else IDCANCEL.
INT_PTR RunModal(HWND window, HWND owner, bool reenableOwner);
void MarkEnded(HWND window, INT_PTR result);
// Enter and Escape inside a dialog become IDOK and IDCANCEL unless the focused control asks
// for all keys (WM_GETDLGCODE). True when the key was used so.
bool IsDialogKey(HWND dialog, const MSG& msg);

}  // namespace platform::win_internal
