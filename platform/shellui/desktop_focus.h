#pragma once

// The real window on the desktop gaining or losing the desktop's focus: the program's active
// window hears WM_ACTIVATE as a phone program hears it when another program comes to the
// front and leaves again.

namespace platform {

// Losing the focus makes the desktop the active window (the active window hears WA_INACTIVE);
// gaining it back activates the window that was active before. User-interface thread.
void SetDesktopFocus(bool focused);

}  // namespace platform
