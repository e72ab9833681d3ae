/*
 * Tests ScaleX and ScaleY against screens of a given density, then FillSolidRect and
 * GradientFillRect on small DIB canvases. Use installs a 480 by 800 screen with the given
 * densities and sets g_bTouchScreen. It then resets the scaling cache, because the densities are
 * read once and kept until that reset. TearDown clears the touch flag and the cache, so scaling
 * state does not carry over between tests.
 */
#include <gtest/gtest.h>

#include "controls/drawing.h"
#include "controls/globals.h"
#include "controls/scaling.h"
#include "platform/gdi/screen.h"
#include "tests/platform/gdi/gdi_fixture.h"

namespace {

class Scaling : public ::testing::Test {
protected:
    void Use(int dpiX, int dpiY, bool touch) {
        screen_.emplace(platform::ScreenConfig{480, 800, dpiX, dpiY, true});
        g_bTouchScreen = touch;
        ResetScalingCache();
    }
    void TearDown() override {
        g_bTouchScreen = false;
        ResetScalingCache();
    }
    std::optional<platform::ScopedScreen> screen_;
};

}  // namespace

TEST_F(Scaling, TableOfDensities) {
    struct Case {
        int dpi;
        bool touch;
        int v;
        int scaled;
    };
    // Without touch, a value passes through unchanged at any density. With touch it becomes v *
    // dpi / 96, rounded to nearest with halves away from zero. At 131 dpi, 70 gives 95.52, which
    // rounds to 96, and 2 gives 2.73, which rounds to 3. At 144 dpi, 1 and -1 give 1.5 and -1.5,
    // which round to 2 and -2.
    const Case cases[] = {
        {192, false, 20, 20}, {131, false, -7, -7}, {96, true, 5, 5},    {96, true, -13, -13},
        {192, true, 5, 10},   {192, true, 15, 30},  {192, true, -1, -2}, {192, true, 0, 0},
        {131, true, 5, 7},    {131, true, -5, -7},  {131, true, 1, 1},   {131, true, 2, 3},
        {131, true, 70, 96},  {144, true, 1, 2},    {144, true, -1, -2}, {120, true, 2, 3},
    };
    for (const Case& c : cases) {
        Use(c.dpi, c.dpi, c.touch);
        EXPECT_EQ(ScaleX(c.v), c.scaled) << c.dpi << " " << c.v;
        EXPECT_EQ(ScaleY(c.v), c.scaled) << c.dpi << " " << c.v;
    }
}

TEST_F(Scaling, EachAxisReadsItsOwnDensityOnce) {
    Use(131, 192, true);
    // X reads 131 dpi and Y reads 192 dpi, so 10 becomes 13.6, rounded to 14, on X and 20 on Y.
    EXPECT_EQ(ScaleX(10), 14);
    EXPECT_EQ(ScaleY(10), 20);
    // The densities are kept: a new screen does not change them until the cache is reset.
    platform::ScopedScreen other(platform::SmallScreen());
    EXPECT_EQ(ScaleX(10), 14);
    EXPECT_EQ(ScaleY(10), 20);
    ResetScalingCache();
    // Only after the reset does the new, smaller screen's density apply.
    EXPECT_EQ(ScaleX(10), 10);
}

TEST(Drawing, FillSolidRectFillsAndRestoresTheBackground) {
    gditest::DibCanvas canvas(6, 6);
    canvas.Fill(RGB(0, 0, 0));
    SetBkColor(canvas.dc, RGB(1, 2, 3));
    // RECT{1,1,4,4} excludes its right and bottom edges, so (4,4) stays black. The background
    // colour set before the call must come back unchanged.
    FillSolidRect(canvas.dc, RECT{1, 1, 4, 4}, RGB(200, 100, 0));
    EXPECT_EQ(canvas.Colour(1, 1), RGB(200, 100, 0));
    EXPECT_EQ(canvas.Colour(3, 3), RGB(200, 100, 0));
    EXPECT_EQ(canvas.Colour(4, 4), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(canvas.dc), RGB(1, 2, 3));
    FillSolidRect(nullptr, RECT{0, 0, 1, 1}, 0);  // no DC: nothing, no crash

    struct Holder {
        HDC m_hDC;
    } holder{canvas.dc};
    // FillSolidRect also accepts any object with an m_hDC member and draws on that DC.
    FillSolidRect(holder, RECT{0, 0, 1, 1}, RGB(9, 9, 9));
    EXPECT_EQ(canvas.Colour(0, 0), RGB(9, 9, 9));
}

TEST(Drawing, GradientFillRectRunsTopToBottom) {
    gditest::DibCanvas canvas(3, 10);
    ASSERT_TRUE(GradientFillRect(canvas.dc, RECT{0, 0, 3, 10}, RGB(36, 67, 14), RGB(105, 165, 54),
                                 GRADIENT_FILL_RECT_V));
    EXPECT_EQ(canvas.Colour(1, 0), RGB(36, 67, 14));
    // Row 5 of 10: halfway, truncated.
    EXPECT_EQ(canvas.Colour(1, 5), RGB(70, 116, 34));
    EXPECT_EQ(canvas.Colour(1, 9), RGB(98, 155, 50));
    ASSERT_TRUE(GradientFillRect(canvas.dc, RECT{0, 0, 3, 10}, RGB(7, 8, 9), RGB(7, 8, 9),
                                 GRADIENT_FILL_RECT_V));
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(canvas.Colour(2, y), RGB(7, 8, 9));
    }
    // A null DC makes GradientFillRect return false.
    EXPECT_FALSE(GradientFillRect(nullptr, RECT{0, 0, 3, 10}, 0, 0, GRADIENT_FILL_RECT_V));
}
