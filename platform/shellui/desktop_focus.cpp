#include "platform/shellui/desktop_focus.h"

#include "platform/win/win.h"

namespace {

// The program's active window while the desktop has the focus elsewhere.
HWND g_activeBeforeLoss = nullptr;

}  // namespace

namespace platform {

void SetDesktopFocus(bool focused) {
    const HWND desktop = GetDesktopWindow();
    if (!focused) {
        const HWND active = GetActiveWindow();
        if (active && active != desktop) {
            g_activeBeforeLoss = active;
            SetActiveWindow(desktop);
        }
        return;
    }
    const HWND previous = g_activeBeforeLoss;
    g_activeBeforeLoss = nullptr;
    if (IsWindow(previous) && GetActiveWindow() == desktop) {
        SetActiveWindow(previous);
    }
}

}  // namespace platform
