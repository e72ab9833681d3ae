// Real books of the shared corpus through the wrapper, as the reader uses it: opened at
// 480x800 with font size index 2, paged to the end; every page's location text brings the
// reader back to that page, and a reopened book too.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/dib_surface.h"
#include "host/quillet.h"
#include "host/reader_settings.h"
#include "platform/registry/registry_store.h"
#include "tests/host/trace_capture.h"
#include "tests/support/temp_folder.h"

namespace {

class QuilletCorpusTest : public ::testing::TestWithParam<const char*> {
protected:
    ~QuilletCorpusTest() override { ReaderSettings::DeleteInstance(); }

    bool Open(emh::Quillet& wrapper, const std::string& path) {
        if (!wrapper.openFile(path.c_str())) {
            return false;
        }
        wrapper.applyUserStyleSheet(nullptr);
        wrapper.setViewport(480, 800);
        wrapper.setFontSizeIndex(2);
        return true;
    }
    // No window hears that the count is known: it is there once the layout threads are done,
    // which a count asked for again finds.
    static int Pages(emh::Quillet& wrapper) {
        int pages = 0;
        while ((pages = wrapper.getPageCount()) == 0) {
            std::this_thread::yield();
        }
        return pages;
    }

    platform::ScopedMemoryRegistry registry_;
};

TEST_P(QuilletCorpusTest, PagesToTheEndAndEveryPageComesBackFromItsBookmark) {
    const std::string corpus = tqtest::CorpusDir();
    if (corpus.empty()) {
        GTEST_SKIP() << "no corpus";
    }
    const std::string path = corpus + "/epub/" + GetParam();
    emh::Quillet wrapper;
    ASSERT_TRUE(Open(wrapper, path));
    emh::DibSurface surface;
    ASSERT_TRUE(surface.create(480, 800));
    const int pages = Pages(wrapper);
    ASSERT_GT(pages, 1);

    std::vector<std::pair<int, std::string>> seen;
    do {
        seen.emplace_back(wrapper.getCurrentPage(), wrapper.getBookmark());
        if (seen.size() % 50 == 1) {
            surface.lock();
            wrapper.paint(surface);
            surface.unlock();
        }
    } while (wrapper.nextScreen());
    ASSERT_EQ(static_cast<int>(seen.size()), pages);

    for (int i = 0; i < pages; ++i) {
        const auto& [page, bookmark] = seen[static_cast<std::size_t>(i)];
        EXPECT_EQ(page, i + 1);
        EXPECT_FALSE(bookmark.empty()) << "page " << page;
        wrapper.goToBookmark(bookmark.c_str());
        EXPECT_EQ(wrapper.getCurrentPage(), page) << bookmark;
    }

    emh::Quillet reopened;
    ASSERT_TRUE(Open(reopened, path));
    Pages(reopened);
    for (std::size_t i : {std::size_t{0}, seen.size() / 3, seen.size() - 1}) {
        reopened.goToBookmark(seen[i].second.c_str());
        EXPECT_EQ(reopened.getCurrentPage(), seen[i].first) << seen[i].second;
    }
}

INSTANTIATE_TEST_SUITE_P(Books, QuilletCorpusTest,
                         ::testing::Values("wasteland.epub", "childrens-literature.epub",
                                           "internallinks.epub", "moby-dick.epub"));

}  // namespace
