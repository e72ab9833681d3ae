/*
 * A gtest fixture for the control tests: SetUp creates the headless display, turns on touch mode,
 * resets scaling and font density, builds and loads a graphics module of solid pictures, and opens
 * a full-screen parent window whose procedure logs selection and focus-leave messages. TearDown
 * drops the display, frees the module and turns touch mode off again.
 */
#pragma once

// A headless 480x800 phone with a graphics module of plain-coloured pictures for the bars and
// the busy indicator, and a parent window that records what the controls tell it.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "controls/control_messages.h"
#include "controls/font_table.h"
#include "controls/globals.h"
#include "controls/scaling.h"
#include "platform/display/headless_display.h"
#include "platform/win/win.h"
#include "test_images.h"
#include "tests/support/temp_folder.h"

namespace controltest {

// Function-local static, so one log serves every test; SetUp clears it.
inline std::vector<std::pair<UINT, WPARAM>>& ParentLog() {
    static std::vector<std::pair<UINT, WPARAM>> log;
    return log;
}

// Only the two logged messages are answered here, with 0; everything else goes to DefWindowProc.
inline LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SELECTION_CHANGED || msg == WM_FOCUS_LEAVE_BAR) {
        ParentLog().emplace_back(msg, wParam);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The colour of spinner frame `k`.
inline COLORREF FrameColour(int k) {
    // Example: frame 0 is RGB(0, 200, 40) and frame 7 is RGB(140, 60, 40), so each of the eight
    // frames has its own colour.
    return RGB(20 * k, 200 - 20 * k, 40);
}

class BarTest : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = std::make_unique<platform::HeadlessDisplay>();
        g_bTouchScreen = true;
        ResetScalingCache();
        FontTable::ResetDensity();
        ParentLog().clear();
        LoadGraphics(true);
        WNDCLASSW wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = L"Parent";
        RegisterClass(&wc);
        parent_ = CreateWindowEx(0, L"Parent", L"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 800, nullptr,
                                 nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        display_.reset();
        if (g_hGraphicsModule) {
            FreeLibrary(g_hGraphicsModule);
        }
        g_hGraphicsModule = nullptr;
        g_bTouchScreen = false;
        ResetScalingCache();
    }
    // Any module already loaded is freed first, so a test can call this again, for instance
    // without the spinner strip.
    void LoadGraphics(bool withSpinner) {
        if (g_hGraphicsModule) {
            FreeLibrary(g_hGraphicsModule);
        }
        std::vector<platform::ModuleEntry> entries = {
            {"PNG", 3001, Png(SolidImage(24, 24, 255, 0, 0), false)},
            {"PNG", 3002, Png(SolidImage(24, 24, 0, 255, 0), false)},
            {"PNG", 3029, Png(SolidImage(24, 24, 0, 0, 255), false)},
            {"PNG", 3003, Png(SolidImage(24, 24, 255, 255, 0), false)},
        };
        const UINT segmentIds[6] = {3004, 3005, 3006, 3007, 3008, 3010};
        for (int i = 0; i < 6; ++i) {
            // The six segment pictures alternate: indices 0, 2 and 4 are grey 220, indices 1, 3
            // and 5 grey 40.
            const std::uint8_t shade = static_cast<std::uint8_t>(i % 2 ? 40 : 220);
            entries.push_back(
                {"PNG", segmentIds[i], Png(SolidImage(100, 40, shade, shade, shade), false)});
        }
        if (withSpinner) {
            platform::DecodedImage strip = SolidImage(160, 20, 0, 0, 0);
            for (int y = 0; y < 20; ++y) {
                for (int x = 0; x < 160; ++x) {
                    // The 160-pixel strip is eight 20-pixel frames: x / 20 runs from 0 to 7, so x
                    // = 45 gets frame 2's colour.
                    const COLORREF c = FrameColour(x / 20);
                    auto* p = &strip.pixels[(static_cast<size_t>(y) * 160 + x) * 4];
                    // Pixel bytes are written blue, green, red in that order.
                    p[0] = GetBValue(c);
                    p[1] = GetGValue(c);
                    p[2] = GetRValue(c);
                }
            }
            entries.push_back({"PNG", 3023, Png(strip, false)});
        }
        // The module file lives in folder_, which is destroyed only with the fixture and so
        // outlasts TearDown's FreeLibrary.
        g_hGraphicsModule = LoadModule(WriteModule(folder_.file("graphics.dll"), entries));
    }

    tqtest::TempFolder folder_;
    std::unique_ptr<platform::HeadlessDisplay> display_;
    HWND parent_ = nullptr;
};

}  // namespace controltest
