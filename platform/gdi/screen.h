#pragma once

// The virtual screen: its size, its density per axis and whether it is a touch screen. The
// screen's pixels are one 24-bit top-down bitmap that GetDC(NULL) draws into and the display
// shows.

#include "platform/gdi/gdi_types.h"

namespace platform {

struct ScreenConfig {
    int width = 480;
    int height = 800;
    int dpiX = 192;
    int dpiY = 192;
    bool touch = true;
};

// The default phone: 480x800 at 192 dpi, touch.
inline ScreenConfig DefaultScreen() {
    return ScreenConfig{};
}
// The second configuration the program is tried on: 240x320 at 96 dpi, touch.
inline ScreenConfig SmallScreen() {
    return ScreenConfig{240, 320, 96, 96, true};
}

// Replaces the screen (its pixels start white). Takes effect for device contexts obtained
// afterwards.
void SetScreenConfig(const ScreenConfig& config);
ScreenConfig GetScreenConfig();

// The screen's pixels (a 24-bit top-down DIB section; GetObject gives its memory). Owned by the
// drawing layer: never delete or select it.
HBITMAP GetScreenBitmap();

// Replaces the screen for the life of the object (tests).
class ScopedScreen {
public:
    explicit ScopedScreen(const ScreenConfig& config);
    ~ScopedScreen();
    ScopedScreen(const ScopedScreen&) = delete;
    ScopedScreen& operator=(const ScopedScreen&) = delete;

private:
    ScreenConfig previous_;
};

}  // namespace platform
