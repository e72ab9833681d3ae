// Runs under Xvfb (see CMakeLists.txt): the input services in a real SDL window, fed SDL
// events as the desktop sends them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/display/sdl_display.h"
#include "platform/shellui/shellui_input.h"
#include "platform/win/win.h"
#include "tests/support/sdl_window_test.h"

namespace {

// Filled by PageProc as gestures arrive and read by the tests' wait conditions; SetUp clears both
// so each test starts empty.
std::vector<DWORD> g_gestures;
std::vector<DWORD> g_directions;

// Records each gesture whose record GetGestureInfo can read, plus the direction of each
// GID_SCROLL, and leaves every message to default handling.
LRESULT PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_GESTURE) {
        GESTUREINFO info{};
        info.cbSize = sizeof(info);
        if (GetGestureInfo(reinterpret_cast<HGESTUREINFO>(lParam), &info)) {
            g_gestures.push_back(info.dwID);
            if (info.dwID == GID_SCROLL) {
                g_directions.push_back(GID_SCROLL_DIRECTION(info.ullArguments));
            }
        }
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class ShellUiWindow : public tqtest::SdlWindowTest {
protected:
    void SetUp() override {
        SdlWindowTest::SetUp();
        // Without the base window there is nowhere to create the page, so setup stops here.
        if (HasFatalFailure()) {
            return;
        }
        platform::InitShellInput();
        page_ = CreatePopup(L"Page", PageProc, 0, 0, 240, 320);
        // The edit covers 10..210 by 10..30 in the page, which is the target of the tap in the
        // typing test.
        edit_ = CreateWindowEx(0, WC_EDIT, L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 200,
                               20, page_, nullptr, nullptr, nullptr);
        g_gestures.clear();
        g_directions.clear();
    }
    void TearDown() override {
        // Gesture support is switched off again so later tests start without it.
        platform::SetGestureSupport(false);
        SdlWindowTest::TearDown();
    }
    template <typename Done>
    bool RunUntil(Done done) {
        return tqtest::RunLoopUntil(done);
    }
    static void Mouse(Uint32 type, int x, int y) { tqtest::PushMouse(type, x, y); }

    HWND page_ = nullptr;
    HWND edit_ = nullptr;
};

TEST_F(ShellUiWindow, AQuickDragArrivesAsAFlick) {
    // Zoom 2: from (200, 300) to (60, 310) on the phone's screen, leftwards.
    Mouse(SDL_MOUSEBUTTONDOWN, 400, 600);
    Mouse(SDL_MOUSEMOTION, 300, 605);
    Mouse(SDL_MOUSEMOTION, 200, 610);
    // The release adds more leftward travel. The wait ends when GID_END arrives, and by then
    // exactly one scroll direction, left, must have been reported.
    Mouse(SDL_MOUSEBUTTONUP, 120, 620);
    ASSERT_TRUE(RunUntil([] { return !g_gestures.empty() && g_gestures.back() == GID_END; }));
    ASSERT_EQ(g_directions.size(), 1u);
    EXPECT_EQ(g_directions[0], ARG_SCROLL_LEFT);
}

TEST_F(ShellUiWindow, TypedTextAndEditingKeysReachTheFocusedEdit) {
    // At the zoom of 2 used above, (40, 40) is (20, 20) in the page, which is inside the edit.
    Mouse(SDL_MOUSEBUTTONDOWN, 40, 40);  // a tap on the field gives it the focus
    Mouse(SDL_MOUSEBUTTONUP, 40, 40);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // snprintf truncates to the event's fixed text buffer; the bytes are the UTF-8 form of
    // "cafés".
    std::snprintf(text.text.text, sizeof(text.text.text), "%s", "caf\xC3\xA9s");
    SDL_PushEvent(&text);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_BACKSPACE;
    SDL_PushEvent(&key);
    key.key.keysym.sym = SDLK_HOME;
    SDL_PushEvent(&key);
    key.key.keysym.sym = SDLK_DELETE;
    SDL_PushEvent(&key);
    auto text_is = [&](const wchar_t* want) {
        wchar_t buffer[64];
        GetWindowText(edit_, buffer, 64);
        return std::wstring(buffer) == want;
    };
    // Traced: "cafés" is typed, Backspace removes the s, Home moves the caret to the start and
    // Delete removes the c, which leaves "afé".
    EXPECT_TRUE(RunUntil([&] { return text_is(L"af\u00E9"); }));
    EXPECT_EQ(GetFocus(), edit_);
}

}  // namespace
