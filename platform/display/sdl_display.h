#pragma once

// The screen in a real window through SDL2, at an integer zoom. It is the window system's
// display driver: while the user-interface thread waits for messages it turns mouse, keys and
// text into the phone's input, and whenever the queue runs empty it composes the screen and
// shows it. Other threads wake it by posting or invalidating.
//
// Keys: arrows, Enter, Escape (the phone's Back key), F1 and F2 (the two soft keys), F9 turns
// the screen between portrait and landscape, and for text entry Backspace, Delete, Home and End
// as themselves; typed text arrives as WM_CHAR, and Ctrl+V or Shift+Insert as the character
// 0x16, with which the focused EDIT pastes the desktop's clipboard. Closing the window posts
// WM_QUIT. The window losing or gaining the desktop's focus is WM_ACTIVATE for the program's
// active window; the program going to the background iconifies the window, and coming to the
// front raises it.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/image_codec.h"
#include "platform/gdi/screen.h"
#include "platform/win/system.h"

namespace platform {

class SdlDisplay : public DisplayDriver {
public:
    SdlDisplay();
    ~SdlDisplay() override;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    // Installs the screen configuration, opens the window and becomes the display driver.
    // False (with the reason in `error`) when no window can be opened.
    bool Open(const ScreenConfig& config, int zoom, const std::string& title, std::string* error);
    void Close();

    void OnIdle() override;
    void WaitForInput(std::int64_t deadlineMs) override;
    void Wake() override;
    void Raise() override;
    void Minimize() override;
    void CursorChanged() override;

    // Whether the window shows the wait cursor now.
    bool ShowsWaitCursor() const;
    // Where the window's top-left pixel is on the desktop, and its zoom.
    void WindowOrigin(int* x, int* y, int* zoom) const;

    // Composes and shows the screen now.
    void Present();
    // The window's pixels as shown (zoomed), read back from the renderer.
    bool ReadBack(DecodedImage* image);

private:
    void Handle(const void* event);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
