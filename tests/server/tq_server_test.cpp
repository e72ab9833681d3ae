// The session server: sign-in, the queue and its worker, sign-out and shutdown.

#include "server/tq_server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/inet/inet.h"
#include "platform/registry/registry.h"
#include "server/server_messages.h"
#include "server/service_endpoints.h"
#include "server/service_results.h"
#include "server/stored_login.h"
#include "tests/server/standin_services.h"
#include "tests/server/tq_server_fixture.h"

namespace servertest {
namespace {

using Outcome = platform::ScriptedConnectionManager::Outcome;

// A wrong password fails with RC_AUTH_FAILED and a message, and it leaves the device unregistered.
// The fixture's SignIn then registers the device and yields both cookies. A new instance made
// after DeleteServer starts signed out but can sign in again from the stored account.
TEST_F(TQServerTest, SignInWithCredentialsRegistersAndReadsTheCookies) {
    EXPECT_FALSE(Server().IsLoggedIn());
    // The failed attempt comes before any successful sign-in, so the checks below show that a
    // refused sign-in neither registers the device nor stores anything.
    EXPECT_FALSE(Server().LogIn(L"demo@example.com", L"wrong"));
    EXPECT_EQ(Server().LastSignInResult(), RC_AUTH_FAILED);
    EXPECT_FALSE(Server().LastSignInMessage().empty());
    EXPECT_FALSE(Server().IsDeviceRegistered());

    SignIn();
    EXPECT_TRUE(Server().IsLoggedIn());
    EXPECT_TRUE(Server().IsDeviceRegistered());
    // The session cookie is expected to be exactly 32 characters long. The inactivity cookie is
    // only required to be present.
    EXPECT_EQ(Server().GetSessionCookie().size(), 32u);
    EXPECT_FALSE(Server().GetInactivityCookie().empty());

    // The next start signs in with the stored account.
    DeleteServer();
    // Server() after DeleteServer builds a new instance. It is not signed in even though the
    // account from the sign-in above is stored.
    EXPECT_FALSE(Server().IsLoggedIn());
    // LogIn with no arguments takes the account stored by the earlier sign-in, so no password is
    // passed here.
    EXPECT_TRUE(Server().LogIn());
    EXPECT_TRUE(Server().IsLoggedIn());
}

// The account service address is pointed at the plain-HTTP port, so the sign-in must be refused
// with RC_INSECURE_SERVICE. Its message must name the https scheme so that the user learns what is
// expected.
TEST_F(TQServerTest, APlainHttpAccountServiceIsRefusedWithAClearMessage) {
    // The setting is written before any sign-in, so the LogIn below uses the plain-HTTP address.
    ASSERT_EQ(RegistrySetString(
                  HKEY_CURRENT_USER, kServiceSettingsKey, L"AccountServiceUrl",
                  platform::Utf8ToWide(tqtest::SharedStandin().HttpUrl("/services/service.aspx"))
                      .c_str()),
              S_OK);
    EXPECT_FALSE(Server().LogIn(L"demo@example.com", L"quillet"));
    EXPECT_EQ(Server().LastSignInResult(), RC_INSECURE_SERVICE);
    EXPECT_NE(Server().LastSignInMessage().find("https://"), std::string::npos);
    EXPECT_FALSE(Server().IsDeviceRegistered());
}

// This runs once with umask 0 and once with 0277. In both runs the data home and Books must come
// out 0700 and TQ.db3 0600. For example, a plain 0700 mkdir under umask 0277 would give 0500, so
// the modes must come from the creating code and not from the umask.
TEST_F(TQServerTest, TheDataHomeBooksAndLibraryAreTheUsersAloneWhateverTheUmask) {
    // The fixture's server is removed first, so the instance made below is built in the fresh data
    // home.
    DeleteServer();
    auto modeOf = [](const std::string& path) {
        struct stat info {};
        // A failed stat reports 0777, which matches none of the expected modes, so a missing path
        // fails its check.
        return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0777u;
    };
    for (const mode_t umask : {mode_t{0}, mode_t{0277}}) {
        SCOPED_TRACE(umask);
        // std::to_string prints the umask in decimal, so the folders are named "fresh-0" and
        // "fresh-191" (0277 octal is 191).
        const std::string home = home_.file("fresh-" + std::to_string(umask) + "/tq-quillet");
        // The previous umask is put back before the first ASSERT. This way a failing check cannot
        // leave the process umask changed for later tests.
        const mode_t previous = ::umask(umask);
        platform::SetDataHome(home);
        const bool entered = platform::EnterDataHome();
        // Making and then deleting the instance creates Books and TQ.db3 under the new home. The
        // modes are read only after the server has shut down.
        Server();
        DeleteServer();
        ::umask(previous);
        ASSERT_TRUE(entered);
        EXPECT_EQ(modeOf(home), 0700u);
        EXPECT_EQ(modeOf(home + "/Books"), 0700u);
        EXPECT_EQ(modeOf(home + "/TQ.db3"), 0600u);
    }
    // Puts the data home and the working directory back to the fixture's folder, so later tests
    // run where the fixture expects them.
    platform::SetDataHome(home_.path());
    ASSERT_EQ(::chdir(home_.path().c_str()), 0);
}

// LogIn runs on its own thread and blocks on a delayed reply. AbortSignIn from the test thread
// must cut that request and make every later sign-in fail without any connection.
TEST_F(TQServerTest, AnAbortCutsASignInInFlightAndRefusesLaterOnes) {
    // The account service takes 30 s to answer; the sign-in runs on a thread of its own, as the
    // start-up thread's does.
    ASSERT_TRUE(tqtest::SharedStandin().Command("fault /services/service.aspx delay=30 times=1"));
    Server();
    // signedIn starts true, so the check at the end proves that LogIn returned false and did not
    // merely leave the value unassigned.
    std::atomic<bool> signedIn{true};
    std::thread startup([&] { signedIn = Server().LogIn(L"demo@example.com", L"quillet"); });
    // The request reached the service, which holds its reply back.
    ASSERT_TRUE(tqtest::SharedStandin().Command("await-request /services/service.aspx"));
    Server().AbortSignIn();
    startup.join();
    // The abort cut the request: the service has not answered it yet.
    std::string requests;
    EXPECT_TRUE(tqtest::SharedStandin().Query("requests /services/service.aspx", requests));
    // One request arrived and none was answered. This shows that the client gave up on the
    // request, not that the service refused it.
    EXPECT_EQ(requests, "arrived=1 answered=0");
    EXPECT_FALSE(signedIn.load());
    EXPECT_FALSE(Server().IsLoggedIn());
    EXPECT_TRUE(Server().IsSignInAborted());
    EXPECT_NE(Server().LastSignInResult(), RC_OK);
    EXPECT_TRUE(Server().GetSessionCookie().empty());

    // Later sign-ins, stored or given, do not touch the network.
    const int afterAbort = Establishes();
    EXPECT_FALSE(Server().LogIn(L"demo@example.com", L"quillet"));
    EXPECT_FALSE(Server().LogIn());
    EXPECT_EQ(Establishes(), afterAbort);
}

// An abort issued from outside must not stop the worker from signing in again for a delivery that
// needs it.
TEST_F(TQServerTest, AnAbortedSignInLeavesTheWorkersOwnSignInsAlone) {
    SignIn();
    tqtest::AddLibraryBook("80", "9780000000080", tqtest::TinyZip("a", "b"));
    AddProduct("9780000000080", "80");
    Server().AbortSignIn();
    // The server is already signed in, so LogIn returns true without any request, even though the
    // abort came first.
    EXPECT_TRUE(Server().LogIn());  // signed in already: nothing to do
    // The delivery signs in again on the worker.
    ASSERT_TRUE(Server().QueueDownload("9780000000080", window_));
    // The final status of the delivery is DownloadStatusParam(0, RC_OK), which shows that the
    // worker's own sign-in went through.
    EXPECT_EQ(AwaitFinal(WM_DOWNLOAD_STATUS).wParam, DownloadStatusParam(0, RC_OK));
}

TEST_F(TQServerTest, AnotherAccountIsRefusedUntilSignOut) {
    SignIn();
    // The second account exists on the service, so its refusal below must come from the stored
    // first account and not from bad credentials.
    ASSERT_TRUE(tqtest::SharedStandin().Command("account second@example.com other"));
    // A fresh instance is used, so the refusal does not depend on a session that is still open.
    DeleteServer();
    EXPECT_FALSE(Server().LogIn(L"second@example.com", L"other"));
    EXPECT_EQ(Server().LastSignInResult(), RC_STORE_REFUSED);
    EXPECT_NE(Server().LastSignInMessage().find("Sign out"), std::string::npos);
    EXPECT_FALSE(Server().IsLoggedIn());
    EXPECT_TRUE(Server().GetSessionCookie().empty());

    // After SignOut, the same credentials that were refused above sign in.
    Server().SignOut();
    EXPECT_TRUE(Server().LogIn(L"second@example.com", L"other"));
}

// Sync and download need a signed-in account and are refused while signed out. The update check
// does not need one, so it is queued and posts its final result, here 0.
TEST_F(TQServerTest, RequestsThatNeedTheAccountAreRefusedWhileSignedOut) {
    EXPECT_FALSE(Server().QueueSync(window_));
    EXPECT_FALSE(Server().QueueDownload("9780000000001", window_));
    EXPECT_TRUE(Server().QueueUpdateCheck(window_));
    EXPECT_EQ(AwaitFinal(WM_UPDATE_CHECK_RESULT).wParam, 0u);
}

TEST_F(TQServerTest, HostileOrOverlongEansAreNeverQueued) {
    SignIn();
    // These refused values are: empty, path separators, dots, a space, non-ASCII bytes, and a
    // 50-character string.
    for (const char* ean : {"", "../../etc/passwd", "a/b", "a.b", "a b", "\xc3\xa9",
                            "12345678901234567890123456789012345678901234567890"}) {
        EXPECT_FALSE(Server().QueueDownload(ean, window_)) << ean;
    }
    // None of the refused calls left anything in the queue.
    EXPECT_FALSE(Server().HasPendingRequests());
    // This value is 49 characters, and the 50-character one above is refused. The length limit
    // therefore lies between the two.
    EXPECT_TRUE(TQServer::IsSafeEan("1234567890123456789012345678901234567890123456789"));
    // A hyphen, an underscore and letters of either case are all accepted.
    EXPECT_TRUE(TQServer::IsSafeEan("9780-ab_C"));
}

// A request the worker has taken off the queue is no longer pending but keeps the server busy
// (a test waiting for "no pending request" once saw a download before it became current), and
// its window hears the end only once the worker has left it: a window that asks then finds
// the server idle (it once found it still busy).
TEST_F(TQServerTest, ARunningRequestKeepsTheServerBusyUntilItsLastMessage) {
    SignIn();
    EXPECT_TRUE(Server().IsIdle());
    // Block stops the fake sync once it has started. HoldEnd keeps it on the request after it has
    // reported its end, so the worker is still busy at that point.
    TheFakeSync().Block();
    TheFakeSync().HoldEnd();
    ASSERT_TRUE(Server().QueueSync(window_));
    // One running call means the worker has taken the request off the queue. It is therefore no
    // longer pending, yet the server is not idle.
    ASSERT_TRUE(TheFakeSync().AwaitRunning(1));
    EXPECT_FALSE(Server().HasPendingRequests());
    EXPECT_FALSE(Server().IsIdle());
    TheFakeSync().Release();

    // The synchronisation reported its end and is still running.
    ASSERT_TRUE(TheFakeSync().AwaitHeldAtEnd());
    // Every message posted while the sync is held at its end must carry wParam 1. A 2 here would
    // mean the final end went out while the worker was still on the request.
    for (const Posted& posted : Take()) {
        EXPECT_EQ(posted.wParam, 1u) << "an end posted while the worker is still on it";
    }
    EXPECT_FALSE(Server().IsIdle());
    TheFakeSync().ReleaseEnd();

    // wParam 2 is the final sync status. Only once it has arrived must IsIdle hold.
    EXPECT_EQ(AwaitFinal(WM_SYNC_STATUS).wParam, 2u);
    EXPECT_TRUE(Server().IsIdle());
    EXPECT_FALSE(Server().IsSyncing());
}

TEST_F(TQServerTest, UserRequestsRunNewestFirstAndCoverJobsLast) {
    SignIn();
    auto downloader = MakeDownloader();
    // The blocked sync keeps the worker busy, so every request queued below waits in the queue
    // together and their order can be observed.
    TheFakeSync().Block();
    ASSERT_TRUE(Server().QueueSync(window_));
    ASSERT_TRUE(TheFakeSync().AwaitRunning(1));
    // While the worker is busy: a cover, three user requests and the cover's job again.
    QueueCover(*downloader, "a.png", 7);
    ASSERT_TRUE(Server().QueueDownload("111", window_));
    ASSERT_TRUE(Server().QueueUpdateCheck(window_));
    // A sync that is already running is not queued again, yet the call still reports success.
    EXPECT_TRUE(Server().QueueSync(window_));  // running: nothing added
    ASSERT_TRUE(Server().QueueDownload("222", window_));
    QueueCover(*downloader, "b.png", 8);
    EXPECT_TRUE(Server().IsDownloadingOrQueued("111"));
    EXPECT_TRUE(Server().HasPendingRequests());
    EXPECT_TRUE(Server().IsAnyDownloadQueuedOrRunning());
    TheFakeSync().Release();

    std::vector<Posted> seen;
    // Covers run last, so waiting for two WM_IMAGE_READY messages collects every message that the
    // other requests post.
    AwaitFinal(WM_IMAGE_READY, &seen);
    AwaitFinal(WM_IMAGE_READY, &seen);
    std::vector<std::string> order;
    for (const Posted& posted : seen) {
        if (posted.msg == WM_DOWNLOAD_STATUS) {
            std::string ean;
            // The lParam of a download status is a download id, which GetDownloadEan maps back to
            // its EAN.
            ASSERT_TRUE(Server().GetDownloadEan(static_cast<int>(posted.lParam), ean));
            order.push_back("download " + ean);
        } else if (posted.msg == WM_SYNC_STATUS && posted.wParam == 2) {
            order.push_back("sync");
        } else if (posted.msg == WM_UPDATE_CHECK_RESULT) {
            order.push_back("update check");
        } else if (posted.msg == WM_IMAGE_READY) {
            order.push_back("cover " + std::to_string(posted.wParam));
        }
    }
    // The newer cover is fetched first within the job.
    EXPECT_EQ(order, (std::vector<std::string>{"sync", "download 222", "update check",
                                               "download 111", "cover 8", "cover 7"}));
    // A single call confirms that the second QueueSync added no sync.
    EXPECT_EQ(TheFakeSync().calls.load(), 1);
    EXPECT_FALSE(Server().IsSyncQueued());
    EXPECT_FALSE(Server().HasPendingRequests());
}

TEST_F(TQServerTest, WithoutAConnectionTheFourthAttemptGivesUpAheadOfWaitingJobs) {
    SignIn();
    auto downloader = MakeDownloader();
    // From here on, every connection attempt fails.
    connections_.SetDefault(Outcome::Fail);
    const int before = Establishes();
    QueueCover(*downloader, "a.png", 7);
    // This waits for the first failed attempt, made for the cover job, and for the retry wait that
    // follows it.
    AwaitRetryWait(before + 1);
    ASSERT_TRUE(Server().QueueDownload("9780000000001", window_));
    // Queued user requests run ahead of cover jobs, so attempts before+2 to before+4 belong to the
    // download. Each one is followed by a wait of kRetryDelayMs on the test clock, and advancing
    // the clock by that much ends the wait.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        AwaitRetryWait(before + 1 + attempt);
        // Nothing is posted while the attempts are being retried.
        EXPECT_TRUE(Take().empty());
        clock_.Advance(TQServer::kRetryDelayMs);
    }
    const Posted gaveUp = AwaitFinal(WM_DOWNLOAD_STATUS);
    // A give-up carries REQUEST_GAVE_UP in wParam and the download id, which is at least 1, in
    // lParam.
    EXPECT_EQ(gaveUp.wParam, REQUEST_GAVE_UP);
    ASSERT_GE(gaveUp.lParam, 1);
    std::string ean;
    ASSERT_TRUE(Server().GetDownloadEan(static_cast<int>(gaveUp.lParam), ean));
    EXPECT_EQ(ean, "9780000000001");
    // The cover job waits on without a limit; it is no download.
    EXPECT_TRUE(Server().HasPendingRequests());
    EXPECT_FALSE(Server().IsAnyDownloadQueuedOrRunning());

    // Back online, the waiting job runs at its next try.
    AwaitRetryWait(before + 6);
    connections_.SetDefault(Outcome::Succeed);
    clock_.Advance(TQServer::kRetryDelayMs);
    EXPECT_EQ(AwaitFinal(WM_IMAGE_READY).wParam, 7u);
}

TEST_F(TQServerTest, ASyncGivenUpOrEndedWithoutFinishedCanBeQueuedAgain) {
    SignIn();
    // With RC_NOT_REGISTERED and no events, the sync ends without reporting Finished. Its final
    // status is then (WPARAM)-1.
    TheFakeSync().result = RC_NOT_REGISTERED;
    TheFakeSync().reportEvents = false;
    ASSERT_TRUE(Server().QueueSync(window_));
    EXPECT_EQ(AwaitFinal(WM_SYNC_STATUS).wParam, static_cast<WPARAM>(-1));

    TheFakeSync().reportEvents = true;
    TheFakeSync().result = RC_OK;
    ASSERT_TRUE(Server().QueueSync(window_));
    std::vector<Posted> seen;
    EXPECT_EQ(AwaitFinal(WM_SYNC_STATUS, &seen).wParam, 2u);
    // Only the last of the four messages carries wParam 2.
    EXPECT_EQ(seen.size(), 4u);  // Started, Sending, Received, Finished

    // The third sync fails to connect. It makes attempts before+1 to before+3, each followed by a
    // retry wait, and gives up on the fourth.
    connections_.SetDefault(Outcome::Fail);
    const int before = Establishes();
    ASSERT_TRUE(Server().QueueSync(window_));
    for (int attempt = 1; attempt <= 3; ++attempt) {
        AwaitRetryWait(before + attempt);
        clock_.Advance(TQServer::kRetryDelayMs);
    }
    EXPECT_EQ(AwaitFinal(WM_SYNC_STATUS).wParam, REQUEST_GAVE_UP);
    // After giving up, the sync is no longer marked as queued, which is what lets a later
    // QueueSync add it again.
    EXPECT_FALSE(Server().IsSyncQueued());
    // Only the first two syncs reached the fake sync. The third never got past connecting.
    EXPECT_EQ(TheFakeSync().calls.load(), 2);
}

TEST_F(TQServerTest, SignOutEndsTheSessionAndTheQueuedRequests) {
    SignIn();
    connections_.SetDefault(Outcome::Fail);
    const int before = Establishes();
    ASSERT_TRUE(Server().QueueSync(window_));
    // The sync's first failed attempt has put the worker into a retry wait.
    AwaitRetryWait(before + 1);
    ASSERT_TRUE(Server().QueueDownload("9780000000001", window_));
    // One more failed attempt and retry wait pass before the account is stored and the sign-out
    // runs.
    AwaitRetryWait(before + 2);
    ASSERT_EQ(SaveLoginCredentials(L"demo@example.com", L"quillet"), LoginSaveResult::Saved);

    // SignOut must clear the session state and also end both requests that are waiting.
    Server().SignOut();
    EXPECT_FALSE(Server().IsLoggedIn());
    EXPECT_FALSE(Server().IsDeviceRegistered());
    EXPECT_TRUE(Server().GetSessionCookie().empty());
    EXPECT_TRUE(Server().GetInactivityCookie().empty());
    EXPECT_FALSE(Server().HasPendingRequests());
    EXPECT_FALSE(Server().IsSyncQueued());
    // A false result shows that no cookie is left in the cookie store for the service's address.
    DWORD size = 0;
    EXPECT_FALSE(platform::InternetGetCookieW(
        platform::Utf8ToWide(tqtest::SharedStandin().HttpsUrl("/")).c_str(), nullptr, nullptr,
        &size));

    // Each flag is set from the last message of its kind in the posted messages.
    bool syncEnded = false;
    bool downloadEnded = false;
    for (const Posted& posted : Take()) {
        if (posted.msg == WM_SYNC_STATUS) {
            syncEnded = posted.wParam == static_cast<WPARAM>(-1);
        } else if (posted.msg == WM_DOWNLOAD_STATUS) {
            // The ended download reports DownloadStatusParam(2, RC_NOT_REGISTERED), and its id
            // still maps back to its EAN.
            downloadEnded = posted.wParam == DownloadStatusParam(2, RC_NOT_REGISTERED);
            std::string ean;
            EXPECT_TRUE(Server().GetDownloadEan(static_cast<int>(posted.lParam), ean));
            EXPECT_EQ(ean, "9780000000001");
        }
    }
    EXPECT_TRUE(syncEnded);
    EXPECT_TRUE(downloadEnded);
    // Once signed out, a new sync is refused again.
    EXPECT_FALSE(Server().QueueSync(window_));
}

TEST_F(TQServerTest, ShutdownGivesTheLastSyncAndARunningDownloadTheirTimeThenCutsIt) {
    SignIn();
    AddProduct("9780000000077", "77");
    tqtest::AddLibraryBook("77", "9780000000077", tqtest::TinyZip("a", "b"));
    // The delay has no times limit, so every delivery reply is held for 30 s.
    ASSERT_TRUE(tqtest::SharedStandin().Command("fault /EDS/EDSDeliverItem.aspx delay=30"));
    ASSERT_TRUE(Server().QueueDownload("9780000000077", window_));
    // Started: the worker is now in the transfer, whose reply the service holds back.
    ASSERT_TRUE(tqtest::SharedStandin().Command("await-request /EDS/EDSDeliverItem.aspx"));

    // The shutdown waits for the last sync and then for the busy worker on the clock.
    std::atomic<bool> done{false};
    // Totals the milliseconds that the mover thread advances the test clock.
    std::atomic<std::int64_t> advanced{0};
    std::thread clockMover([this, &done, &advanced] {
        while (!done.load()) {
            // Whenever one thread sleeps on the test clock, the clock moves 100 ms, so the
            // shutdown's waits pass quickly instead of taking real time.
            if (clock_.AwaitSleepers(1, 20)) {
                clock_.Advance(100);
                advanced += 100;
            }
        }
    });
    // DeleteServer returns only after the shutdown has finished. The clock mover keeps running
    // until then.
    DeleteServer();
    done = true;
    clockMover.join();
    // The shutdown cut the transfer: the service has not answered it yet.
    std::string requests;
    EXPECT_TRUE(tqtest::SharedStandin().Query("requests /EDS/EDSDeliverItem.aspx", requests));
    EXPECT_EQ(requests, "arrived=1 answered=0");
    // The clock advanced by at least the last-sync wait plus every busy poll. This shows that the
    // shutdown waited its full time before cutting the transfer.
    EXPECT_GE(advanced.load(),
              TQServer::kLastSyncWaitMs + TQServer::kBusyPollMs * TQServer::kBusyPolls);
    // The transfer was cut, so no book file was left behind.
    EXPECT_FALSE(platform::FileExists(home_.file("Books/9780000000077.epub")));
    // No sync ran during the shutdown's last-sync wait.
    EXPECT_EQ(TheFakeSync().calls.load(), 0);
}

// Collects every path passed to RecordImport. The test clears it first.
std::vector<std::string> g_imported;

// Import hook installed through LockerOperations. It records the path and reports success.
ResultCode RecordImport(const std::string& path) {
    g_imported.push_back(path);
    return RC_OK;
}

TEST_F(TQServerTest, TheFirstRunListIsImportedOnlyIntoANewLibrary) {
    g_imported.clear();
    LockerOperations operations;
    operations.importLocker = &RecordImport;
    // The operations are set before Server(), so the instance made below uses the hook.
    TQServer::SetLockerOperations(operations);
    ASSERT_TRUE(platform::CreateFolder(home_.file("Books")));
    // The file is written into Books before any library exists.
    ASSERT_TRUE(platform::WriteFileAtomically(home_.file("Books/firstrun.xml"), "<products/>"));
    Server();
    // The first instance imports exactly that one file.
    EXPECT_EQ(g_imported, std::vector<std::string>{home_.file("Books/firstrun.xml")});
    DeleteServer();
    // The second instance opens the library that the first one made, and the import count stays at
    // 1.
    Server();
    EXPECT_EQ(g_imported.size(), 1u);
}

TEST_F(TQServerTest, TheInstanceIsMadeOnceForConcurrentFirstCalls) {
    std::vector<TQServer*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back(
            [&seen, i] { seen[static_cast<size_t>(i)] = TQServer::GetInstance(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    serverMade_ = true;
    for (TQServer* server : seen) {
        // All four concurrent first calls returned the same instance.
        EXPECT_EQ(server, seen[0]);
    }
    // Books and TQ.db3 exist after the concurrent first calls.
    EXPECT_TRUE(platform::FolderExists(home_.file("Books")));
    EXPECT_TRUE(platform::FileExists(home_.file("TQ.db3")));
}

}  // namespace
}  // namespace servertest
