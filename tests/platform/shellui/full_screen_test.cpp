/*
 * Runs the same shell tests on two screen configurations, each with its expected work area and
 * menu bar height. Each test builds the shell with its case's config and checks the work area, the
 * status band across the top of the screen, full-screen mode, rotation, and how SHInitDialog sizes
 * dialogs. In every case the bar's height equals the height of the status band above the work
 * area.
 */
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace shelltest {
namespace {

struct ScreenCase {
    platform::ScreenConfig config;
    RECT work;  // the screen below the status band
    int bar;
};

class FullScreenTest : public ShellTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
    // GetParam is read in the constructor, so the shell starts up with that case's screen.
    FullScreenTest() : ShellTest(GetParam().config) {}
};

// RECT has no equality operator, so the tests compare its four fields directly.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_P(FullScreenTest, TheWorkAreaIsTheScreenBelowTheStatusBand) {
    RECT work{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_TRUE(SameRect(work, GetParam().work));
    wchar_t platformType[256] = {};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof(platformType), platformType, 0));
    EXPECT_STREQ(platformType, L"PocketPC");
    wchar_t tooSmall[4];
    // The platform type string and its terminator do not fit in four wide characters, so the call
    // fails rather than cutting the string.
    EXPECT_FALSE(SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof(tooSmall), tooSmall, 0));
    EXPECT_EQ(platform::MenuBarHeight(), GetParam().bar);

    // The band appears with the shell's first bar and covers the top of the screen.
    HWND owner = MakeOwner();
    MakeBar(owner, 4003);
    HWND band = platform::StatusBandWindow();
    ASSERT_NE(band, nullptr);
    RECT r;
    GetWindowRect(band, &r);
    // The band spans the full width of the screen, from the top down to the top of the work area.
    EXPECT_TRUE(SameRect(r, RECT{0, 0, work.right, work.top}));
    // A pixel in the middle of the band is not white, which shows the band is drawn there.
    EXPECT_NE(display_->PixelAt(work.right / 2, work.top / 2), 0x00FFFFFFu);
}

TEST_P(FullScreenTest, FullScreenHidesTheBandUntilShownOrItsWindowIsGone) {
    HWND frame = MakeOwner();
    HWND other = MakeOwner();
    ASSERT_TRUE(SHFullScreen(frame, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON));
    EXPECT_FALSE(platform::StatusBandVisible());
    // The frame fills the screen as the program moves it there.
    MoveWindow(frame, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), TRUE);
    display_->PumpUntilIdle();
    // With the band hidden, the frame's own white shows at the top of the screen.
    EXPECT_EQ(display_->PixelAt(4, 2), 0x00FFFFFFu) << "the frame's white where the band was";

    ASSERT_TRUE(SHFullScreen(frame, SHFS_SHOWTASKBAR | SHFS_SHOWSTARTICON));
    EXPECT_TRUE(platform::StatusBandVisible());
    SHFullScreen(frame, SHFS_HIDETASKBAR);
    // The band stays hidden because the frame's request to hide it still stands.
    SHFullScreen(other, SHFS_SHOWTASKBAR);  // another window's wish leaves the frame's
    EXPECT_FALSE(platform::StatusBandVisible());
    DestroyWindow(frame);
    // Destroying the frame alone does not bring the band back; it returns the next time the shell
    // runs.
    MakeBar(other, 4003);  // the next shell call finds the full-screen window gone
    EXPECT_TRUE(platform::StatusBandVisible());
    EXPECT_FALSE(SHFullScreen(frame, SHFS_HIDETASKBAR));
}

TEST_P(FullScreenTest, RotationSwapsTheScreenAndTellsTheTopLevelWindows) {
    const platform::ScreenConfig before = platform::GetScreenConfig();
    HWND frame = MakeOwner();
    HWND bar = MakeBar(frame, 4009);
    // The log is cleared so that it holds only the messages caused by the rotation.
    Log().clear();
    display_->Rotate();  // as the phone's sensor turns it
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), before.height);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), before.width);
    RECT work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.right, before.height);
    EXPECT_EQ(work.bottom, before.width);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].msg, static_cast<UINT>(WM_SETTINGCHANGE));
    EXPECT_EQ(Log()[0].wParam, SETTINGCHANGE_RESET);
    RECT r;
    GetWindowRect(bar, &r);
    // The bar is moved to the bottom of the turned screen. With 480x800, for example, the new
    // height is 480 and the bar spans {0, 428, 800, 480}.
    EXPECT_TRUE(SameRect(r, RECT{0, before.width - GetParam().bar, before.height, before.width}));
    GetWindowRect(platform::StatusBandWindow(), &r);
    EXPECT_EQ(r.right, before.height);

    // A menu follows the new bar; turning back restores the portrait screen.
    Tap(SoftKey(1));
    ASSERT_EQ(Popups().size(), 1u);
    // The menu opens directly above the bar's new top edge.
    EXPECT_EQ(Popups()[0].bottom, before.width - GetParam().bar);
    platform::RotateScreen();
    EXPECT_TRUE(Popups().empty()) << "a turn closes an open menu";
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), before.width);
}

TEST_P(FullScreenTest, DialogsAreSizedToTheWorkAreaAndTheSipWishIsKept) {
    HWND dialog = MakeOwner();
    SHINITDLGINFO info{SHIDIM_FLAGS, dialog, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLG | SHIDIF_SIPDOWN};
    ASSERT_TRUE(SHInitDialog(&info));
    const RECT work = GetParam().work;
    RECT r;
    GetWindowRect(dialog, &r);
    // SHIDIF_SIZEDLG fills the work area but leaves room for the bar at the bottom, so on 480x800
    // the dialog is {0, 52, 480, 748}.
    EXPECT_TRUE(SameRect(r, RECT{work.left, work.top, work.right, work.bottom - GetParam().bar}));
    EXPECT_EQ(platform::LastSipPreference(), SIP_DOWN);
    info.dwFlags = SHIDIF_SIZEDLGFULLSCREEN;
    SHInitDialog(&info);
    GetWindowRect(dialog, &r);
    // SHIDIF_SIZEDLGFULLSCREEN gives the dialog the whole work area, including the bar's strip.
    EXPECT_TRUE(SameRect(r, work));
    info.dwMask = 0;
    // With an empty mask the call is refused.
    EXPECT_FALSE(SHInitDialog(&info));

    // Only the most recent SIP request is kept.
    EXPECT_TRUE(SHSipPreference(dialog, SIP_UP));
    EXPECT_EQ(platform::LastSipPreference(), SIP_UP);
    EXPECT_TRUE(SHSipPreference(dialog, SIP_FORCEDOWN));
    EXPECT_EQ(platform::LastSipPreference(), SIP_FORCEDOWN);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FullScreenTest,
    ::testing::Values(ScreenCase{platform::DefaultScreen(), {0, 52, 480, 800}, 52},
                      ScreenCase{platform::SmallScreen(), {0, 26, 240, 320}, 26}));

}  // namespace
}  // namespace shelltest
