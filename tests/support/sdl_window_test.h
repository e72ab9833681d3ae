#pragma once

// A fixture for tests run under Xvfb: a real SDL window showing the small phone screen, the
// test's thread as the window system's UI thread, and the window system reset around each
// test.

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/display/sdl_display.h"
#include "platform/win/win.h"

namespace tqtest {

// Runs the program's loop (translating keys as it does, the real window's input included)
// until `done` holds or `rounds` messages were handled; whether `done` holds.
template <typename Done>
bool RunLoopUntil(Done done, int rounds = 2000) {
    MSG msg;
    for (int i = 0; i < rounds && !done(); ++i) {
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return done();
}

// Pushes a left-button mouse event (down, up, or a move with the button held) at a point of
// the desktop window, as SDL would report it.
inline void PushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.state = SDL_BUTTON_LMASK;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetWindowSystem();
        std::string error;
        ASSERT_TRUE(sdl_.Open(platform::SmallScreen(), 2, "test", &error)) << error;
        platform::SetUiThread();
    }
    void TearDown() override {
        platform::ResetWindowSystem();
        sdl_.Close();
    }

    // Registers a window class of `proc` and makes a visible popup window of it.
    static HWND CreatePopup(LPCWSTR className, WNDPROC proc, int x, int y, int width, int height) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = className;
        RegisterClass(&wc);
        return CreateWindowEx(0, className, L"", WS_POPUP | WS_VISIBLE, x, y, width, height,
                              nullptr, nullptr, nullptr, nullptr);
    }

    platform::SdlDisplay sdl_;
};

}  // namespace tqtest
