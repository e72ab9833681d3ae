// Runs under Xvfb (see CMakeLists.txt): the shell's bands and services in the real SDL window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/display/compositor.h"
#include "platform/display/sdl_display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/shellui/shellui.h"
#include "platform/win/system.h"
#include "platform/win/win.h"
#include "tests/platform/shellui/bar_helpers.h"
#include "tests/support/sdl_window_test.h"
#include "tests/support/temp_folder.h"

namespace {

// Owner messages collected in order; SetUp clears it after the setup pump.
std::vector<MSG> g_got;

// Logs only activation, setting changes and commands; every other message goes to the default
// handling.
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ACTIVATE || msg == WM_SETTINGCHANGE || msg == WM_COMMAND) {
        g_got.push_back(MSG{hwnd, msg, wParam, lParam, 0, {0, 0}});
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class SdlShellTest : public tqtest::SdlWindowTest {
protected:
    void SetUp() override {
        SdlWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The owner is 240 wide and runs from the work area's top to just above the menu bar.
        const RECT work = platform::WorkArea();
        owner_ = CreatePopup(L"Owner", OwnerProc, 0, work.top, 240,
                             work.bottom - work.top - platform::MenuBarHeight());
        // The bar's resource: soft key Sync (5019) and a Show popup holding All items (5000).
        module_ = shelltest::LoadBarsModule(
            folder_.file("bars.mui"),
            "menubar 4012\n    command 5019 \"Sync\"\n    popup \"Show\"\n        command 5000 "
            "\"All items\"\n");
        bar_ = shelltest::MakeMenuBar(owner_, module_, 4012);
        ASSERT_NE(bar_, nullptr);
        // Pumping before the clear keeps messages caused by the setup itself out of g_got.
        Pump();
        g_got.clear();
    }
    void TearDown() override {
        SdlWindowTest::TearDown();
        // The module is freed only after the base teardown has closed the display and its windows.
        FreeLibrary(module_);
    }
    void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessage(&msg);
        }
    }
    // Lets the display take the SDL events pushed so far, then runs what they caused.
    void TakeEvents() {
        sdl_.WaitForInput(0);
        Pump();
    }
    // The screen's colour at a phone pixel, as composed.
    static COLORREF ScreenPixel(int x, int y) {
        // Reading through the screen DC gives the composed phone screen, not the SDL window's
        // pixels.
        HDC dc = GetDC(nullptr);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(nullptr, dc);
        return c;
    }

    tqtest::TempFolder folder_;
    HINSTANCE module_ = nullptr;
    HWND owner_ = nullptr;
    HWND bar_ = nullptr;
};

TEST_F(SdlShellTest, TheWindowShowsTheStatusBandTheBarAndAnOpenMenuAsComposed) {
    // 0xB002 is the hot key the right soft key arrives as; the bar opens that key's menu.
    SendMessage(bar_, WM_HOTKEY, 0xB002, 0);  // the right soft key, as F2 reaches it
    Pump();
    ASSERT_TRUE(platform::MenuBarHasOpenPopup(bar_));
    sdl_.Present();
    platform::DecodedImage image;
    ASSERT_TRUE(sdl_.ReadBack(&image));
    // Band (top), a soft key's text row, the open menu (right, above the bar): the window's
    // zoomed pixels are the composed screen's.
    for (const POINT p : {POINT{120, 6}, POINT{60, 307}, POINT{230, 280}, POINT{5, 310}}) {
        const COLORREF screen = ScreenPixel(p.x, p.y);
        // The window is at zoom 2, so phone pixel (x, y) is window pixel (2x, 2y), with channels
        // stored blue, green, red.
        const auto* px = image.Pixel(p.x * 2, p.y * 2);
        EXPECT_EQ(RGB(px[2], px[1], px[0]), screen) << p.x << "," << p.y;
    }
    // 0x00FFFFFF is white as a COLORREF.
    EXPECT_EQ(ScreenPixel(230, 280), 0x00FFFFFFu) << "the menu's white";
    EXPECT_NE(ScreenPixel(120, 6), platform::kDesktopColour) << "the status band";
    EXPECT_NE(ScreenPixel(5, 310), platform::kDesktopColour) << "the bar";
}

TEST_F(SdlShellTest, F9TurnsTheScreenAndTheWindowFollows) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    // F9 turns the 240x320 screen so it becomes 320 wide; the owner hears a WM_SETTINGCHANGE
    // reset, and at zoom 2 the window grows to 640x480.
    key.key.keysym.sym = SDLK_F9;
    SDL_PushEvent(&key);
    TakeEvents();
    ASSERT_FALSE(g_got.empty());
    EXPECT_EQ(g_got[0].message, static_cast<UINT>(WM_SETTINGCHANGE));
    EXPECT_EQ(g_got[0].wParam, SETTINGCHANGE_RESET);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
    sdl_.Present();
    platform::DecodedImage image;
    ASSERT_TRUE(sdl_.ReadBack(&image));
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
}

TEST_F(SdlShellTest, TheDesktopsFocusIsActivationAndTheWaitCursorShowsAtOnce) {
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // Lost then gained focus must arrive as an inactive activation followed by an active one.
    SDL_PushEvent(&focus);
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&focus);
    TakeEvents();
    ASSERT_EQ(g_got.size(), 2u);
    EXPECT_EQ(LOWORD(g_got[0].wParam), WA_INACTIVE);
    EXPECT_NE(LOWORD(g_got[1].wParam), WA_INACTIVE);

    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // The wait cursor shows as soon as it is set, with no Present needed.
    EXPECT_TRUE(sdl_.ShowsWaitCursor());
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    EXPECT_FALSE(sdl_.ShowsWaitCursor());
}

}  // namespace
