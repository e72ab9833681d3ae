/*
 * Checks the owner-drawn, owner-data list control on a headless display. A recording painter notes
 * each row it is asked to draw, and whether that row was selected, and fills the row with a known
 * colour. The tests can then read which rows were painted and which pixels the list itself leaves.
 * The fixture creates an owner window that reflects notifications back to the list and places the
 * list in it at 480 by 600 with 100-pixel rows. SetRows sets the row count and pumps the display,
 * so painting has finished before each check.
 */
#include "shell/book_list_ctrl.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/display/headless_display.h"
#include "platform/shellui/list_view.h"
#include "platform/shellui/reflection.h"
#include "platform/shellui/shellui_input.h"
#include "platform/win/system.h"
#include "platform/win/win.h"
#include "platform/win/window_impl.h"

namespace {

constexpr int kRowHeight = 100;
constexpr COLORREF kRowColour = RGB(0, 90, 200);

class RecordingPainter : public IListItemPainter {
public:
    void DrawItem(HDC dc, const RECT& item, int index, bool selected) override {
        drawn.insert(index);
        if (selected) {
            selectedDrawn.insert(index);
        }
        // Leaves the row's last pixel line unfilled, so the pixel at the row's bottom shows the
        // list's separator rather than the painter's colour.
        RECT inner{item.left, item.top, item.right, item.bottom - 1};
        HBRUSH brush = CreateSolidBrush(kRowColour);
        FillRect(dc, &inner, brush);
        DeleteObject(brush);
    }
    std::set<int> drawn;
    std::set<int> selectedDrawn;
};

// The list's owner as the library view is: it hands what the list reports back to it.
class Owner : public platform::WindowImpl {
protected:
    LPCWSTR WindowClassName() const override { return L"TQListOwnerTest"; }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        return ReflectNotifications(hwnd, msg, wParam, lParam, &result);
    }
};

class BookListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::InitShellInput();
        // The owner sits at screen y 100, so row i starts at 100 + 100·i on screen, which the
        // pixel checks rely on.
        owner_.Create(nullptr, RECT{0, 100, 480, 700}, L"", WS_POPUP | WS_VISIBLE);
        list_.Create(owner_, 9000,
                     WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_OWNERDATA |
                         LVS_NOCOLUMNHEADER,
                     &painter_, kRowHeight);
        MoveWindow(list_, 0, 0, 480, 600, TRUE);
    }

    void SetRows(int rows) {
        SendMessage(list_, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
        display_.PumpUntilIdle();
    }

    platform::HeadlessDisplay display_;
    RecordingPainter painter_;
    Owner owner_;
    CBookListCtrl list_;
};

TEST_F(BookListCtrlTest, RowsTakeTheOwnersHeightAndOnlyVisibleRowsArePainted) {
    SetRows(2000);
    RECT second{};
    second.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessage(list_, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)));
    EXPECT_EQ(second.top, kRowHeight);
    // 600 pixels hold exactly six 100-pixel rows, 0 to 5.
    EXPECT_EQ(painter_.drawn, (std::set<int>{0, 1, 2, 3, 4, 5}));

    painter_.drawn.clear();
    // LVM_SCROLL takes the vertical amount in lParam; 16 pixels bring the top of row 6 into view.
    SendMessage(list_, LVM_SCROLL, 0, 16);
    display_.PumpUntilIdle();
    // Only the row that came into view is painted; the rest moved.
    EXPECT_EQ(painter_.drawn, (std::set<int>{6}));
}

TEST_F(BookListCtrlTest, RowsCarryTheirSeparatorAndTheAreaBelowThemIsErased) {
    SetRows(2);
    EXPECT_EQ(display_.PixelAt(240, 100 + kRowHeight / 2), kRowColour);
    EXPECT_EQ(display_.PixelAt(240, 100 + kRowHeight - 1), kListSeparatorColour);
    // Row 3's top, at 100 + 300 on screen, lies below both rows and must show the window colour.
    EXPECT_EQ(display_.PixelAt(240, 100 + 3 * kRowHeight), GetSysColor(COLOR_WINDOW));
}

TEST_F(BookListCtrlTest, TheSelectedRowIsPaintedAsSelected) {
    SetRows(3);
    LVITEMW item{};
    item.stateMask = item.state = LVIS_SELECTED;
    SendMessage(list_, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&item));
    display_.PumpUntilIdle();
    EXPECT_EQ(painter_.selectedDrawn, (std::set<int>{2}));
}

}  // namespace
