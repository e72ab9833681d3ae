/*
 * Drives the main frame through the ShellJourney fixture. Each test starts the program on a
 * headless display, posts frame messages, pumps until idle, then checks the view, the back stack,
 * the busy status, the busy overlay and the message boxes shown. The busy status is read
 * synchronously with WM_QUERY_BUSY, while every other message goes through Post, so each check
 * sees the frame after it has handled the message. Tests that need a registered device or failing
 * services set these up before StartProgram, because the start-up sign-in and sync begin as the
 * program starts.
 */
#include <gtest/gtest.h>

#include "controls/res_string.h"
#include "platform/base/files.h"
#include "platform/shellui/full_screen.h"
#include "platform/win/win.h"
#include "server/server_messages.h"
#include "server/tq_server.h"
#include "shell/main_frame.h"
#include "shell/program.h"
#include "shell/resource_ids.h"
#include "shell/view_base.h"
#include "tests/server/standin_services.h"
#include "tests/shell/shell_journey.h"

namespace shelltest {
namespace {

class MainFrame : public ShellJourney {
protected:
    // Brings the program past its splash to the library; the later posts in each test assume the
    // library is the starting view.
    void Start() {
        StartProgram();
        PassSplash();
        ASSERT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
    }
    // Posts rather than sends, then pumps until idle, so the message and any messages it leads to
    // are all handled before the next check.
    void Post(UINT msg, WPARAM wParam, LPARAM lParam = 0) {
        PostMessage(Frame(), msg, wParam, lParam);
        display().PumpUntilIdle();
    }
    std::wstring Text(UINT id) { return std::wstring(CResString(id)); }
    // The overlay window may not exist yet, so its handle is tested before IsWindowVisible is
    // asked about it.
    bool OverlayShows() {
        return Frame().BusyOverlay().m_hWnd && IsWindowVisible(Frame().BusyOverlay());
    }
};

TEST_F(MainFrame, SplashLastsItsTimeThenTheLibraryShows) {
    StartProgram();
    EXPECT_TRUE(Frame().IsSplashShowing());
    EXPECT_TRUE(Frame().IsFullScreen());
    // One millisecond short of kSplashMs the splash still shows, and the last millisecond ends it,
    // which pins the splash to exactly kSplashMs.
    display().Advance(CMainFrame::kSplashMs - 1);
    EXPECT_TRUE(Frame().IsSplashShowing());
    display().Advance(1);
    EXPECT_FALSE(Frame().IsSplashShowing());
    EXPECT_FALSE(Frame().IsFullScreen());
    EXPECT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
    EXPECT_TRUE(IsWindowVisible(Frame().TabBar()));
}

TEST_F(MainFrame, AnyParameterShortensTheSplash) {
    // Any command-line parameter, here the one a restart passes, makes kQuickSplashMs enough to
    // reach the library.
    StartProgram(L"Restart");
    display().Advance(CMainFrame::kQuickSplashMs);
    EXPECT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
}

TEST_F(MainFrame, BackStackReturnsThroughPushedViews) {
    Start();
    Post(WM_PUSH_VIEW, VIEW_BOOK_DETAILS);
    Post(WM_PUSH_VIEW, VIEW_SYNOPSIS);
    EXPECT_EQ(Frame().GetViewId(), VIEW_SYNOPSIS);
    Post(WM_BACK, 0);
    EXPECT_EQ(Frame().GetViewId(), VIEW_BOOK_DETAILS);
    Post(WM_BACK, 0);
    EXPECT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
    EXPECT_TRUE(Frame().GetBackStack().empty());
    // A back with an empty stack keeps the library rather than leaving no view.
    Post(WM_BACK, 0);
    EXPECT_EQ(Frame().GetViewId(), VIEW_LIBRARY);

    // Switching to the current view keeps the view but clears the stack.
    Post(WM_PUSH_VIEW, VIEW_SETTINGS);
    // The pointer is kept to show that the later switch reuses this same view object instead of
    // making a new one.
    CViewBase* settings = Frame().GetView();
    Post(WM_SWITCH_VIEW, VIEW_SETTINGS);
    EXPECT_EQ(Frame().GetView(), settings);
    EXPECT_TRUE(Frame().GetBackStack().empty());

    // An id outside the seven leaves no view until the next valid switch.
    Post(WM_SWITCH_VIEW, 42);
    EXPECT_EQ(Frame().GetView(), nullptr);
    Post(WM_SWITCH_VIEW, VIEW_WEB);
    EXPECT_EQ(Frame().GetViewId(), VIEW_WEB);
}

TEST_F(MainFrame, OverlayShowsOnlyOverTheLibrary) {
    Start();
    Post(WM_SWITCH_VIEW, VIEW_SETTINGS);
    // The status is kept while another view shows: the query still answers syncing, and the
    // overlay appears once the library is switched back.
    Post(WM_SHOW_STATUS, BUSY_SYNCING);
    EXPECT_FALSE(OverlayShows());
    EXPECT_EQ(SendMessage(Frame(), WM_QUERY_BUSY, 0, 0), BUSY_SYNCING);
    Post(WM_SWITCH_VIEW, VIEW_LIBRARY);
    ASSERT_TRUE(OverlayShows());
    EXPECT_EQ(Frame().BusyOverlay().GetText(), Text(IDS_STATUS_SYNCING));
}

TEST_F(MainFrame, EveryEndOfASyncClearsTheSignIn) {
    Start();
    // A sign-in whose synchronisation ends without progress (busy lock, no device).
    for (LPARAM result : {RC_SYNC_BUSY, RC_NOT_REGISTERED, RC_OK}) {
        Post(WM_SHOW_STATUS, BUSY_SIGNING_IN);
        ASSERT_EQ(SendMessage(Frame(), WM_QUERY_BUSY, 0, 0), BUSY_SIGNING_IN);
        // A wParam of 2 ends the sync; every result, success or not, must drop the sign-in status.
        Post(WM_SYNC_STATUS, 2, result);
        EXPECT_EQ(SendMessage(Frame(), WM_QUERY_BUSY, 0, 0), BUSY_NONE) << result;
        EXPECT_FALSE(OverlayShows());
    }
    // None of these ends shows a message box.
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(MainFrame, ASyncAndADownloadEachEndOnTheirOwn) {
    Start();
    TQServer* server = TQServer::GetInstance();
    const int record = server->AddDownloadRecord("9780000000001");
    Post(WM_SYNC_STATUS, 1);
    Post(WM_DOWNLOAD_STATUS, 1, record);
    EXPECT_EQ(SendMessage(Frame(), WM_QUERY_BUSY, 0, 0), BUSY_DOWNLOADING);
    // Ending the sync leaves the download's status standing.
    Post(WM_SYNC_STATUS, 2, RC_OK);
    EXPECT_EQ(SendMessage(Frame(), WM_QUERY_BUSY, 0, 0), BUSY_DOWNLOADING);
    // The book is in no library: the download still ends and its record is taken.
    Post(WM_DOWNLOAD_STATUS, DownloadStatusParam(0, RC_OK), record);
    EXPECT_EQ(SendMessage(Frame(), WM_QUERY_BUSY, 0, 0), BUSY_NONE);
    std::string ean;
    // GetDownloadEan failing shows that the download record was removed.
    EXPECT_FALSE(server->GetDownloadEan(record, ean));
}

TEST_F(MainFrame, AFailedSyncIsToldAsSuch) {
    Start();
    struct Case {
        WPARAM wParam;
        LPARAM result;
        UINT text;
    };
    // An end without progress (-1) carries the result of the synchronisation's own sign-in.
    const WPARAM noProgress = static_cast<WPARAM>(-1);
    const Case cases[] = {
        {REQUEST_GAVE_UP, 0, IDS_NO_CONNECTION},
        {noProgress, RC_NOT_REGISTERED, IDS_STARTUP_SIGNIN_FAILED},
        {noProgress, RC_NETWORK_ERROR, IDS_NO_CONNECTION},
        {noProgress, RC_AUTH_FAILED, IDS_SYNC_SIGN_IN_REFUSED},
        {noProgress, RC_HTTP_SERVER_ERROR, IDS_SYNC_SERVICE_FAILED},
        {2, RC_NETWORK_ERROR, IDS_NO_CONNECTION},
        {2, RC_AUTH_FAILED, IDS_SYNC_SIGN_IN_REFUSED},
        {2, RC_HTTP_CLIENT_ERROR, IDS_SYNC_SERVICE_FAILED},
        {2, RC_HTTP_SERVER_ERROR, IDS_SYNC_SERVICE_FAILED},
        {2, RC_DB_ERROR, IDS_SYNC_FAILED},
        {2, RC_NO_SPACE, IDS_NO_SPACE_LEFT},
    };
    // Each case must add exactly one box, whose text is the one mapped from its wParam and result.
    for (const Case& c : cases) {
        const size_t before = Boxes().size();
        Post(WM_SYNC_STATUS, c.wParam, c.result);
        ASSERT_EQ(Boxes().size(), before + 1) << c.result;
        EXPECT_EQ(Boxes().back().text, Text(c.text)) << c.result;
        // A non-empty text keeps the equality above from passing on two missing strings.
        EXPECT_FALSE(Text(c.text).empty());
    }
    // No connection, a refused sign-in and a failing service each say their own.
    EXPECT_NE(Text(IDS_NO_CONNECTION), Text(IDS_SYNC_SIGN_IN_REFUSED));
    EXPECT_NE(Text(IDS_NO_CONNECTION), Text(IDS_SYNC_SERVICE_FAILED));
    EXPECT_NE(Text(IDS_SYNC_SIGN_IN_REFUSED), Text(IDS_SYNC_SERVICE_FAILED));
}

TEST_F(MainFrame, TheStoreTabOpensTheStoreAndKeepsTheView) {
    Start();
    // The store tab opens one external target, and the selection goes back to the first tab while
    // the library view stays.
    Post(WM_SELECTION_CHANGED, ID_TAB_STORE);
    EXPECT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
    EXPECT_EQ(Frame().TabBar().GetSelectedIndex(), 0);
    ASSERT_EQ(Opened().size(), 1u);
}

TEST_F(MainFrame, ANewerVersionIsToldAndEndsTheProgram) {
    Start();
    // Neither 0 nor REQUEST_GAVE_UP quits or shows a box; only 1 leads to the update message and
    // the quit.
    Post(WM_UPDATE_CHECK_RESULT, 0);
    Post(WM_UPDATE_CHECK_RESULT, REQUEST_GAVE_UP);
    EXPECT_FALSE(display().QuitReceived());
    Post(WM_UPDATE_CHECK_RESULT, 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, Text(IDS_UPDATE_REQUIRED));
    EXPECT_TRUE(display().QuitReceived());
}

TEST_F(MainFrame, RestartEndsTheLoopAndRunsTheProgramAgain) {
    Start();
    Post(WM_RESTART, 0);
    EXPECT_TRUE(display().QuitReceived());
    // The restart command ends with the "Restart" parameter, which is what shortens the splash on
    // the next run.
    EXPECT_TRUE(ShutDownProgram());
    const std::vector<std::string> command = RestartCommand();
    ASSERT_FALSE(command.empty());
    EXPECT_EQ(command.back(), "Restart");
}

TEST_F(MainFrame, ARotationResizesTheFrame) {
    Start();
    RECT before;
    GetWindowRect(Frame(), &before);
    // After one rotation the frame spans the screen width and is wider than tall; the second
    // rotation restores the screen for later tests.
    platform::RotateScreen();
    display().PumpUntilIdle();
    RECT after;
    GetWindowRect(Frame(), &after);
    EXPECT_EQ(after.right - after.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_GT(after.right - after.left, after.bottom - after.top);
    platform::RotateScreen();
    display().PumpUntilIdle();
}

TEST_F(MainFrame, ARegisteredDeviceSignsInAndSynchronisesAtStart) {
    RegisterDeviceInAnEarlierRun();
    // The services answer slowly enough for each state to be seen between two pumps.
    ASSERT_TRUE(tqtest::SharedStandin().Command("fault /services/service.aspx delay=0.5 times=1"));
    ASSERT_TRUE(tqtest::SharedStandin().Command("fault /sync/001/Default.aspx delay=0.5"));
    StartProgram();
    auto status = [&] { return SendMessage(Frame(), WM_QUERY_BUSY, 0, 0); };
    // The sign-in begins while the splash still shows, so the status is awaited before PassSplash.
    ASSERT_TRUE(PumpUntil([&] { return status() == BUSY_SIGNING_IN; }));
    PassSplash();
    EXPECT_TRUE(OverlayShows());
    EXPECT_EQ(Frame().BusyOverlay().GetText(), Text(IDS_STATUS_SIGNING_IN));
    ASSERT_TRUE(PumpUntil([&] { return status() == BUSY_SYNCING; }));
    EXPECT_EQ(Frame().BusyOverlay().GetText(), Text(IDS_STATUS_SYNCING));
    ASSERT_TRUE(PumpUntil([&] { return status() == BUSY_NONE; }));
    EXPECT_FALSE(OverlayShows());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(MainFrame, AFailedStartUpSignInIsToldAndEndsTheStatus) {
    RegisterDeviceInAnEarlierRun();
    // A 500 answer from the service makes the start-up sign-in fail.
    ASSERT_TRUE(tqtest::SharedStandin().Command("fault /services/service.aspx status=500"));
    StartProgram();
    PassSplash();
    ASSERT_TRUE(PumpUntil([&] { return !Boxes().empty(); }));
    EXPECT_EQ(Boxes()[0].text, Text(IDS_STARTUP_SIGNIN_FAILED));
    ASSERT_TRUE(PumpUntil([&] { return SendMessage(Frame(), WM_QUERY_BUSY, 0, 0) == BUSY_NONE; }));
    EXPECT_FALSE(OverlayShows());
}

TEST_F(MainFrame, ADamagedLibraryIsToldAndLeftAsItIs) {
    // 64 KiB of 'x' is no database, so opening the library fails.
    const std::string damaged(64 * 1024, 'x');
    ASSERT_TRUE(platform::WriteFileAtomically(home_.file("TQ.db3"), damaged));
    StartProgram();
    PassSplash();
    ASSERT_TRUE(PumpUntil([&] { return !Boxes().empty(); }));
    EXPECT_EQ(Boxes()[0].text, Text(IDS_LIBRARY_DAMAGED));
    EXPECT_EQ(Frame().GetViewId(), VIEW_LIBRARY);
    ShutDownProgram();
    std::string after;
    ASSERT_TRUE(platform::ReadWholeFile(home_.file("TQ.db3"), after));
    // The file is byte for byte unchanged after shutdown, so the program neither replaced nor
    // rewrote it.
    EXPECT_EQ(after, damaged);
}

}  // namespace
}  // namespace shelltest
