#pragma once

// A headless phone with a language module of soft-key bars, owner windows that log what the
// shell tells them, and helpers to find the shell's windows on the screen.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bar_helpers.h"
#include "platform/display/headless_display.h"
#include "platform/shellui/shellui.h"
#include "platform/win/system.h"
#include "platform/win/win.h"
#include "tests/support/temp_folder.h"

namespace shelltest {

struct Heard {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Heard>& Log() {
    static std::vector<Heard> log;
    return log;
}

inline LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND || msg == WM_HOTKEY || msg == WM_SETTINGCHANGE || msg == WM_ACTIVATE ||
        msg == WM_KEYDOWN) {
        Log().push_back({hwnd, msg, wParam, lParam});
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The soft-key bars of the tests, as a language module holds them.
inline constexpr char kBars[] = R"(menubar 4009
    command 5005 "Back"
    popup "Menu"
        popup "Go to"
            command 5008 "Contents"
            command 5009 "Bookmarks"
        command 5011 "Add bookmark"
        separator
        command 5014 "Settings"
menubar 4003
    command 5005 "Back"
menubar 4012
    command 5019 "Sync"
    popup "Show"
        command 5000 "All items"
        command 5001 "Books"
)";

class ShellTest : public ::testing::Test {
protected:
    explicit ShellTest(const platform::ScreenConfig& config = platform::DefaultScreen())
        : display_(std::make_unique<platform::HeadlessDisplay>(config)) {}

    void SetUp() override {
        Log().clear();
        module_ = LoadBarsModule(folder_.file("TQQuillet.0409.mui"), kBars);
        ASSERT_NE(module_, nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = L"Owner";
        RegisterClass(&wc);
    }
    void TearDown() override {
        display_.reset();
        FreeLibrary(module_);
    }

    // A shown top-level window over the work area less a bar, as the frame and dialogs are.
    HWND MakeOwner(HWND owner = nullptr) {
        const RECT work = platform::WorkArea();
        HWND hwnd = CreateWindowEx(
            0, L"Owner", L"", WS_POPUP | WS_VISIBLE, work.left, work.top, work.right - work.left,
            work.bottom - work.top - platform::MenuBarHeight(), owner, nullptr, nullptr, nullptr);
        display_->PumpUntilIdle();
        return hwnd;
    }

    HWND MakeBar(HWND owner, UINT id, DWORD flags = SHCMBF_HMENU | SHCMBF_HIDESIPBUTTON) {
        HWND bar = MakeMenuBar(owner, module_, id, flags);
        display_->PumpUntilIdle();
        return bar;
    }

    // The commands an owner heard, in order.
    static std::vector<WPARAM> Commands(HWND owner) {
        std::vector<WPARAM> out;
        for (const Heard& h : Log()) {
            if (h.hwnd == owner && h.msg == WM_COMMAND) {
                out.push_back(LOWORD(h.wParam));
            }
        }
        return out;
    }

    // The open popup menus, outermost first (screen rectangles).
    static std::vector<RECT> Popups() {
        std::vector<RECT> out;
        for (const platform::WindowInfo& info : platform::SnapshotWindowTree()) {
            if (info.className == L"TQMenuPopup" && info.visible) {
                out.insert(out.begin(), info.screenRect);  // the tree lists the top first
            }
        }
        return out;
    }

    // The centre of item `index` of a popup whose separators stand at `separators`.
    static POINT ItemCentre(const RECT& popup, int index, const std::vector<int>& separators = {}) {
        const int item = platform::MenuBarHeight();  // menu rows are as high as the bar
        const int separator = (7 * platform::GetScreenConfig().dpiY + 48) / 96;
        int y = popup.top + 1;
        for (int i = 0; i < index; ++i) {
            y += std::count(separators.begin(), separators.end(), i) ? separator : item;
        }
        return POINT{(popup.left + popup.right) / 2, y + item / 2};
    }

    // How many pixels of a screen rectangle have exactly this colour, as composed now.
    int CountColour(const RECT& r, COLORREF colour) {
        display_->PixelAt(0, 0);  // composes the screen
        HDC dc = GetDC(nullptr);
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                count += GetPixel(dc, x, y) == colour;
            }
        }
        ReleaseDC(nullptr, dc);
        return count;
    }

    void Tap(POINT p) { display_->Tap(p.x, p.y); }
    // The centre of soft key `index` (0 left, 1 right).
    POINT SoftKey(int index) const {
        const auto screen = platform::GetScreenConfig();
        return POINT{index == 0 ? screen.width / 4 : screen.width * 3 / 4,
                     screen.height - platform::MenuBarHeight() / 2};
    }

    tqtest::TempFolder folder_;
    std::unique_ptr<platform::HeadlessDisplay> display_;
    HINSTANCE module_ = nullptr;
};

}  // namespace shelltest
