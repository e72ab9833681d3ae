// The real books of the shared corpus open, page to the end and back, and paint.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_folder.h"
#include "tools/render/simple_host.h"

namespace {

class CorpusTest : public testing::TestWithParam<const char*> {};

TEST_P(CorpusTest, OpensPagesThroughAndBack) {
    std::string corpus = tqtest::CorpusDir();
    if (corpus.empty()) {
        GTEST_SKIP() << "no corpus";
    }
    tqrender::SimpleHost host;
    ASSERT_TRUE(host.openFile(corpus + "/epub/" + GetParam()));
    EngineRenderer* renderer = host.renderer();
    renderer->setFontSize(19);
    renderer->setViewport(480, 800, true);
    int pages = static_cast<int>(host.document()->getPageCount());
    ASSERT_GT(pages, 0);
    tqrender::BgrSurface surface(480, 800);
    int screens = 1;
    renderer->paint(0, 0, 480, 800, &surface);
    while (renderer->nextScreen()) {
        ++screens;
        if (screens % 25 == 0) {
            renderer->paint(0, 0, 480, 800, &surface);
        }
    }
    EXPECT_EQ(screens, pages);
    renderer->paint(0, 0, 480, 800, &surface);
    while (renderer->previousScreen()) {
        --screens;
    }
    EXPECT_EQ(screens, 1);
    EXPECT_TRUE(host.renderErrors.empty());
    // What the engine leaves out of a book (a script, an unknown property) is a warning only.
    for (const std::string& error : host.documentErrors) {
        EXPECT_EQ(error.rfind("W_", 0), 0u) << error;
    }
    // A screen in the middle resolves to itself through its location text.
    EngineLocation* middle = host.document()->getLocationFromPagePosition(pages / 2);
    ASSERT_NE(middle, nullptr);
    EngineLocation* read = host.document()->getLocationFromBookmark(middle->getBookmark());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<int>(read->getPagePosition()), pages / 2);
    middle->release();
    read->release();
}

INSTANTIATE_TEST_SUITE_P(Books, CorpusTest,
                         testing::Values("moby-dick.epub", "childrens-literature.epub",
                                         "internallinks.epub", "wasteland.epub"));

}  // namespace
