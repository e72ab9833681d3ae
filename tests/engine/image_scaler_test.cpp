// Scaling a picture down while it is decoded: each output pixel the average of the area it
// covers, whatever the ratio.

#include "engine/image_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Pixels = std::vector<std::uint8_t>;

// Feeds `source` (width x height, B,G,R,A) row by row; the scaled rows, or empty when refused.
Pixels Scale(const Pixels& source, int width, int height, int toWidth, int toHeight,
             int rows = -1) {
    Pixels out(static_cast<std::size_t>(toWidth) * toHeight * 4, 0);
    engine::AreaScaler scaler(out.data(), toWidth, toHeight, toWidth * 4);
    if (!scaler.begin(width, height)) {
        return {};
    }
    for (int y = 0; y < (rows < 0 ? height : rows); ++y) {
        scaler.row(y, source.data() + static_cast<std::size_t>(y) * width * 4);
    }
    return scaler.complete() ? out : Pixels{};
}

Pixels Grey(const std::vector<int>& levels) {
    Pixels pixels;
    for (int level : levels) {
        pixels.insert(pixels.end(),
                      {std::uint8_t(level), std::uint8_t(level), std::uint8_t(level), 255});
    }
    return pixels;
}

TEST(AreaScaler, EachPixelIsTheAverageOfTheAreaItCovers) {
    // 4x2 to 2x1: each output pixel averages a 2x2 square.
    EXPECT_EQ(Scale(Grey({0, 100, 200, 40, 100, 0, 60, 100}), 4, 2, 2, 1), Grey({50, 100}));
    // 3x1 to 2x1: the middle source pixel is shared half and half.
    EXPECT_EQ(Scale(Grey({0, 90, 180}), 3, 1, 2, 1), Grey({30, 150}));
    // 1x3 to 1x2, the same along the rows.
    EXPECT_EQ(Scale(Grey({0, 90, 180}), 1, 3, 1, 2), Grey({30, 150}));
    // A flat picture stays flat at any ratio, to its last row and column.
    Pixels flat(7 * 5 * 4);
    for (std::size_t i = 0; i < flat.size(); i += 4) {
        flat[i] = 10, flat[i + 1] = 200, flat[i + 2] = 77, flat[i + 3] = 255;
    }
    Pixels scaled = Scale(flat, 7, 5, 3, 2);
    ASSERT_EQ(scaled.size(), 3u * 2 * 4);
    for (std::size_t i = 0; i < scaled.size(); i += 4) {
        EXPECT_EQ(Pixels(scaled.begin() + i, scaled.begin() + i + 4),
                  Pixels(flat.begin(), flat.begin() + 4));
    }
    // Premultiplied colour averages with its alpha and never exceeds it.
    EXPECT_EQ(Scale({0, 0, 0, 0, 255, 255, 255, 255}, 2, 1, 1, 1), Pixels({128, 128, 128, 128}));
}

TEST(AreaScaler, RefusesEnlargingAndReportsAPictureThatEndedEarly) {
    EXPECT_TRUE(Scale(Grey({1, 2, 3, 4}), 2, 2, 3, 1).empty());
    EXPECT_TRUE(Scale(Grey({1, 2, 3, 4}), 2, 2, 1, 3).empty());
    EXPECT_TRUE(Scale(Grey({1, 2, 3, 4, 5, 6}), 2, 3, 2, 3, 2).empty());
    EXPECT_EQ(Scale(Grey({1, 2, 3, 4}), 2, 2, 2, 2), Grey({1, 2, 3, 4}));
}

// The scaler rounds without lround, four levels at a time: a level must come out as lround and a
// clamp gave it, halves and the doubles just below them included, or pictures would shift by one.
TEST(AreaScaler, RoundsLevelsAsLroundClampedToAByte) {
    auto expected = [](double level) {
        return static_cast<int>(std::clamp(std::lround(level), 0L, 255L));
    };
    std::vector<double> levels = {0.0,   -0.0,  -0.5,  -3.7, 0.5,   1.5,  2.5,   127.5, 254.5,
                                  255.0, 255.5, 256.0, 1e12, -1e12, 0.25, 99.75, 1e-300};
    for (double half = 0.5; half < 300; half += 1) {
        levels.push_back(std::nextafter(half, 0.0));
        levels.push_back(std::nextafter(half, 1e9));
    }
    for (double level : levels) {
        ASSERT_EQ(engine::ScaledLevel(level), expected(level)) << level;
    }
    // Sums of any size over areas of any size, in a row long enough for the vector path and
    // its tail, halves among them.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> anySum(-50, 3000);
    for (double area : {1.0, 2.0, 3.0, 0.7, 4.41, 11.0 / 3}) {
        std::vector<float> sums;
        for (int i = 0; i < 20003; ++i) {
            sums.push_back(i % 5 == 0 ? static_cast<float>(i % 600) / 2 * static_cast<float>(area)
                                      : anySum(random));
        }
        std::vector<int> rounded(sums.size());
        engine::RoundLevels(sums.data(), area, rounded.data(), sums.size());
        for (std::size_t i = 0; i < sums.size(); ++i) {
            ASSERT_EQ(rounded[i], expected(sums[i] / area)) << sums[i] << " / " << area;
        }
    }
}

}  // namespace
