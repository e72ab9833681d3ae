#include <gtest/gtest.h>

#include "platform/shellui/pan.h"
#include "shellui_fixture.h"

namespace shelluitest {
namespace {

constexpr UINT kPanMessage = 2035;

// A panel as the program's panels are: content 1000 pixels tall in a 400-pixel page, so the
// largest position is 601 (max minus page plus one), and a button child near its top. It
// follows each step as the pan scroller does: position and scroll bar.
class Pan : public ShellUiTest {
protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        panel_ = Make(nullptr, 0, 100, 480, 400);
        button_ = Make(panel_, 10, 10, 400, 200, WS_VISIBLE, 7);
        SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 1000, 400, 0, 0};
        SetScrollInfo(panel_, SB_VERT, &si, TRUE);
        AUTOGESTUREINFO agi{};
        agi.cbSize = sizeof(agi);
        agi.dwFlags = 11;
        agi.nOwnerAnimateMessage = kPanMessage;
        agi.nItemHeight = agi.nItemWidth = 1;
        agi.bHorizontalExtent = agi.bVerticalExtent = 100;
        ASSERT_TRUE(SetWindowAutoGesture(panel_, &agi));
        On(panel_, kPanMessage, [this](HWND hwnd, WPARAM, LPARAM lParam) -> LRESULT {
            ANIMATEMESSAGEINFO info{sizeof(info), 0, 0, 0};
            if (GetAnimateMessageInfo(lParam, &info)) {
                steps_.push_back(info);
                SetScrollPos(hwnd, SB_VERT, info.nVerticalPosition, TRUE);
            }
            return 0;
        });
        On(button_, WM_LBUTTONDOWN, [](HWND hwnd, WPARAM, LPARAM) -> LRESULT {
            SetCapture(hwnd);
            return 0;
        });
    }
    int Position() const { return steps_.empty() ? 0 : steps_.back().nVerticalPosition; }
    // A slow drag: 10 pixels every 50 ms.
    void SlowDrag(int x, int fromY, int toY) {
        Down(x, fromY, 50);
        const int step = toY > fromY ? 10 : -10;
        for (int y = fromY + step; step > 0 ? y <= toY : y >= toY; y += step) {
            Move(x, y, 50);
        }
        Advance(200);  // rests before letting go
        Up(x, toY);
    }

    HWND panel_ = nullptr;
    HWND button_ = nullptr;
    std::vector<ANIMATEMESSAGEINFO> steps_;
};

TEST_F(Pan, ADragFollowsTheFingerAndStopsAtBothEnds) {
    SlowDrag(450, 450, 250);  // up by 200 on the panel's own area
    EXPECT_EQ(Position(), 200);
    EXPECT_TRUE(steps_.back().dwFlags & AMIF_AT_REST);
    SlowDrag(450, 480, 20);  // up by 460 more, off the panel: past the end
    EXPECT_EQ(Position(), 601);
    for (const auto& s : steps_) {
        EXPECT_LE(s.nVerticalPosition, 601);
    }
    SlowDrag(450, 110, 490);  // down by 380: back to 221
    EXPECT_EQ(Position(), 221);
    SlowDrag(450, 110, 790);  // and past the top, off the panel
    EXPECT_EQ(Position(), 0);
    for (const auto& s : steps_) {
        EXPECT_GE(s.nVerticalPosition, 0);
    }
}

TEST_F(Pan, AFlickCoastsSlowerAndSlowerUntilItRests) {
    Down(450, 450, 20);
    Move(450, 420, 20);
    Up(450, 390);  // 60 pixels in 40 ms: 1500 pixels a second upwards
    const std::size_t released = steps_.size();
    ASSERT_GT(released, 0u);
    std::vector<int> positions;
    for (int i = 0; i < 200 && !(steps_.back().dwFlags & AMIF_AT_REST); ++i) {
        Advance(16);
        positions.push_back(Position());
    }
    ASSERT_TRUE(steps_.back().dwFlags & AMIF_AT_REST);
    EXPECT_TRUE(steps_.back().dwFlags & AMIF_COASTING);
    // Beyond the finger's 60 pixels, by about speed times the time constant (1500 x 0.325).
    EXPECT_GT(Position(), 400);
    EXPECT_LE(Position(), 601);
    for (std::size_t i = 2; i < positions.size(); ++i) {
        EXPECT_GE(positions[i], positions[i - 1]);
        EXPECT_LE(positions[i] - positions[i - 1], positions[i - 1] - positions[i - 2] + 1);
    }
    // A hard flick runs into the end and rests there.
    Down(450, 450, 10);
    Up(450, 150);
    Advance(2000);
    EXPECT_EQ(Position(), 601);
    EXPECT_TRUE(steps_.back().dwFlags & AMIF_AT_REST);
}

TEST_F(Pan, ADragStartingOnAButtonPansAndNeverTapsIt) {
    SlowDrag(100, 150, 60);  // starts on the button, near the panel's top
    EXPECT_EQ(Position(), 90);
    EXPECT_EQ(Of(button_, WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(Of(button_, WM_CANCELMODE).size(), 1u);
    EXPECT_TRUE(Of(button_, WM_LBUTTONUP).empty());
    EXPECT_EQ(GetCapture(), nullptr);
    // A tap on it is still a tap, and pans nothing.
    const std::size_t before = steps_.size();
    Down(100, 150, 50);
    Up(102, 152);
    EXPECT_EQ(Of(button_, WM_LBUTTONUP).size(), 1u);
    EXPECT_EQ(steps_.size(), before);
}

TEST_F(Pan, TouchingACoastingPanelStopsItWithoutATap) {
    Down(100, 450, 10);
    Up(100, 250);
    Advance(32);
    const int caught = Position();
    Down(100, 150);  // on the button
    Advance(500);
    EXPECT_EQ(Position(), caught);
    Up(100, 150);
    EXPECT_TRUE(Of(button_, WM_LBUTTONDOWN).empty());
    EXPECT_TRUE(Of(button_, WM_LBUTTONUP).empty());
}

TEST_F(Pan, ContentThatFitsNeverMoves) {
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 300, 400, 0, 0};
    SetScrollInfo(panel_, SB_VERT, &si, TRUE);
    SlowDrag(450, 450, 150);
    Down(450, 450, 10);
    Up(450, 150);
    Advance(1000);
    for (const auto& s : steps_) {
        EXPECT_EQ(s.nVerticalPosition, 0);
    }
}

TEST_F(Pan, AnUnregisteredWindowAndAClearedRegistrationDoNotPan) {
    HWND other = Make(nullptr, 0, 600, 480, 200);
    SlowDrag(100, 750, 650);
    EXPECT_TRUE(steps_.empty());
    EXPECT_EQ(Of(other, WM_LBUTTONUP).size(), 1u);
    AUTOGESTUREINFO off{};
    off.cbSize = sizeof(off);
    EXPECT_TRUE(SetWindowAutoGesture(panel_, &off));
    SlowDrag(450, 450, 250);
    EXPECT_TRUE(steps_.empty());
    AUTOGESTUREINFO wrongSize{};
    wrongSize.cbSize = 32;
    wrongSize.dwFlags = 11;
    EXPECT_FALSE(SetWindowAutoGesture(panel_, &wrongSize));
}

}  // namespace
}  // namespace shelluitest
