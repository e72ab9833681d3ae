/*
 * Checks CViewReader::ClampToScreen against a table of rectangles from a slide's last tick on a
 * 480x800 screen. Each case gives the rectangle, whether it should still be copied, and what it
 * should become. Each case starts from its own copy of the rectangle, so a clamp made by one case
 * cannot leak into the next.
 */
#include <gtest/gtest.h>

#include "shell/reader_view.h"

namespace {

using Rect = CViewReader::SlideRect;

// The frames of a slide's last tick on a 480x800 screen, clamped before they are copied.
TEST(SlideRect, TheLastTicksRectanglesAreClampedToTheScreenOrSkipped) {
    struct Case {
        const char* what;
        Rect rect;
        bool copied;
        Rect clamped;
    };
    // Brace order follows SlideRect's member order. The clamped value is only compared when copied
    // is true, so the skipped cases leave it empty.
    const Case cases[] = {
        {"old page gone left", {0, 0, 540, 0, -60, 800}, false, {}},
        {"new page wider than the screen",
         {-60, 0, -60, 0, 540, 800},
         true,
         {0, 0, 0, 0, 480, 800}},
        {"old page gone down", {0, 880, 0, 0, 480, -80}, false, {}},
        {"new page taller than the screen", {0, 0, 0, 0, 480, 880}, true, {0, 0, 0, 0, 480, 800}},
        {"old page gone up", {0, 0, 0, 880, 480, -80}, false, {}},
        {"new page from below the screen",
         {0, -80, 0, -80, 480, 880},
         true,
         {0, 0, 0, 0, 480, 800}},
        {"a middle frame stays as it is", {0, 0, 40, 0, 440, 800}, true, {0, 0, 40, 0, 440, 800}},
        {"a source that runs past its bitmap",
         {0, 0, 100, 0, 480, 800},
         true,
         {0, 0, 100, 0, 380, 800}},
        {"nothing at all", {}, false, {}},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message from this round of the loop.
        SCOPED_TRACE(c.what);
        Rect rect = c.rect;
        // ASSERT rather than EXPECT: when the verdict is wrong, the field comparisons below would
        // say nothing useful, so the test stops here.
        ASSERT_EQ(CViewReader::ClampToScreen(rect, 480, 800), c.copied);
        if (c.copied) {
            EXPECT_EQ(rect.x, c.clamped.x);
            EXPECT_EQ(rect.y, c.clamped.y);
            EXPECT_EQ(rect.sourceX, c.clamped.sourceX);
            EXPECT_EQ(rect.sourceY, c.clamped.sourceY);
            EXPECT_EQ(rect.width, c.clamped.width);
            EXPECT_EQ(rect.height, c.clamped.height);
        }
    }
}

}  // namespace
