#pragma once

// A headless 480x800 phone with a parent window, for the HTML viewer and the browser host, and
// what their pictures hold: the rows and columns with ink, pixels of one colour.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "controls/font_table.h"
#include "controls/globals.h"
#include "controls/scaling.h"
#include "platform/display/headless_display.h"
#include "platform/gdi/snapshot.h"
#include "platform/win/win.h"

namespace controltest {

// A run of picture rows [top, bottom) that hold ink, with no empty row between.
struct Band {
    int top, bottom;
    int height() const { return bottom - top; }
};

inline bool IsInk(const std::uint8_t* bgra) {
    return bgra[0] < 128 && bgra[1] < 128 && bgra[2] < 128;
}

inline bool IsColour(const std::uint8_t* bgra, COLORREF colour) {
    return bgra[2] == GetRValue(colour) && bgra[1] == GetGValue(colour) &&
           bgra[0] == GetBValue(colour);
}

inline std::vector<Band> InkBands(const platform::DecodedImage& image) {
    std::vector<Band> bands;
    for (int y = 0; y < image.height; ++y) {
        bool ink = false;
        for (int x = 0; x < image.width && !ink; ++x) {
            ink = IsInk(image.Pixel(x, y));
        }
        if (!ink) {
            continue;
        }
        if (!bands.empty() && bands.back().bottom == y) {
            bands.back().bottom = y + 1;
        } else {
            bands.push_back(Band{y, y + 1});
        }
    }
    return bands;
}

inline int InkCount(const platform::DecodedImage& image) {
    int count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            count += IsInk(image.Pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// The leftmost and one past the rightmost column with ink; {width, 0} for none.
inline std::pair<int, int> InkColumns(const platform::DecodedImage& image) {
    std::pair<int, int> columns{image.width, 0};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (IsInk(image.Pixel(x, y))) {
                columns.first = std::min(columns.first, x);
                columns.second = std::max(columns.second, x + 1);
            }
        }
    }
    return columns;
}

// Rows holding a pixel of exactly `colour`.
inline std::vector<int> RowsOfColour(const platform::DecodedImage& image, COLORREF colour) {
    std::vector<int> rows;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (IsColour(image.Pixel(x, y), colour)) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = std::make_unique<platform::HeadlessDisplay>();
        g_bTouchScreen = true;
        ResetScalingCache();
        FontTable::ResetDensity();
        FontTable::DeleteInstance();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = L"ViewerParent";
        RegisterClass(&wc);
        parent_ = CreateWindowEx(0, L"ViewerParent", L"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 800,
                                 nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        display_.reset();
        FontTable::DeleteInstance();
        g_bTouchScreen = false;
        ResetScalingCache();
    }

    // The client area of `window` as it was last painted.
    platform::DecodedImage Picture(HWND window) {
        display_->PumpUntilIdle();
        platform::DecodedImage image;
        HDC dc = GetDC(window);
        EXPECT_TRUE(platform::ReadDcPixels(dc, &image));
        ReleaseDC(window, dc);
        return image;
    }

    std::unique_ptr<platform::HeadlessDisplay> display_;
    HWND parent_ = nullptr;
};

}  // namespace controltest
