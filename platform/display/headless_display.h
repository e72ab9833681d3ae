#pragma once

// The screen without a window, driven by tests: it installs a screen configuration and a
// manual clock, feeds input as the phone's user would, runs the message queue until nothing
// is left to do, and shows what the screen holds as a PNG or as a dump of the window tree.

#include <string>

#include "platform/base/clock.h"
#include "platform/gdi/screen.h"
#include "platform/win/win_defs.h"

namespace platform {

class HeadlessDisplay {
public:
    explicit HeadlessDisplay(const ScreenConfig& config = DefaultScreen());
    // Destroys every window and restores the previous screen and clock.
    ~HeadlessDisplay();
    HeadlessDisplay(const HeadlessDisplay&) = delete;
    HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;

    // Input in screen pixels, each followed by PumpUntilIdle.
    void Tap(int x, int y);
    void Drag(int fromX, int fromY, int toX, int toY, int steps = 4);
    void Key(UINT vk);  // pressed and released
    void Type(const std::wstring& text);
    // Turns the screen between portrait and landscape, as the phone's sensor would.
    void Rotate();

    // Moves the manual clock, then pumps (due timers run).
    void Advance(std::int64_t ms);
    // Dispatches every queued message, paint and due timer. Returns how many ran. A WM_QUIT
    // stops it and is remembered.
    int PumpUntilIdle();
    bool QuitReceived() const { return quit_; }
    int QuitCode() const { return quitCode_; }

    // Composes the screen and writes it as a PNG.
    bool Snapshot(const std::string& path);
    // The screen's colour at a pixel after composing.
    COLORREF PixelAt(int x, int y);
    std::string DumpTree() const;

    ManualClock& clock() { return clock_; }

private:
    ManualClock clock_;
    ScopedClock scopedClock_;
    ScopedScreen screen_;
    bool quit_ = false;
    int quitCode_ = 0;
};

}  // namespace platform
