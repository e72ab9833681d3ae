// The cover-image downloader on the session server's worker: deleted in the middle of a
// download, as the cover manager is at exit before the session server.

#include <gtest/gtest.h>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "server/server_messages.h"
#include "tests/server/standin_services.h"
#include "tests/server/tq_server_fixture.h"

namespace servertest {
namespace {

TEST_F(TQServerTest, ADownloaderStoppedMidDownloadLeavesTheWorkerServingOthers) {
    auto downloader = MakeDownloader();
    ASSERT_TRUE(tqtest::SharedStandin().Command("fault /covers/slow.png delay=20"));
    const std::wstring slow =
        platform::Utf8ToWide(tqtest::SharedStandin().HttpsUrl("/covers/slow.png"));
    QueueCover(*downloader, "slow.png", 1);
    // The request reached the stand-in, which holds its reply back.
    ASSERT_TRUE(tqtest::SharedStandin().Command("await-request /covers/slow.png"));
    ASSERT_TRUE(downloader->IsCurrent(slow));
    QueueCover(*downloader, "later.png", 2);  // a job waiting behind the running one
    std::wstring path;
    downloader->GetCachePath(&path, slow.c_str());
    downloader.reset();

    ASSERT_TRUE(Server().QueueUpdateCheck(window_));
    std::vector<Posted> seen;
    AwaitFinal(WM_UPDATE_CHECK_RESULT, &seen);
    for (const Posted& posted : seen) {
        EXPECT_NE(posted.msg, WM_IMAGE_READY);
    }
    EXPECT_FALSE(Server().HasPendingRequests());
    EXPECT_FALSE(platform::FileExists(platform::WideToUtf8(path)));
    EXPECT_FALSE(platform::FileExists(platform::WideToUtf8(path) + ".part"));
}

}  // namespace
}  // namespace servertest
