#pragma once

// A headless screen on a manual clock with gestures on, and a window class that records what
// reaches it (reading each gesture's record as it arrives) and can answer chosen messages.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/display/headless_display.h"
#include "platform/shellui/gesture.h"
#include "platform/win/system.h"
#include "platform/win/win.h"

namespace shelluitest {

struct Heard {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    GESTUREINFO gesture;  // for WM_GESTURE, as GetGestureInfo read it (cbSize 0: it failed)
};

class ShellUiTest : public ::testing::Test {
protected:
    explicit ShellUiTest(const platform::ScreenConfig& screen = platform::DefaultScreen())
        : display_(std::make_unique<platform::HeadlessDisplay>(screen)) {}
    void SetUp() override;
    void TearDown() override;

    // A recording window; a child when `parent` is given.
    HWND Make(HWND parent, int x, int y, int w, int h, DWORD style = WS_VISIBLE, int id = 0);
    using Handler = std::function<LRESULT(HWND, WPARAM, LPARAM)>;
    void On(HWND hwnd, UINT msg, Handler handler);
    std::vector<Heard> Of(HWND hwnd, UINT msg) const;
    std::vector<DWORD> GestureIds(HWND hwnd) const;

    // Pointer input at a time: each event is stamped with the clock, which then moves on.
    void Down(int x, int y, int thenMs = 0);
    void Move(int x, int y, int thenMs = 0);
    void Up(int x, int y, int thenMs = 0);
    int Pump() { return display_->PumpUntilIdle(); }
    void Advance(int ms) { display_->Advance(ms); }

    std::unique_ptr<platform::HeadlessDisplay> display_;
    static ShellUiTest* current_;

private:
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Input(platform::PointerAction action, int x, int y, int thenMs);
    std::vector<Heard> heard_;
    std::map<std::pair<HWND, UINT>, Handler> handlers_;
};

}  // namespace shelluitest
