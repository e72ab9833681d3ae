#pragma once

// How a window gets a device context. The drawing layer knows nothing of windows: the window
// system installs a provider that tells, for a window, which bitmap its pixels go to, where its
// client origin lies on that bitmap and which part of the bitmap it may touch. GetDC(window)
// asks the provider; ReleaseDC(window, dc) tells it the window's pixels may have changed.

#include "platform/gdi/gdi_types.h"

namespace platform {

struct WindowDcTarget {
    // Where the window's pixels go: the screen bitmap (GetScreenBitmap) or a bitmap of the
    // window system's own. It must outlive every DC made from it.
    HBITMAP surface = nullptr;
    // Device position of the client area's (0, 0) on the surface.
    POINT origin{0, 0};
    // The part of the surface the window may draw on, in surface coordinates (already narrowed
    // to the window and its ancestors).
    RECT clip{0, 0, 0, 0};
};

class WindowDcProvider {
public:
    virtual ~WindowDcProvider() = default;
    // False when `window` is not a live window: GetDC then returns null.
    virtual bool GetWindowDcTarget(HWND window, WindowDcTarget* target) = 0;
    // Called by ReleaseDC after the DC is gone.
    virtual void WindowDcReleased(HWND window) { (void)window; }
};

// Installs the provider (null removes it; GetDC of a window then fails). Not owned.
void SetWindowDcProvider(WindowDcProvider* provider);
WindowDcProvider* GetWindowDcProvider();

// A device context on an arbitrary target (for BeginPaint and friends): like GetDC(window),
// without asking the provider. Delete it with DeleteDC or ReleaseDC(window, dc).
HDC CreateTargetDC(const WindowDcTarget& target);

}  // namespace platform
