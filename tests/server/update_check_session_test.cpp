// The update check as the session server runs it: queued once, given up without a connection,
// and its result posted with the address kept for the user interface.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/text.h"
#include "platform/base/version.h"
#include "platform/registry/registry.h"
#include "server/server_messages.h"
#include "server/service_endpoints.h"
#include "server/update_check.h"
#include "tests/server/standin_services.h"
#include "tests/server/tq_server_fixture.h"

namespace servertest {
namespace {

using Outcome = platform::ScriptedConnectionManager::Outcome;

class UpdateCheckSessionTest : public TQServerTest {
protected:
    void SetUp() override {
        TQServerTest::SetUp();
        RegistrySetString(
            HKEY_CURRENT_USER, kServiceSettingsKey, L"VersionUrl",
            platform::Utf8ToWide(tqtest::SharedStandin().HttpsUrl("/version/ver.txt")).c_str());
        ASSERT_TRUE(tqtest::SharedStandin().Command("version TQQuillet_1.0.0.100.cab"));
    }

    // The next WM_UPDATE_CHECK_RESULT, whatever its wParam.
    Posted AwaitResult() {
        Posted result{0, 0, 0};
        const bool arrived = AwaitPosted([&] {
            for (const Posted& posted : Take()) {
                if (posted.msg == WM_UPDATE_CHECK_RESULT && result.msg == 0) {
                    result = posted;
                }
            }
            return result.msg != 0;
        });
        if (!arrived) {
            ADD_FAILURE() << "no update check result";
        }
        return result;
    }

    platform::ScopedVersionBlock version_{platform::VersionBlock{{1, 0, 0, 27}}};
};

platform::Event g_checkEntered;
std::atomic<bool> g_abortSeen{false};

// A version server that never answers: the check waits until the server cancels it.
int StalledCheck(std::wstring&, const platform::Event& abort) {
    g_checkEntered.Set();
    g_abortSeen = abort.Wait(INFINITE) == WAIT_OBJECT_0;
    return 0;
}

TEST_F(UpdateCheckSessionTest, ShutdownCancelsACheckThatIsStillWaiting) {
    g_checkEntered = platform::Event::Create(platform::Event::Mode::ManualReset);
    g_abortSeen = false;
    TQServer::SetUpdateChecker(&StalledCheck);
    ASSERT_TRUE(Server().QueueUpdateCheck(window_));
    ASSERT_EQ(g_checkEntered.Wait(INFINITE), WAIT_OBJECT_0);
    std::atomic<bool> done{false};
    std::thread clockMover([this, &done] {
        while (!done.load()) {
            if (clock_.AwaitSleepers(1, 20)) {
                clock_.Advance(100);
            }
        }
    });
    DeleteServer();  // joins the worker: returns only once the check has ended
    done = true;
    clockMover.join();
    TQServer::SetUpdateChecker(&CheckForUpdate);
    EXPECT_TRUE(g_abortSeen.load());
}

platform::Event g_checkRelease;

// A check that finds a newer version once the test lets it end.
int HeldCheck(std::wstring& url, const platform::Event&) {
    g_checkEntered.Set();
    g_checkRelease.Wait(INFINITE);
    url = L"https://example.com/TQQuillet_9.0.0.0.cab";
    return 1;
}

// The update check results posted to `window` so far.
std::vector<WPARAM> ResultsFor(HWND window) {
    std::vector<WPARAM> results;
    MSG msg;
    while (PeekMessage(&msg, window, WM_UPDATE_CHECK_RESULT, WM_UPDATE_CHECK_RESULT, PM_REMOVE)) {
        results.push_back(msg.wParam);
    }
    return results;
}

TEST_F(UpdateCheckSessionTest, EveryWindowThatAskedWhileTheCheckWasPendingHearsItsResult) {
    g_checkEntered = platform::Event::Create(platform::Event::Mode::ManualReset);
    g_checkRelease = platform::Event::Create(platform::Event::Mode::ManualReset);
    TQServer::SetUpdateChecker(&HeldCheck);
    HWND about = CreateWindowEx(0, L"ServerTestWindow", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(about, nullptr);
    // The frame's check at start is running when the About dialog asks, twice.
    ASSERT_TRUE(Server().QueueUpdateCheck(window_));
    ASSERT_EQ(g_checkEntered.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(Server().QueueUpdateCheck(about));
    EXPECT_TRUE(Server().QueueUpdateCheck(about));
    EXPECT_TRUE(Server().QueueUpdateCheck(nullptr));
    EXPECT_FALSE(Server().HasPendingRequests());
    g_checkRelease.Set();

    EXPECT_EQ(AwaitResult().wParam, 1u);
    std::vector<WPARAM> aboutResults;
    AwaitPosted([&] {
        aboutResults = ResultsFor(about);
        return !aboutResults.empty();
    });
    EXPECT_EQ(aboutResults, std::vector<WPARAM>{1u});
    EXPECT_TRUE(ResultsFor(window_).empty());
    EXPECT_EQ(Server().GetUpdateUrl(), L"https://example.com/TQQuillet_9.0.0.0.cab");

    // Answered and done: a later ask runs a check of its own and only its asker hears it.
    ASSERT_TRUE(Server().QueueUpdateCheck(about));
    EXPECT_TRUE(AwaitPosted([&] { return !ResultsFor(about).empty(); }));
    EXPECT_TRUE(ResultsFor(window_).empty());
    TQServer::SetUpdateChecker(&CheckForUpdate);
}

TEST_F(UpdateCheckSessionTest, TwoQueueCallsMakeOneRequestGivenUpWithoutAConnection) {
    connections_.SetDefault(Outcome::Fail);
    const int before = Establishes();
    ASSERT_TRUE(Server().QueueUpdateCheck(window_));
    EXPECT_TRUE(Server().QueueUpdateCheck(window_));  // queued already: nothing added
    for (int attempt = 1; attempt <= 3; ++attempt) {
        AwaitRetryWait(before + attempt);
        clock_.Advance(TQServer::kRetryDelayMs);
    }
    const Posted gaveUp = AwaitResult();
    EXPECT_EQ(gaveUp.wParam, REQUEST_GAVE_UP);
    EXPECT_EQ(gaveUp.lParam, 0);
    EXPECT_FALSE(Server().HasPendingRequests());
    EXPECT_EQ(Establishes(), before + 4);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(Server().GetUpdateUrl().empty());

    // The flag was cleared with the request: the next check runs.
    connections_.SetDefault(Outcome::Succeed);
    ASSERT_TRUE(Server().QueueUpdateCheck(window_));
    EXPECT_EQ(AwaitResult().wParam, 1u);
    EXPECT_EQ(Server().GetUpdateUrl(),
              platform::Utf8ToWide(tqtest::SharedStandin().HttpsUrl("/version")) +
                  L"/TQQuillet_1.0.0.100.cab");
}

TEST_F(UpdateCheckSessionTest, AFailedCheckKeepsTheAddressAndANotNewerOneEmptiesIt) {
    ASSERT_TRUE(Server().QueueUpdateCheck(window_));
    ASSERT_EQ(AwaitResult().wParam, 1u);
    const std::wstring found = Server().GetUpdateUrl();
    ASSERT_FALSE(found.empty());

    ASSERT_TRUE(tqtest::SharedStandin().Command("fault /version/ver.txt status=500 times=1"));
    ASSERT_TRUE(Server().QueueUpdateCheck(window_));
    EXPECT_EQ(AwaitResult().wParam, 0u);
    EXPECT_EQ(Server().GetUpdateUrl(), found);

    ASSERT_TRUE(tqtest::SharedStandin().Command("version TQQuillet_1.0.0.27.cab"));
    ASSERT_TRUE(Server().QueueUpdateCheck(window_));
    EXPECT_EQ(AwaitResult().wParam, 0u);
    EXPECT_TRUE(Server().GetUpdateUrl().empty());
}

}  // namespace
}  // namespace servertest
