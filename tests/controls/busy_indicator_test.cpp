/*
 * Tests CBusyIndicator, a band in rows 770 to 800 of the parent that shows a line of text and,
 * when asked, a spinner. The spinner steps through a strip of eight frames on a 100 ms timer
 * driven by the headless display's clock. SpinnerPixel reads the spinner's centre, so the frame
 * colour seen there shows which frame was drawn.
 */
#include "controls/busy_indicator.h"

#include "bar_fixture.h"

namespace controltest {
namespace {

class BusyTest : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        busy_.Create(parent_, RECT{0, 770, 480, 800}, L"", WS_CHILD);
    }
    // Centre of the spinner on the screen: ScaleX(5) from the left, centred in the band.
    COLORREF SpinnerPixel() { return display_->PixelAt(10 + 10, 770 + 15); }

    CBusyIndicator busy_;
};

TEST_F(BusyTest, EightFramesCycleEvery100Ms) {
    busy_.Show(L"Syncing", true);
    display_->PumpUntilIdle();
    EXPECT_TRUE(IsWindowVisible(busy_));
    EXPECT_EQ(busy_.GetFrameCount(), 8);
    EXPECT_EQ(SpinnerPixel(), FrameColour(0));
    std::vector<int> frames;
    // Nine 100 ms steps give frames 1 to 7, then wrap to 0 and 1, so the frame equals the number
    // of steps modulo 8.
    for (int i = 0; i < 9; ++i) {
        display_->Advance(100);
        frames.push_back(busy_.GetFrame());
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1}));
    EXPECT_EQ(SpinnerPixel(), FrameColour(1));
    EXPECT_EQ(display_->PixelAt(2, 771), RGB(0, 0, 0));
}

TEST_F(BusyTest, HideThenShowAtOnceKeepsOneSpinnerTurning) {
    busy_.Show(L"Signing in", true);
    display_->Advance(100);
    // Hide stops the timer; the next Show restarts it and loads the strip again, and the frame
    // then advances once per 100 ms from where it stood.
    busy_.Hide();
    EXPECT_FALSE(IsWindowVisible(busy_));
    EXPECT_FALSE(busy_.IsTimerRunning());
    busy_.Show(L"Syncing", true);
    EXPECT_TRUE(busy_.IsTimerRunning());
    EXPECT_EQ(busy_.GetFrameCount(), 8);  // the strip was loaded again
    const int before = busy_.GetFrame();
    display_->Advance(100);
    EXPECT_EQ(busy_.GetFrame(), (before + 1) % 8);
    display_->Advance(100);
    EXPECT_EQ(busy_.GetFrame(), (before + 2) % 8);
}

TEST_F(BusyTest, WithoutAStripTheFrameStaysZero) {
    LoadGraphics(false);
    // A spinner is asked for, yet with a frame count of zero five ticks leave the frame at 0.
    busy_.Show(L"Downloading", true);
    for (int i = 0; i < 5; ++i) {
        display_->Advance(100);
    }
    EXPECT_EQ(busy_.GetFrameCount(), 0);
    EXPECT_EQ(busy_.GetFrame(), 0);
}

TEST_F(BusyTest, NewTextOnAStillBandWaitsForTheNextRepaint) {
    busy_.Show(L"One", false);
    display_->PumpUntilIdle();
    busy_.Show(L"Two", false);
    RECT r;
    // A second still Show leaves no update region pending, yet GetText already returns the new
    // text.
    EXPECT_FALSE(GetUpdateRect(busy_, &r, FALSE));
    EXPECT_FALSE(busy_.IsTimerRunning());
    EXPECT_EQ(busy_.GetText(), L"Two");
    // Not spinning: the band stays black where a spinner frame would be (above the text).
    EXPECT_EQ(display_->PixelAt(20, 772), RGB(0, 0, 0));
}

}  // namespace
}  // namespace controltest
