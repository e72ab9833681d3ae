#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace shelltest {
namespace {

using MenuBarTest = ShellTest;

TEST_F(MenuBarTest, ABarFromTheModuleStandsAtTheBottomWithItsKeysAndMenus) {
    HWND owner = MakeOwner();
    HWND bar = MakeBar(owner, 4009);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(SHFindMenuBar(owner), bar);
    RECT r;
    GetWindowRect(bar, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 480);
    EXPECT_EQ(r.bottom, 800);
    RECT client;
    GetClientRect(bar, &client);
    EXPECT_EQ(client.bottom, 52);  // 26 pixels at 96 dpi, on a 192-dpi screen
    EXPECT_EQ(GetActiveWindow(), owner) << "a bar never takes the activation";

    // The bar's menu holds one item a soft key; the right key's is the popup.
    HMENU menu = reinterpret_cast<HMENU>(SendMessage(bar, SHCMBM_GETMENU, 0, 0));
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    EXPECT_EQ(GetMenuItemID(menu, 0), 5005u);
    HMENU popup = GetSubMenu(menu, 1);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetMenuItemCount(popup), 4);
    EXPECT_NE(GetSubMenu(popup, 0), nullptr);
    EXPECT_EQ(GetMenuState(popup, 2, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);

    TBBUTTONINFO info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_BYINDEX | TBIF_LPARAM;
    EXPECT_EQ(SendMessage(bar, TB_GETBUTTONINFO, 1, reinterpret_cast<LPARAM>(&info)), 1);
    EXPECT_EQ(reinterpret_cast<HMENU>(info.lParam), popup);
    EXPECT_EQ(SendMessage(bar, TB_GETBUTTONINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.lParam, 0u);
    EXPECT_EQ(SendMessage(bar, TB_GETBUTTONINFO, 2, reinterpret_cast<LPARAM>(&info)), -1);

    // Bad requests make no bar.
    EXPECT_EQ(MakeBar(owner, 4444), nullptr);
    EXPECT_EQ(MakeBar(nullptr, 4009), nullptr);
    SHMENUBARINFO wrongSize{};
    wrongSize.cbSize = 36;
    wrongSize.hwndParent = owner;
    EXPECT_FALSE(SHCreateMenuBar(&wrongSize));

    // The bar goes with its owner, and its menus with it.
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_FALSE(IsMenu(popup));
}

TEST_F(MenuBarTest, CommandKeysReachTheOwnerByTapAndKeyUnlessGreyed) {
    HWND owner = MakeOwner();
    HWND bar = MakeBar(owner, 4012);
    Tap(SoftKey(0));
    display_->Key(VK_TSOFT1);
    EXPECT_EQ(Commands(owner), (std::vector<WPARAM>{5019, 5019}));

    const RECT leftKey{0, 748, 240, 800};
    EXPECT_GT(CountColour(leftKey, 0x00FFFFFF), 0) << "the key's text in white";
    TBBUTTONINFO info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_BYINDEX | TBIF_STATE;
    info.fsState = TBSTATE_INDETERMINATE;
    EXPECT_TRUE(SendMessage(bar, TB_SETBUTTONINFO, 0, reinterpret_cast<LPARAM>(&info)));
    display_->PumpUntilIdle();
    EXPECT_EQ(CountColour(leftKey, 0x00FFFFFF), 0) << "greyed";
    Log().clear();
    Tap(SoftKey(0));
    display_->Key(VK_TSOFT1);
    EXPECT_TRUE(Commands(owner).empty()) << "a greyed key is inert";

    info.fsState = TBSTATE_ENABLED;
    SendMessage(bar, TB_SETBUTTONINFO, 0, reinterpret_cast<LPARAM>(&info));
    Tap(SoftKey(0));
    EXPECT_EQ(Commands(owner), (std::vector<WPARAM>{5019}));
}

TEST_F(MenuBarTest, PopupsOpenByTapAndChooseByTapThroughNestedMenus) {
    HWND owner = MakeOwner();
    HWND bar = MakeBar(owner, 4009);
    Tap(SoftKey(1));
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_TRUE(platform::MenuBarHasOpenPopup(bar));
    const RECT menu = Popups()[0];
    EXPECT_EQ(menu.right, 480) << "the right key's menu is right-aligned";
    EXPECT_EQ(menu.bottom, 748) << "and stands on the bar";

    Tap(ItemCentre(menu, 0));  // "Go to" opens its sub-menu
    ASSERT_EQ(Popups().size(), 2u);
    EXPECT_TRUE(Commands(owner).empty());
    Tap(ItemCentre(Popups()[1], 1));  // "Bookmarks"
    EXPECT_EQ(Commands(owner), (std::vector<WPARAM>{5009}));
    EXPECT_TRUE(Popups().empty());
    EXPECT_FALSE(platform::MenuBarHasOpenPopup(bar));

    // A greyed item is inert; the menu stays open until a tap outside closes it.
    HMENU popup = GetSubMenu(reinterpret_cast<HMENU>(SendMessage(bar, SHCMBM_GETMENU, 0, 0)), 1);
    EXPECT_EQ(EnableMenuItem(popup, 5014, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(popup, 5008, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED) << "nested";
    EXPECT_EQ(EnableMenuItem(popup, 1234, MF_BYCOMMAND | MF_GRAYED), 0xFFFFFFFFu);
    Log().clear();
    Tap(SoftKey(1));
    Tap(ItemCentre(Popups()[0], 3, {2}));  // "Settings", greyed
    EXPECT_TRUE(Commands(owner).empty());
    ASSERT_EQ(Popups().size(), 1u);
    Tap(POINT{20, 200});
    EXPECT_TRUE(Popups().empty());
    EXPECT_TRUE(Commands(owner).empty()) << "the tap that closes a menu is the menu's";

    // Tapping the open key again closes its menu.
    Tap(SoftKey(1));
    Tap(SoftKey(1));
    EXPECT_TRUE(Popups().empty());
}

TEST_F(MenuBarTest, PopupsOpenAndChooseByKeys) {
    HWND owner = MakeOwner();
    MakeBar(owner, 4009);
    display_->Key(VK_TSOFT2);
    ASSERT_EQ(Popups().size(), 1u);
    // Down to "Go to", Right into it, Down to "Bookmarks", Up back to "Contents", Enter.
    display_->Key(VK_DOWN);
    display_->Key(VK_RIGHT);
    ASSERT_EQ(Popups().size(), 2u);
    display_->Key(VK_DOWN);
    display_->Key(VK_UP);
    display_->Key(VK_RETURN);
    EXPECT_EQ(Commands(owner), (std::vector<WPARAM>{5008}));
    EXPECT_TRUE(Popups().empty());

    // Up wraps to the last item and skips the separator; Escape closes one level at a time, and
    // the Escape that closes the menu is not Back for the owner.
    Log().clear();
    display_->Key(VK_TSOFT2);
    display_->Key(VK_DOWN);
    display_->Key(VK_RETURN);  // "Go to"
    ASSERT_EQ(Popups().size(), 2u);
    display_->Key(VK_ESCAPE);
    EXPECT_EQ(Popups().size(), 1u);
    display_->Key(VK_UP);
    display_->Key(VK_UP);
    display_->Key(VK_RETURN);  // "Add bookmark"
    EXPECT_EQ(Commands(owner), (std::vector<WPARAM>{5011}));
    display_->Key(VK_TSOFT2);
    display_->Key(VK_ESCAPE);
    EXPECT_TRUE(Popups().empty());
    for (const Heard& h : Log()) {
        EXPECT_NE(h.msg, static_cast<UINT>(WM_HOTKEY));
    }
}

TEST_F(MenuBarTest, BackReachesTheOwnerAsAHotKeyNamingTheBackKey) {
    HWND owner = MakeOwner();
    MakeBar(owner, 4003);
    Log().clear();
    display_->Key(VK_TBACK);
    ASSERT_EQ(Log().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Log()[i].msg, static_cast<UINT>(WM_HOTKEY));
        EXPECT_EQ(Log()[i].wParam, VK_TBACK);
        EXPECT_EQ(HIWORD(Log()[i].lParam), VK_TBACK);
    }
    EXPECT_EQ(LOWORD(Log()[0].lParam) & MOD_KEYUP, 0u) << "the press";
    EXPECT_EQ(LOWORD(Log()[1].lParam) & MOD_KEYUP, MOD_KEYUP) << "the release";

    // Without the override, Back is an ordinary key for the focus.
    DestroyWindow(owner);
    HWND plain = MakeOwner();
    Log().clear();
    SHMENUBARINFO info{};
    info.cbSize = sizeof(info);
    info.hwndParent = plain;
    info.dwFlags = SHCMBF_HMENU;
    info.nToolBarId = 4003;
    info.hInstRes = module_;
    ASSERT_TRUE(SHCreateMenuBar(&info));
    SetFocus(plain);
    display_->Key(VK_TBACK);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].msg, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(Log()[0].wParam, VK_TBACK);
}

TEST_F(MenuBarTest, TheTopBarWithAnEnabledOwnerTakesTheKeys) {
    HWND frame = MakeOwner();
    HWND frameBar = MakeBar(frame, 4012);
    HWND dialog = MakeOwner(frame);
    HWND dialogBar = MakeBar(dialog, 4003);
    EnableWindow(frame, FALSE);  // as a modal dialog leaves its owner

    display_->Key(VK_TSOFT1);
    display_->Key(VK_TBACK);
    Tap(SoftKey(0));
    EXPECT_EQ(Commands(dialog), (std::vector<WPARAM>{5005, 5005}));
    EXPECT_TRUE(Commands(frame).empty());
    std::size_t backs = 0;
    for (const Heard& h : Log()) {
        backs += h.msg == WM_HOTKEY && h.hwnd == dialog;
    }
    EXPECT_EQ(backs, 2u);

    // A bar raised over the dialog's still gives way while its owner is disabled.
    SetWindowPos(frameBar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Log().clear();
    display_->Key(VK_TSOFT1);
    Tap(SoftKey(0));
    EXPECT_EQ(Commands(dialog), (std::vector<WPARAM>{5005}));
    EXPECT_TRUE(Commands(frame).empty());

    // The dialog closes: the frame's bar is the one again.
    EnableWindow(frame, TRUE);
    DestroyWindow(dialog);
    EXPECT_FALSE(IsWindow(dialogBar));
    Log().clear();
    display_->Key(VK_TSOFT1);
    EXPECT_EQ(Commands(frame), (std::vector<WPARAM>{5019}));
}

TEST_F(MenuBarTest, KeysNoBarTakesGoOnToTheFocus) {
    HWND frame = MakeOwner();
    MakeBar(frame, 4012);
    HWND box = MakeOwner(frame);  // a message box over the frame
    EnableWindow(frame, FALSE);
    SetFocus(box);
    Log().clear();
    display_->Key(VK_TBACK);
    display_->Key(VK_TSOFT1);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].hwnd, box);
    EXPECT_EQ(Log()[0].msg, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(Log()[0].wParam, VK_TBACK);
    EXPECT_EQ(Log()[1].wParam, VK_TSOFT1);
    EXPECT_TRUE(Commands(frame).empty());
}

TEST_F(MenuBarTest, AnEmptyBarMeasuresTheBarAndTheSipButtonShowsWhenAskedFor) {
    HWND owner = MakeOwner();
    HWND empty = MakeBar(owner, 0, SHCMBF_EMPTYBAR | SHCMBF_HIDESIPBUTTON);
    ASSERT_NE(empty, nullptr);
    RECT client;
    GetClientRect(empty, &client);
    EXPECT_EQ(client.bottom, platform::MenuBarHeight());
    HMENU menu = reinterpret_cast<HMENU>(SendMessage(empty, SHCMBM_GETMENU, 0, 0));
    EXPECT_EQ(GetMenuItemCount(menu), 0);
    display_->Key(VK_TSOFT1);
    EXPECT_TRUE(Commands(owner).empty());
    DestroyWindow(empty);

    // The sign-in dialog's bar keeps the input-panel button between its keys.
    // The top-left corner of the small keyboard drawn in the middle.
    const POINT keyboard{240 - 18, 800 - 52 + (52 - 22) / 2};
    HWND withSip = MakeBar(owner, 4012, SHCMBF_HMENU);
    const COLORREF sip = display_->PixelAt(keyboard.x, keyboard.y);
    DestroyWindow(withSip);
    MakeBar(owner, 4012);
    EXPECT_NE(display_->PixelAt(keyboard.x, keyboard.y), sip);
}

class SmallMenuBarTest : public ShellTest {
protected:
    SmallMenuBarTest() : ShellTest(platform::SmallScreen()) {}
};

TEST_F(SmallMenuBarTest, OnTheSmallScreenTheBarAndItsMenuScale) {
    HWND owner = MakeOwner();
    HWND bar = MakeBar(owner, 4009);
    RECT r;
    GetWindowRect(bar, &r);
    EXPECT_EQ(r.top, 320 - 26);
    EXPECT_EQ(r.right, 240);
    Tap(SoftKey(1));
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0].bottom, 320 - 26);
    Tap(ItemCentre(Popups()[0], 1));
    EXPECT_EQ(Commands(owner), (std::vector<WPARAM>{5011}));
}

}  // namespace
}  // namespace shelltest
