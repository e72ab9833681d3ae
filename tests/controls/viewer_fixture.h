#pragma once

// What the pictures of the HTML viewer and the browser host hold: the rows and columns with ink,
// pixels of one colour.

#include <utility>
#include <vector>

#include "bar_fixture.h"
#include "platform/gdi/snapshot.h"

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

// The bars' phone, with a look at a window's picture.
class ViewerTest : public BarTest {
protected:
    // The client area of `window` as it was last painted.
    platform::DecodedImage Picture(HWND window) {
        display_->PumpUntilIdle();
        platform::DecodedImage image;
        HDC dc = GetDC(window);
        EXPECT_TRUE(platform::ReadDcPixels(dc, &image));
        ReleaseDC(window, dc);
        return image;
    }
};

}  // namespace controltest
