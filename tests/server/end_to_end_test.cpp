// From sign-in to reading: the session server signs in at the stand-in, downloads two real
// books into Books/ under their EANs, reports each to the asking window, and the engine
// wrapper opens each book and turns a page.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "host/quillet.h"
#include "host/reader_settings.h"
#include "platform/base/files.h"
#include "server/server_messages.h"
#include "tests/server/standin_services.h"
#include "tests/server/tq_server_fixture.h"

namespace servertest {
namespace {

class EndToEndTest : public TQServerTest {
protected:
    void TearDown() override {
        ReaderSettings::DeleteInstance();
        TQServerTest::TearDown();
    }
};

TEST_F(EndToEndTest, SignInDownloadTwoBooksAndReadEach) {
    const std::string corpus = tqtest::CorpusDir();
    if (corpus.empty()) {
        GTEST_SKIP() << "no corpus";
    }
    const std::pair<const char*, const char*> books[] = {
        {"9780000000501", "childrens-literature.epub"}, {"9780000000502", "wasteland.epub"}};
    SignIn();
    int delivery = 500;
    for (const auto& [ean, file] : books) {
        const std::string deliveryId = std::to_string(++delivery);
        tqtest::AddLibraryBookFile(deliveryId, ean, corpus + "/epub/" + file);
        AddProduct(ean, deliveryId);
        ASSERT_TRUE(Server().QueueDownload(ean, window_));
    }
    for (int i = 0; i < 2; ++i) {
        const Posted end = AwaitFinal(WM_DOWNLOAD_STATUS);
        EXPECT_EQ(end.wParam, DownloadStatusParam(0, RC_OK));
        std::string ean;
        ASSERT_TRUE(Server().GetDownloadEan(static_cast<int>(end.lParam), ean));
        EXPECT_EQ(Server().TakeDownloadError(static_cast<int>(end.lParam)), "");
    }

    for (const auto& [ean, file] : books) {
        const std::string path = home_.file(std::string("Books/") + ean + ".epub");
        std::string downloaded;
        std::string original;
        ASSERT_TRUE(platform::ReadWholeFile(path, downloaded)) << file;
        ASSERT_TRUE(platform::ReadWholeFile(corpus + "/epub/" + file, original));
        EXPECT_EQ(downloaded, original) << file;

        emh::Quillet wrapper;
        ASSERT_TRUE(wrapper.openFile(path.c_str())) << file;
        wrapper.applyUserStyleSheet(nullptr);
        wrapper.setViewport(480, 800);
        wrapper.setFontSizeIndex(2);
        // No window hears that the count is known: it is there once the layout threads are
        // done, which a count asked for again finds.
        int pages = 0;
        while ((pages = wrapper.getPageCount()) == 0) {
            std::this_thread::yield();
        }
        ASSERT_GT(pages, 1) << file;
        EXPECT_EQ(wrapper.getCurrentPage(), 1);
        EXPECT_TRUE(wrapper.nextScreen()) << file;
        EXPECT_EQ(wrapper.getCurrentPage(), 2) << file;
    }
}

}  // namespace
}  // namespace servertest
