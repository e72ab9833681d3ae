/*
 * Tests the owner-drawn list view control through an owner that answers row height, painting and
 * activation notifications. SetUp registers the control, makes a 480 x 600 owner at screen y 100,
 * creates the list as its child filling it, inserts one column and turns on one-tap activation.
 * SetCount then sets the row count and widens the column to the client width, which depends on
 * whether the scroll bar shows. Each test reads the scroll position, item rects and selection back
 * through list messages, and drives input through the display's taps and keys and the fixture's
 * Down, Move, Up and Advance.
 */
#include "platform/shellui/list_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/shellui/gesture.h"
#include "shellui_fixture.h"

namespace shelluitest {
namespace {

constexpr int kRow = 140;  // the library's ScaleY(70) on the default screen
// The list's child id, checked later as idFrom in the activation notification header.
constexpr int kListId = 9000;

// A library-like owner: the list fills 480 x 600 at y 100 and the owner answers the row
// height, paints each row and keeps every activation.
class ListView : public ShellUiTest {
protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        ASSERT_TRUE(platform::RegisterListViewControl());
        owner_ = Make(nullptr, 0, 100, 480, 600);
        // Every row gets this height, so every rect and scroll figure in the tests is a multiple
        // of kRow.
        On(owner_, WM_MEASUREITEM, [](HWND, WPARAM, LPARAM lParam) -> LRESULT {
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kRow;
            return TRUE;
        });
        // Records each painted row in paint order. A row that is not selected is filled with a red
        // of itemID % 256, so a screen pixel shows which row painted there.
        On(owner_, WM_DRAWITEM, [this](HWND, WPARAM, LPARAM lParam) -> LRESULT {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            drawn_.push_back(static_cast<int>(dis->itemID));
            HBRUSH brush = CreateSolidBrush(
                (dis->itemState & ODS_SELECTED) ? RGB(0, 0, 200) : RGB(dis->itemID % 256, 128, 0));
            FillRect(dis->hDC, &dis->rcItem, brush);
            DeleteObject(brush);
            return TRUE;
        });
        // Only activations are kept. They are copied whole so the tests can check the item, header
        // and point after the call.
        On(owner_, WM_NOTIFY, [this](HWND, WPARAM, LPARAM lParam) -> LRESULT {
            const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            if (nm->hdr.code == LVN_ITEMACTIVATE) {
                activated_.push_back(*nm);
            }
            return 0;
        });
        // The list sits at the owner's client origin, so its client y equals the screen y minus
        // 100.
        list_ = CreateWindowEx(0, WC_LISTVIEW, L"", 0x5020540D, 0, 0, 480, 600, owner_,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kListId)),
                               nullptr, nullptr);
        ASSERT_NE(list_, nullptr);
        LVCOLUMN column{LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM,
                        LVCFMT_LEFT,
                        15,
                        const_cast<wchar_t*>(L""),
                        0,
                        0};
        EXPECT_EQ(SendMessage(list_, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column)), 0);
        SendMessage(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_ONECLICKACTIVATE);
    }
    void SetCount(int count) {
        // LVSICF_NOINVALIDATEALL holds back the repaint. The explicit InvalidateRect below
        // repaints once, after the column width is set.
        SendMessage(list_, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOINVALIDATEALL);
        RECT client;
        GetClientRect(list_, &client);
        // This runs after the count is set, because the count decides whether the scroll bar takes
        // width: 480 with no bar, 480 minus the bar's width with it.
        SendMessage(list_, LVM_SETCOLUMNWIDTH, 0, client.right);
        InvalidateRect(list_, nullptr, TRUE);
        Pump();
        // Cleared after the pump, so a test sees only the paints its own steps cause.
        drawn_.clear();
    }
    // The scroll position is in pixels, not rows. After scrolling by 100 it reads 100 while
    // LVM_GETTOPINDEX still reports row 0.
    int Top() const { return GetScrollPos(list_, SB_VERT); }
    RECT ItemRect(int row) const {
        // LVM_GETITEMRECT reads the wanted part, LVIR_BOUNDS, from the rect's left field on input.
        RECT r{LVIR_BOUNDS, 0, 0, 0};
        EXPECT_TRUE(SendMessage(list_, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                                reinterpret_cast<LPARAM>(&r)));
        return r;
    }
    int Selected() const {
        // Starting from -1 searches from the first row. The result is -1 when no row is selected.
        return static_cast<int>(
            SendMessage(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }

    HWND owner_ = nullptr;
    HWND list_ = nullptr;
    std::vector<int> drawn_;
    std::vector<NMITEMACTIVATE> activated_;
};

TEST_F(ListView, RowsHaveTheMeasuredHeightAndTheirRectsFollowTheScroll) {
    SetCount(2000);
    EXPECT_EQ(SendMessage(list_, LVM_GETITEMCOUNT, 0, 0), 2000);
    RECT client;
    GetClientRect(list_, &client);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(client.right, 480 - bar);  // the bar shows: the rows do not fit
    const RECT third = ItemRect(3);
    EXPECT_EQ(third.top, 3 * kRow);
    EXPECT_EQ(third.bottom, 4 * kRow);
    EXPECT_EQ(third.right, 480 - bar);  // the column's width
    SendMessage(list_, LVM_SCROLL, 0, 100);
    EXPECT_EQ(ItemRect(3).top, 3 * kRow - 100);
    EXPECT_EQ(SendMessage(list_, LVM_GETTOPINDEX, 0, 0), 0);
    RECT none{LVIR_BOUNDS, 0, 0, 0};
    // 2000 is one past the last row and -1 is before the first; both are rejected.
    EXPECT_FALSE(SendMessage(list_, LVM_GETITEMRECT, 2000, reinterpret_cast<LPARAM>(&none)));
    EXPECT_FALSE(SendMessage(list_, LVM_GETITEMRECT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(&none)));
}

TEST_F(ListView, OnlyTheRowsInViewArePainted) {
    SetCount(2000);
    InvalidateRect(list_, nullptr, TRUE);
    Pump();
    EXPECT_EQ(drawn_, (std::vector<int>{0, 1, 2, 3, 4}));  // 600 pixels: rows 0 to 4
    drawn_.clear();
    SendMessage(list_, LVM_SCROLL, 0, 100);  // rows 0 to 4 still show; 4 comes further in
    Pump();
    // Scrolling by 100 moves the view to content 100..700. Only the newly exposed strip is
    // repainted, and it lies inside row 4, which spans 560..700.
    EXPECT_EQ(drawn_, (std::vector<int>{4}));
    drawn_.clear();
    SendMessage(list_, LVM_ENSUREVISIBLE, 1999, FALSE);
    Pump();
    // Row 1999 comes in at the bottom: 2000 * 140 - 600 = 279400, which shows rows 1995 to 1999.
    EXPECT_EQ(drawn_, (std::vector<int>{1995, 1996, 1997, 1998, 1999}));
    // The picture is the rows': row 1999 ends at the list's bottom.
    EXPECT_EQ(display_->PixelAt(10, 100 + 599), RGB(1999 % 256, 128, 0));
}

TEST_F(ListView, ScrollingStopsAtBothEndsWithNoneOneOrManyRows) {
    struct Case {
        int rows;
        int wantLast;  // the largest scroll position
    };
    // wantLast is rows * kRow - 600 when that is positive. For example, 5 rows give 700 - 600 =
    // 100, and 4 rows (560 pixels) fit, so they give 0.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{4, 0}, Case{5, 100}, Case{2000, 279400}}) {
        SetCount(c.rows);
        SendMessage(list_, LVM_SCROLL, 0, -1000000);
        EXPECT_EQ(Top(), 0) << c.rows;
        SendMessage(list_, LVM_SCROLL, 0, 1000000);
        EXPECT_EQ(Top(), c.wantLast) << c.rows;
        SendMessage(list_, WM_VSCROLL, SB_PAGEDOWN, 0);
        EXPECT_EQ(Top(), c.wantLast) << c.rows;
        SendMessage(list_, WM_VSCROLL, SB_TOP, 0);
        EXPECT_EQ(Top(), 0) << c.rows;
        SendMessage(list_, WM_VSCROLL, SB_BOTTOM, 0);
        EXPECT_EQ(Top(), c.wantLast) << c.rows;
        RECT client;
        GetClientRect(list_, &client);
        EXPECT_EQ(client.right == 480, c.wantLast == 0) << c.rows;  // a bar only when needed
    }
    // Fewer rows than the position shows: it comes back to the largest one left.
    SetCount(2000);
    SendMessage(list_, LVM_SCROLL, 0, 5000);
    SetCount(6);
    // 6 rows are 840 pixels tall, so the position of 5000 is pulled back to 840 - 600 = 240.
    EXPECT_EQ(Top(), 6 * kRow - 600);
    SendMessage(list_, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(Top(), 0);
    EXPECT_EQ(SendMessage(list_, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListView, ATapSelectsAndActivatesTheRowWithItsPoint) {
    SetCount(20);
    SendMessage(list_, LVM_SCROLL, 0, 50);
    // Scrolled by 50, row 2 lies at list y 230..370. The tap lands at list y 310, which is content
    // y 360.
    display_->Tap(300, 100 + 2 * kRow + 30);  // row 2 scrolled 50 up: this is row 2
    ASSERT_EQ(activated_.size(), 1u);
    EXPECT_EQ(activated_[0].iItem, 2);
    EXPECT_EQ(activated_[0].hdr.idFrom, static_cast<UINT_PTR>(kListId));
    EXPECT_EQ(activated_[0].hdr.hwndFrom, list_);
    EXPECT_EQ(activated_[0].ptAction.x, 300);
    // ptAction is in list client coordinates, not content coordinates.
    EXPECT_EQ(activated_[0].ptAction.y, 2 * kRow + 30);
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(SendMessage(list_, LVM_GETITEMSTATE, 2, LVIS_SELECTED), LVIS_SELECTED);
    EXPECT_EQ(GetFocus(), list_);
    // Below the last row nothing is activated.
    SetCount(1);
    // List y 400 is below the only row, which spans 0..140.
    display_->Tap(300, 100 + 400);
    EXPECT_EQ(activated_.size(), 1u);
    // Without the one-tap style a tap only selects.
    SendMessage(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_ONECLICKACTIVATE, 0);
    display_->Tap(300, 100 + 10);
    EXPECT_EQ(activated_.size(), 1u);
    EXPECT_EQ(Selected(), 0);
}

TEST_F(ListView, TheLibrarysSelectionComesIntoViewAndKeysMoveIt) {
    SetCount(30);
    LVITEM item{};
    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
    EXPECT_TRUE(SendMessage(list_, LVM_SETITEMSTATE, 12, reinterpret_cast<LPARAM>(&item)));
    EXPECT_TRUE(SendMessage(list_, LVM_ENSUREVISIBLE, 12, FALSE));
    // 13 * 140 - 600 = 1220 puts row 12's bottom on the list's bottom edge.
    EXPECT_EQ(Top(), 13 * kRow - 600);  // fully in view at the bottom
    EXPECT_EQ(Selected(), 12);
    // With 30 rows, row 30 does not exist, so both calls fail.
    EXPECT_FALSE(SendMessage(list_, LVM_SETITEMSTATE, 30, reinterpret_cast<LPARAM>(&item)));
    EXPECT_FALSE(SendMessage(list_, LVM_ENSUREVISIBLE, 30, FALSE));
    SetFocus(list_);
    display_->Key(VK_DOWN);
    EXPECT_EQ(Selected(), 13);
    // Down moves to row 13 and scrolls only as far as needed: 14 * 140 - 600 = 1360.
    EXPECT_EQ(Top(), 14 * kRow - 600);
    display_->Key(VK_RETURN);
    ASSERT_EQ(activated_.size(), 1u);
    EXPECT_EQ(activated_[0].iItem, 13);
    // Fewer rows drop a selection beyond them.
    SetCount(10);
    EXPECT_EQ(Selected(), -1);
}

TEST_F(ListView, ADragScrollsWithoutActivatingAndAFlickCoastsToTheEnd) {
    SetCount(20);
    // The finger moves 300 pixels up in 10-pixel steps and rests before lifting. The position then
    // matches the finger exactly and no coast follows.
    Down(200, 600, 50);
    for (int y = 590; y >= 300; y -= 10) {
        Move(200, y, 50);
    }
    Advance(200);
    Up(200, 300);
    EXPECT_EQ(Top(), 300);
    EXPECT_TRUE(activated_.empty());
    EXPECT_EQ(Selected(), -1);
    Down(200, 650, 10);
    Up(200, 150);  // very fast
    Advance(3000);
    // The flick coasts to the largest position: 20 * 140 - 600 = 2200.
    EXPECT_EQ(Top(), 20 * kRow - 600);
    EXPECT_TRUE(activated_.empty());
}

TEST_F(ListView, WithoutGesturesTheBarStillScrollsButADragDoesNot) {
    platform::SetGestureSupport(false);
    owner_ = nullptr;
    // SetUp runs again with owner_ cleared, so this test uses a fresh owner and list made while
    // gestures are off.
    ListView::SetUp();  // a list made while gestures are off
    platform::SetGestureSupport(false);
    SetCount(50);
    // Without gestures, the 400-pixel drag does not scroll the list.
    display_->Drag(200, 600, 200, 200, 20);
    EXPECT_EQ(Top(), 0);
    // x 479 is on the scroll bar. A tap below the thumb pages down by the list's 600-pixel height.
    display_->Tap(479, 100 + 500);  // on the bar, below its thumb: a page down
    EXPECT_EQ(Top(), 600);
}

}  // namespace
}  // namespace shelluitest
