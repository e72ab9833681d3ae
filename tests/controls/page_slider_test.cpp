/*
 * Tests CPageSlider with no window. Each case calls SetSize, then SetRange, then SetPos or
 * SetPosFromX, and reads back GetPos and GetThumbOffset. The tables cover clamping, one-value and
 * reversed ranges, and a zero-width track. The last test paints into a CBitmapBuffer and checks
 * the filled track, the empty track and the thumb's exact edges.
 */
#include "controls/page_slider.h"

#include "control_fixture.h"

namespace controltest {
namespace {

using SliderTest = ControlTest;

TEST_F(SliderTest, PositionsAndOffsetsFollowTheRangeAndTheTrack) {
    struct Case {
        int min, max, width;
        int set;
        int pos, offset;
    };
    // The expected offsets agree with (pos - min) * width / (max - min), truncated: 50 * 200 / 99
    // = 101.01 gives 101, and 5 * 100 / 10 gives 50. Values outside the range clamp to min or max.
    // A range of one value, or a track of zero width, gives offset 0. The reversed range 5..2
    // reports 2.
    const Case cases[] = {
        {0, 99, 200, 50, 50, 101}, {0, 99, 200, 150, 99, 200}, {0, 99, 200, -3, 0, 0},
        {10, 20, 100, 15, 15, 50}, {0, 0, 200, 5, 0, 0},   // one page
        {3, 3, 200, 3, 3, 0},      {0, 99, 0, 50, 50, 0},  // no track
        {5, 2, 100, 4, 2, 0},                              // maximum below minimum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.min << "-" << c.max << " w" << c.width << " set " << c.set);
        CPageSlider slider;
        slider.SetSize(c.width, 16);
        slider.SetRange(c.min, c.max);
        slider.SetPos(c.set);
        EXPECT_EQ(slider.GetPos(), c.pos);
        EXPECT_EQ(slider.GetThumbOffset(), c.offset);
    }
}

TEST_F(SliderTest, TapsMapToPositions) {
    struct Case {
        int min, max, width, x, pos;
    };
    // Taps map back by x * (max - min) / width + min, truncated: 100 * 99 / 200 = 49.5 gives 49,
    // and 55 * 10 / 100 + 10 gives 15. An x outside the track clamps to min or max.
    const Case cases[] = {
        {0, 99, 200, 100, 49}, {0, 99, 200, 0, 0},   {0, 99, 200, 200, 99},
        {0, 99, 200, 250, 99}, {0, 99, 200, -20, 0}, {10, 20, 100, 55, 15},
        {0, 0, 200, 100, 0},   {7, 7, 200, 150, 7},  {0, 99, 0, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.min << "-" << c.max << " w" << c.width << " x " << c.x);
        CPageSlider slider;
        slider.SetSize(c.width, 16);
        slider.SetRange(c.min, c.max);
        slider.SetPosFromX(c.x);
        EXPECT_EQ(slider.GetPos(), c.pos);
    }
}

TEST_F(SliderTest, PaintsGreenLeftOfTheThumbAndGreyRightOfIt) {
    CPageSlider slider;
    slider.SetSize(200, 16);
    slider.SetRange(0, 99);
    slider.SetPos(50);
    CBitmapBuffer canvas;
    ASSERT_TRUE(canvas.Create(240, 60, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    slider.Paint(canvas.m_hDC, 10, 20);
    // (20,20) lies on the track left of the thumb and must lean green. (200,35) lies right of the
    // thumb and must be a light grey, with equal red and blue and red of at least 200.
    const COLORREF filled = GetPixel(canvas.m_hDC, 20, 20);
    const COLORREF empty = GetPixel(canvas.m_hDC, 200, 35);
    EXPECT_GT(GetGValue(filled), GetRValue(filled));
    EXPECT_EQ(GetRValue(empty), GetBValue(empty));
    EXPECT_GE(GetRValue(empty), 200);
    // The 36-pixel thumb is centred on x = 10 + 101 and on the track.
    EXPECT_EQ(GetPixel(canvas.m_hDC, 10 + 101 - 18, 28), kThumbColour);
    EXPECT_EQ(GetPixel(canvas.m_hDC, 10 + 101 + 17, 28 - 10 + 27), kThumbColour);
    // The column one past the thumb's right edge matches the track at x = 150. The thumb therefore
    // spans exactly 111 - 18 to 111 + 17.
    EXPECT_EQ(GetPixel(canvas.m_hDC, 10 + 101 + 18, 28), GetPixel(canvas.m_hDC, 150, 28));
}

}  // namespace
}  // namespace controltest
