// Runs under Xvfb (see CMakeLists.txt): the sign-in dialog of the running program in a real
// SDL window, fed the desktop's events: a click on the e-mail placeholder, typed text, then
// Escape as the Back key.

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/base/paths.h"
#include "platform/display/sdl_display.h"
#include "platform/registry/registry_store.h"
#include "platform/win/system.h"
#include "platform/win/win.h"
#include "shell/main_frame.h"
#include "shell/program.h"
#include "shell/sign_in_dlg.h"
#include "tests/support/sdl_window_test.h"
#include "tests/support/temp_folder.h"

namespace {

std::wstring TextOf(HWND hwnd) {
    wchar_t buffer[256] = {};
    GetWindowText(hwnd, buffer, 256);
    return buffer;
}

void PushKey(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

class SignInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        previous_ = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
        platform::SetDataHome(home_.path());
        ASSERT_TRUE(platform::EnterDataHome());
        std::string error;
        ASSERT_TRUE(display_.Open(platform::DefaultScreen(), 1, "test", &error)) << error;
        frame_ = ProgramStart(GetProgramModule(), L"Restart", SW_SHOW);
        ASSERT_NE(frame_, nullptr);
    }
    void TearDown() override {
        platform::SetDialogHook(nullptr);
        if (frame_) {
            platform::EndUiThread();
            ProgramShutdown(std::move(frame_));
        }
        display_.Close();
        ::chdir(previous_.c_str());
        platform::SetDataHome("");
    }

    platform::ScopedMemoryRegistry registry_;
    tqtest::TempFolder home_;
    std::string previous_;
    platform::SdlDisplay display_;
    std::unique_ptr<CMainFrame> frame_;
};

TEST_F(SignInWindow, ClickTypeAndEscape) {
    std::wstring typed;
    int otherDialogs = 0;
    platform::SetDialogHook([&](HWND dialog, int) -> std::optional<INT_PTR> {
        HWND link = GetDlgItem(dialog, CSignInDlg::kEmailLinkId);
        HWND edit = GetDlgItem(dialog, CSignInDlg::kEmailEditId);
        // The welcome that the program's start asks for may come up over the sign-in on a
        // busy machine: it is not this test's dialog, and goes at once.
        if (link == nullptr || edit == nullptr) {
            ++otherDialogs;
            return IDCANCEL;
        }
        // Such a welcome, come and gone in the middle of a step, leaves the frame active and
        // takes the step's input: the sign-in is made active and the step done again.
        const auto step = [&](const std::function<void()>& input,
                              const std::function<bool()>& done) {
            for (int seen = -1; !done() && seen != otherDialogs;) {
                seen = otherDialogs;
                SetActiveWindow(dialog);
                input();
                tqtest::RunLoopUntil([&] { return done() || otherDialogs != seen; });
            }
            return done();
        };
        RECT rect;
        GetWindowRect(link, &rect);
        const int x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
        EXPECT_TRUE(step(
            [&] {
                tqtest::PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
                tqtest::PushMouse(SDL_MOUSEBUTTONUP, x, y);
            },
            [&] { return GetFocus() == edit; }));
        EXPECT_TRUE(step(
            [&] {
                SetFocus(edit);
                SDL_Event text{};
                text.type = SDL_TEXTINPUT;
                std::snprintf(text.text.text, sizeof(text.text.text), "%s", "demo@example.com");
                SDL_PushEvent(&text);
            },
            [&] { return TextOf(edit) == L"demo@example.com"; }));
        typed = TextOf(edit);
        // Back ends the dialog from its own loop.
        PushKey(SDL_KEYDOWN, SDLK_ESCAPE);
        PushKey(SDL_KEYUP, SDLK_ESCAPE);
        return std::nullopt;
    });
    CSignInDlg signIn;
    EXPECT_EQ(signIn.DoModal(g_hMainFrame), IDCANCEL);
    EXPECT_EQ(typed, L"demo@example.com");
}

}  // namespace
