/*
 * Tests CMenuBar against the shell fixture, whose Log records the messages windows receive as
 * Heard entries. SetUp points g_hLanguageModule at the fixture's module and empties
 * g_menuOwnerStack, and TearDown undoes both, so no test sees another test's globals. The tests
 * cover the hot keys a bar registers for its owner and the owner stack kept by bars with
 * SetUsesOwnerStack(true). They also cover the z-order of a bar under an open dialog and the
 * enabling of soft keys.
 */
#include "controls/menu_bar.h"

#include <gtest/gtest.h>

#include "controls/globals.h"
#include "tests/platform/shellui/shell_fixture.h"

namespace {

using shelltest::Heard;
using shelltest::Log;

class CMenuBarTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        g_hLanguageModule = module_;
        g_menuOwnerStack.clear();
    }
    void TearDown() override {
        g_hLanguageModule = nullptr;
        g_menuOwnerStack.clear();
        ShellTest::TearDown();
    }
    // Keeps only the WM_HOTKEY messages sent to owner, in the order they arrived.
    static std::vector<Heard> HotKeys(HWND owner) {
        std::vector<Heard> out;
        for (const Heard& h : Log()) {
            if (h.hwnd == owner && h.msg == WM_HOTKEY) {
                out.push_back(h);
            }
        }
        return out;
    }
};

// Two key presses give four hot-key messages: F6 down and up, then the back key down and up. Each
// release carries MOD_KEYUP in the low word.
TEST_F(CMenuBarTest, TheVolumeUpKeyIsNeverTakenForBack) {
    HWND owner = MakeOwner();
    CMenuBar bar;
    ASSERT_TRUE(bar.Create(owner, 4003, SHCMBF_HIDESIPBUTTON));
    Log().clear();
    display_->Key(VK_F6);
    display_->Key(VK_TBACK);
    const auto keys = HotKeys(owner);
    // Each key pressed and released; only the key in the high word tells them apart.
    ASSERT_EQ(keys.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(HIWORD(keys[i].lParam), i < 2 ? VK_F6 : VK_TBACK);
        EXPECT_EQ(LOWORD(keys[i].lParam) & MOD_KEYUP, i % 2 ? MOD_KEYUP : 0u);
    }
    // The F6 release arrives under the kVolumeUpHotKey id.
    EXPECT_EQ(keys[1].wParam, static_cast<WPARAM>(kVolumeUpHotKey));
}

TEST_F(CMenuBarTest, AFailedBarLeavesNoOwnerOnTheStackAndNoHotKey) {
    HWND dialog = MakeOwner();
    CMenuBar bar;
    bar.SetUsesOwnerStack(true);
    // Resource 4444 makes Create fail. The failed bar keeps no bar window and no menu, pushes
    // nothing onto the owner stack and registers no F6 hot key for the dialog.
    EXPECT_FALSE(bar.Create(dialog, 4444, SHCMBF_HIDESIPBUTTON));
    EXPECT_EQ(bar.GetBar(), nullptr);
    EXPECT_EQ(bar.GetMenu(), nullptr);
    EXPECT_TRUE(g_menuOwnerStack.empty());
    Log().clear();
    display_->Key(VK_F6);
    EXPECT_TRUE(HotKeys(dialog).empty());
    // Destroy on a bar that never got created still leaves the stack empty.
    bar.Destroy();
    EXPECT_TRUE(g_menuOwnerStack.empty());
}

// Both dialogs are owned by frame, and each bar pushes its own owner.
TEST_F(CMenuBarTest, EachDialogBarRemovesItsOwnEntryWhicheverClosesFirst) {
    HWND frame = MakeOwner();
    HWND outer = MakeOwner(frame);
    HWND inner = MakeOwner(frame);
    CMenuBar outerBar, innerBar;
    outerBar.SetUsesOwnerStack(true);
    innerBar.SetUsesOwnerStack(true);
    ASSERT_TRUE(outerBar.Create(outer, 4003, SHCMBF_HIDESIPBUTTON));
    ASSERT_TRUE(innerBar.Create(inner, 4003, SHCMBF_HIDESIPBUTTON));
    // Creating again leaves one bar and one entry.
    ASSERT_TRUE(innerBar.Create(inner, 4003, SHCMBF_HIDESIPBUTTON));
    EXPECT_EQ(g_menuOwnerStack, (std::vector<HWND>{outer, inner}));
    // Destroying the outer bar first removes only its own entry, even though it is not on top.
    outerBar.Destroy();
    EXPECT_EQ(g_menuOwnerStack, (std::vector<HWND>{inner}));
    innerBar.Destroy();
    EXPECT_TRUE(g_menuOwnerStack.empty());
    // Once both bars are gone, no window of class menu_worker may remain.
    int bars = 0;
    for (const auto& info : platform::SnapshotWindowTree()) {
        bars += info.className == L"menu_worker";
    }
    EXPECT_EQ(bars, 0);
}

// measure is a second, empty bar on the same owner. Its client height equals
// platform::MenuBarHeight(). Destroying it must leave the owner's F6 hot key registered, so one
// press still gives a down and an up message.
TEST_F(CMenuBarTest, AnEmptyBarDoesNotUnregisterTheOwnersHotKey) {
    HWND owner = MakeOwner();
    CMenuBar bar, measure;
    ASSERT_TRUE(bar.Create(owner, 4012, SHCMBF_HIDESIPBUTTON));
    ASSERT_TRUE(measure.CreateEmpty(owner));
    RECT client;
    GetClientRect(measure.GetBar(), &client);
    EXPECT_EQ(client.bottom, platform::MenuBarHeight());
    measure.Destroy();
    Log().clear();
    display_->Key(VK_F6);
    EXPECT_EQ(HotKeys(owner).size(), 2u);
}

TEST_F(CMenuBarTest, AViewBarMadeUnderAnOpenDialogHasTheDialogRightBehindIt) {
    HWND frame = MakeOwner();
    HWND dialog = MakeOwner(frame);
    CMenuBar dialogBar, viewBar;
    dialogBar.SetUsesOwnerStack(true);
    ASSERT_TRUE(dialogBar.Create(dialog, 4003, SHCMBF_HIDESIPBUTTON));
    ASSERT_TRUE(viewBar.Create(frame, 4012, SHCMBF_HIDESIPBUTTON));
    // The view bar is placed directly above the open dialog, so the next window below the bar is
    // the dialog.
    EXPECT_EQ(GetWindow(viewBar.GetBar(), GW_HWNDNEXT), dialog);
}

TEST_F(CMenuBarTest, SoftKeysAreGreyedAndRestoredAndTheirMenusFound) {
    HWND owner = MakeOwner();
    CMenuBar bar;
    ASSERT_TRUE(bar.Create(owner, 4012, SHCMBF_HIDESIPBUTTON));
    // For menu 4012, soft key 0 has no popup. Soft key 1 has a popup whose item 1 is 5001, and
    // that popup is submenu 1 of the bar's menu.
    EXPECT_EQ(bar.GetPopupMenu(0), nullptr);
    HMENU show = bar.GetPopupMenu(1);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(GetMenuItemID(show, 1), 5001u);
    EXPECT_EQ(GetSubMenu(bar.GetMenu(), 1), show);

    bar.DisableButton(0);
    // While button 0 is disabled, VK_TSOFT1 sends nothing. Once it is enabled again, the same key
    // sends command 5019 to the owner.
    display_->Key(VK_TSOFT1);
    EXPECT_TRUE(Commands(owner).empty());
    bar.EnableButton(0);
    display_->Key(VK_TSOFT1);
    EXPECT_EQ(Commands(owner), (std::vector<WPARAM>{5019}));
}

}  // namespace
