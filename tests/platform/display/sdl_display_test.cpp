// Runs under Xvfb (see CMakeLists.txt): a real SDL window, fed synthetic SDL events.
#include "platform/display/sdl_display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/screen.h"
#include "platform/win/win.h"
#include "tests/support/sdl_window_test.h"

namespace {

std::vector<MSG> g_got;

LRESULT LogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_KEYDOWN || msg == WM_CHAR ||
        msg == WM_USER) {
        g_got.push_back(MSG{hwnd, msg, wParam, lParam, 0, {0, 0}});
        return 0;
    }
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &ps.rcPaint, red);
        DeleteObject(red);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class SdlDisplayTest : public tqtest::SdlWindowTest {
protected:
    void SetUp() override {
        SdlWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        window_ = CreatePopup(L"Log", LogProc, 0, 0, 240, 320);
        SetFocus(window_);
        g_got.clear();
    }
    // Dispatches until a message of `until` was handled (WM_QUIT ends too).
    bool RunUntil(UINT until) {
        MSG msg;
        for (int i = 0; i < 1000; ++i) {
            if (!GetMessage(&msg, nullptr, 0, 0)) {
                return until == WM_QUIT;
            }
            DispatchMessage(&msg);
            if (msg.message == until) {
                return true;
            }
        }
        return false;
    }

    HWND window_ = nullptr;
};

TEST_F(SdlDisplayTest, MouseKeysAndTextBecomeThePhonesInput) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 101;  // zoom 2: pixel (50, 30)
    e.button.y = 60;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    // Escape alone is Back; the editing keys reach a text field as themselves.
    for (SDL_Keycode k : {SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_DELETE, SDLK_HOME, SDLK_END, SDLK_F2}) {
        key.key.keysym.sym = k;
        SDL_PushEvent(&key);
    }
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof(text.text.text), "%s", "\xC3\xA9");  // é
    SDL_PushEvent(&text);
    ASSERT_TRUE(RunUntil(WM_CHAR));
    ASSERT_EQ(g_got.size(), 9u);
    EXPECT_EQ(g_got[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(g_got[0].lParam, MAKELPARAM(50, 30));
    EXPECT_EQ(g_got[1].message, static_cast<UINT>(WM_LBUTTONUP));
    const UINT keys[] = {VK_TBACK, VK_BACK, VK_DELETE, VK_HOME, VK_END, VK_TSOFT2};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(g_got[2 + i].message, static_cast<UINT>(WM_KEYDOWN));
        EXPECT_EQ(g_got[2 + i].wParam, keys[i]);
    }
    EXPECT_EQ(g_got[8].wParam, static_cast<WPARAM>(L'\u00E9'));
}

TEST_F(SdlDisplayTest, CtrlVPastesTheDesktopsClipboard) {
    ASSERT_EQ(SDL_SetClipboardText("caf\xC3\xA9 au lait"), 0) << SDL_GetError();
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_v;
    key.key.keysym.mod = KMOD_LCTRL;
    SDL_PushEvent(&key);
    ASSERT_TRUE(RunUntil(WM_CHAR));
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(g_got[0].wParam, 0x16u);  // the character Ctrl+V makes: an EDIT pastes
    std::wstring text;
    ASSERT_TRUE(platform::GetClipboardText(&text));
    EXPECT_EQ(text, L"caf\u00E9 au lait");
}

TEST_F(SdlDisplayTest, APostFromAnotherThreadWakesTheWaitAndTheWindowShowsTheScreen) {
    std::thread poster([&] { PostMessage(window_, WM_USER, 7, 0); });
    ASSERT_TRUE(RunUntil(WM_USER));
    poster.join();
    // The post may come before the window's first paint, which waits for an empty queue.
    UpdateWindow(window_);
    sdl_.Present();
    platform::DecodedImage image;
    ASSERT_TRUE(sdl_.ReadBack(&image));
    EXPECT_EQ(image.width, 480);
    EXPECT_EQ(image.height, 640);
    const auto* p = image.Pixel(300, 300);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[1], 0);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_TRUE(RunUntil(WM_QUIT));
}

TEST_F(SdlDisplayTest, ATurnedScreenKeepsTheWindowOnTheDesktop) {
    SDL_Rect desktop{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &desktop), 0);
    // The window was centred for its upright shape; this wide one, left where the upright one
    // began, would end past the desktop's right edge.
    platform::ScreenConfig turned{400, 240, 96, 96, true};
    platform::SetScreenConfig(turned);
    sdl_.Present();
    int x = 0, y = 0, zoom = 0;
    sdl_.WindowOrigin(&x, &y, &zoom);
    EXPECT_GE(x, desktop.x);
    EXPECT_LE(x + turned.width * zoom, desktop.x + desktop.w);
    EXPECT_GE(y, desktop.y);
    EXPECT_LE(y + turned.height * zoom, desktop.y + desktop.h);
}

// A desktop that cannot be reached is an error to show, not a window nobody sees: SDL's
// fallback to a driver with no screen left the program running, unseen, with no cursors.
TEST(SdlDisplayOpen, FailsWhenTheDesktopCannotBeReached) {
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", ":9876", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    platform::SdlDisplay sdl;
    std::string error;
    EXPECT_FALSE(sdl.Open(platform::SmallScreen(), 1, "test", &error));
    EXPECT_NE(error.find("could not be reached"), std::string::npos) << error;
    ::setenv("DISPLAY", display.c_str(), 1);
    // Asked for by name, the screenless driver still opens.
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_TRUE(sdl.Open(platform::SmallScreen(), 1, "test", &error)) << error;
    sdl.Close();
    ::unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
