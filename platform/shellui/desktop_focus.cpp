#include "platform/shellui/desktop_focus.h"

#include "platform/win/system.h"
#include "platform/win/win.h"

namespace platform {
namespace {

// The program's active window while the desktop has the focus elsewhere.
HWND g_activeBeforeLoss = nullptr;

// The front-most shown, enabled top-level window that takes the activation.
HWND FrontWindow() {
    for (const WindowInfo& info : SnapshotWindowTree()) {
        if (info.depth == 0 && info.visible && info.enabled &&
            !(GetWindowLong(info.hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) {
            return info.hwnd;
        }
    }
    return nullptr;
}

}  // namespace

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
    HWND previous = g_activeBeforeLoss;
    g_activeBeforeLoss = nullptr;
    const HWND active = GetActiveWindow();
    if (active && active != desktop) {
        return;
    }
    if (!IsWindow(previous)) {
        // The program sent itself to the background (SetForegroundWindow of the desktop) and
        // the user brought the window back: its front window is active again.
        previous = FrontWindow();
    }
    if (previous) {
        SetActiveWindow(previous);
    }
}

}  // namespace platform
