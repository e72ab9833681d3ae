#pragma once

// A fixture for tests run under Xvfb: a real SDL window showing the small phone screen, the
// test's thread as the window system's UI thread, and the window system reset around each
// test.

#include <gtest/gtest.h>

#include <string>

#include "platform/display/sdl_display.h"
#include "platform/win/win.h"

namespace tqtest {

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
