/*
 * Tests CTabBar and CSegmentSelector on the bar fixture, whose ParentLog records each message the
 * parent gets as a message and wParam pair. Each fixture creates its bar in SetUp. The tab bar
 * must be laid out before it answers taps. A tap on a freshly laid-out bar reports a selection at
 * once. Keys, and taps after key use, report only once 300 ms pass with no further change. The
 * pixel tests fix the colours of the bars' rows, separators, icons and selected segments.
 */
#include "controls/tab_bar.h"

#include "bar_fixture.h"
#include "controls/segment_selector.h"

namespace controltest {
namespace {

using Bars = BarTest;
using Log = std::vector<std::pair<UINT, WPARAM>>;

class TabBarTest : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        tabs_.Create(parent_, RECT{0, 0, 0, 0}, L"", WS_CHILD | WS_VISIBLE);
    }
    // Lays the tabs out, sizes the window to 480 wide and the bar's own height, then pumps so that
    // painting and layout are done before a test looks.
    void LayOut() {
        tabs_.Layout(false);
        MoveWindow(tabs_, 0, 0, 480, tabs_.GetBarHeight(), FALSE);
        display_->PumpUntilIdle();
    }
    CTabBar tabs_;
};

TEST_F(TabBarTest, TapsBeforeTheFirstLayoutAreIgnored) {
    // The window has a size but no layout yet, so the first tap sends nothing.
    MoveWindow(tabs_, 0, 0, 480, 64, FALSE);
    display_->Tap(10, 10);
    EXPECT_TRUE(ParentLog().empty());
    LayOut();
    display_->Tap(10, 10);
    EXPECT_EQ(ParentLog(), (Log{{WM_SELECTION_CHANGED, ID_TAB_LIBRARY}}));
}

// 480 / 120 gives four tabs. x = 479 falls in tab 3, x = 250 in tab 2 and x = 119 in tab 0, and
// each tap is reported at once.
TEST_F(TabBarTest, TapsHitTabsOf120PixelsAndReportAtOnce) {
    LayOut();
    EXPECT_EQ(tabs_.GetTabWidth(), 120);
    EXPECT_EQ(tabs_.GetBarHeight(), 64);
    display_->Tap(479, 20);
    display_->Tap(250, 20);
    display_->Tap(119, 20);
    EXPECT_EQ(ParentLog(), (Log{{WM_SELECTION_CHANGED, ID_TAB_SETTINGS},
                                {WM_SELECTION_CHANGED, ID_TAB_STORE},
                                {WM_SELECTION_CHANGED, ID_TAB_LIBRARY}}));
    // A tap also gives the bar the keyboard focus.
    EXPECT_EQ(GetFocus(), tabs_.hwnd());
}

TEST_F(TabBarTest, KeysReportOnce300MsAfterTheLastSelectionAndTapsFollowSuit) {
    LayOut();
    SetFocus(tabs_);
    display_->Key(VK_LEFT);
    // VK_LEFT from tab 0 wraps round to tab 3.
    EXPECT_EQ(tabs_.GetSelectedIndex(), 3);
    display_->Advance(299);
    EXPECT_TRUE(ParentLog().empty());
    display_->Advance(1);
    EXPECT_EQ(ParentLog(), (Log{{WM_SELECTION_CHANGED, ID_TAB_SETTINGS}}));
    ParentLog().clear();
    // Two key presses 200 ms apart restart the wait. The only report comes 300 ms after the second
    // press and names the final tab: 3, then 2, then 1, which is the reader tab.
    display_->Key(VK_LEFT);
    display_->Advance(200);
    display_->Key(VK_LEFT);
    display_->Advance(299);
    EXPECT_TRUE(ParentLog().empty());
    display_->Advance(1);
    display_->Advance(1000);
    EXPECT_EQ(ParentLog(), (Log{{WM_SELECTION_CHANGED, ID_TAB_READER}}));
    ParentLog().clear();
    // Once keys have been used, a tap also waits 300 ms before it is reported.
    display_->Tap(10, 10);
    EXPECT_TRUE(ParentLog().empty());
    display_->Advance(300);
    EXPECT_EQ(ParentLog(), (Log{{WM_SELECTION_CHANGED, ID_TAB_LIBRARY}}));
    ParentLog().clear();
    // VK_DOWN reports at once that the focus is leaving the bar, with wParam 0, and keeps the
    // selection at 0.
    display_->Key(VK_DOWN);
    EXPECT_EQ(ParentLog(), (Log{{WM_FOCUS_LEAVE_BAR, 0}}));
    EXPECT_EQ(tabs_.GetSelectedIndex(), 0);
}

TEST_F(TabBarTest, SelectWithoutNotifyFollowsTheViewQuietly) {
    LayOut();
    tabs_.Select(ID_TAB_READER, false);
    // An id that matches no tab changes nothing, even when asked to notify. The selection stays on
    // the reader tab, index 1.
    tabs_.Select(4711, true);  // no such tab
    display_->PumpUntilIdle();
    EXPECT_EQ(tabs_.GetSelectedIndex(), 1);
    EXPECT_TRUE(ParentLog().empty());
}

TEST_F(TabBarTest, PixelRowsOfTheBar) {
    LayOut();
    const int h = tabs_.GetBarHeight();
    // The top row and the near-black bottom row frame the bar. x = 120 is tab 1's separator. The
    // selected tab's two gradient halves are darker than a normal tab's.
    EXPECT_EQ(display_->PixelAt(60, 0), RGB(57, 73, 47));
    EXPECT_EQ(display_->PixelAt(60, h - 1), RGB(1, 1, 1));
    EXPECT_EQ(display_->PixelAt(120, 5), RGB(78, 106, 58));      // separator of tab 1
    EXPECT_EQ(display_->PixelAt(10, 1), RGB(90, 133, 58));       // selected, upper half
    EXPECT_EQ(display_->PixelAt(130, 1), RGB(122, 178, 75));     // normal, upper half
    EXPECT_EQ(display_->PixelAt(130, h / 2), RGB(82, 131, 43));  // normal, lower half
    EXPECT_EQ(display_->PixelAt(10, h / 2), RGB(60, 99, 32));    // selected, lower half
    // Icons: 24 pixels centred in the tab, ScaleY(5) above the middle.
    EXPECT_EQ(display_->PixelAt(60, (h - 24) / 2 - 10 + 12), RGB(255, 0, 0));
    EXPECT_EQ(display_->PixelAt(300, (h - 24) / 2 - 10 + 12), RGB(0, 0, 255));
    // A quiet Select moves the selected colours to tab 2 and gives tab 0 the normal ones.
    tabs_.Select(ID_TAB_STORE, false);
    display_->PumpUntilIdle();
    EXPECT_EQ(display_->PixelAt(10, 1), RGB(122, 178, 75));
    EXPECT_EQ(display_->PixelAt(250, 1), RGB(90, 133, 58));
}

class SegmentTest : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        // The selector is created with zero height. After its images are loaded and it is laid
        // out, it is sized to its own bar height at y = 100.
        selector_.Create(parent_, RECT{0, 100, 480, 100}, L"", WS_CHILD | WS_VISIBLE);
        selector_.LoadImages();
        selector_.Layout(false);
        MoveWindow(selector_, 0, 100, 480, selector_.GetBarHeight(), FALSE);
        display_->PumpUntilIdle();
    }
    CSegmentSelector selector_;
};

TEST_F(SegmentTest, OnlyIndexesZeroToTwoSelect) {
    EXPECT_EQ(selector_.GetBarHeight(), 40 + 20);
    // -1 and 3 are outside 0 to 2 and leave index 0 selected. A quiet Select(2) changes the index
    // but sends nothing.
    selector_.Select(-1, true);
    selector_.Select(3, true);
    EXPECT_EQ(selector_.GetSelectedIndex(), 0);
    selector_.Select(2, false);
    EXPECT_EQ(selector_.GetSelectedIndex(), 2);
    display_->PumpUntilIdle();
    EXPECT_TRUE(ParentLog().empty());
}

TEST_F(SegmentTest, TapsOutsideTheSegmentsOnlyTakeTheFocus) {
    // Segments of 100 pixels from x = 90, 10 pixels below the bar's top.
    display_->Tap(50, 130);
    EXPECT_TRUE(ParentLog().empty());
    EXPECT_EQ(GetFocus(), selector_.hwnd());
    display_->Tap(200, 130);
    EXPECT_EQ(ParentLog(), (Log{{WM_SELECTION_CHANGED, 1}}));
    display_->Key(VK_RIGHT);
    display_->Key(VK_RIGHT);  // 2, then 0 after 2
    EXPECT_EQ(selector_.GetSelectedIndex(), 0);
    // After the two key presses, only one further report arrives, 300 ms later, and it names index
    // 0.
    display_->Advance(300);
    EXPECT_EQ(ParentLog().back(), (std::pair<UINT, WPARAM>{WM_SELECTION_CHANGED, 0}));
    EXPECT_EQ(ParentLog().size(), 2u);
}

TEST_F(SegmentTest, BarPixels) {
    const int top = 100, h = selector_.GetBarHeight();
    // The top row and the three bottom rows draw the bar's edges.
    EXPECT_EQ(display_->PixelAt(10, top), RGB(225, 223, 212));
    EXPECT_EQ(display_->PixelAt(10, top + h - 3), RGB(160, 157, 156));
    EXPECT_EQ(display_->PixelAt(10, top + h - 2), RGB(185, 185, 185));
    EXPECT_EQ(display_->PixelAt(10, top + h - 1), RGB(236, 236, 236));
    // x = 95 lies inside segment 0, which is dark while selected, and x = 195 inside segment 1,
    // which is light while not selected.
    EXPECT_EQ(display_->PixelAt(95, top + 12), RGB(40, 40, 40));      // segment 0 selected
    EXPECT_EQ(display_->PixelAt(195, top + 12), RGB(220, 220, 220));  // segment 1 normal
}

}  // namespace
}  // namespace controltest
