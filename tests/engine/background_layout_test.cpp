// A book laid out behind its first screen: the item on show is laid out and painted while the
// layout threads are held at the gate this test keeps; page turns and the screens they show
// are those of a layout made whole first; the page count comes with the layout-done event; a
// book closed before that leaves a layout cache that the next opening uses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/layout_cache.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/layout_gate.h"
#include "tests/support/temp_folder.h"
#include "tools/render/simple_host.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 400;
const std::string kUrl = "file:///books/background.epub";

std::string FiveChapters() {
    std::vector<enginetest::Chapter> chapters;
    for (int c = 1; c <= 5; ++c) {
        std::string body = "<h1>Chapter " + std::to_string(c) + "</h1>";
        for (int p = 0; p < 4 + c; ++p) {
            body += "<p>" + enginetest::Words(60, "c" + std::to_string(c) + "p") + "</p>";
        }
        chapters.push_back({"OEBPS/c" + std::to_string(c) + ".xhtml", body});
    }
    return enginetest::BuildBook(chapters);
}

class Reader {
public:
    explicit Reader(bool background, tqtest::LayoutGate* gate = nullptr) {
        host.backgroundLayout = background;
        if (gate) {
            host.onBackgroundLayout = [gate](int item) { gate->pass(item); };
        }
        host.addResource(kUrl, "application/epub+zip", FiveChapters());
        EXPECT_TRUE(host.open(kUrl));
        host.renderer()->setFontSize(16);
        host.renderer()->setViewport(kWidth, kHeight, true);
    }
    EngineRenderer* renderer() { return host.renderer(); }
    EngineDocument* document() { return host.document(); }
    std::vector<unsigned char> paint() {
        renderer()->paint(0, 0, kWidth, kHeight, &surface);
        return surface.bytes();
    }
    std::string bookmark() {
        EngineLocation* location = renderer()->getCurrentLocation();
        std::string text = location ? location->getBookmark().str() : "";
        if (location) {
            location->release();
        }
        return text;
    }
    double page() {
        EngineLocation* location = renderer()->getCurrentLocation();
        const double position = location ? location->getPagePosition() : -1;
        if (location) {
            location->release();
        }
        return position;
    }
    void goTo(const std::string& bookmark) {
        EngineLocation* location = document()->getLocationFromBookmark(EngineString(bookmark));
        ASSERT_TRUE(location);
        renderer()->navigateToLocation(location);
        location->release();
    }
    void goToPage(double page) {
        EngineLocation* location = document()->getLocationFromPagePosition(page);
        ASSERT_TRUE(location);
        renderer()->navigateToLocation(location);
        location->release();
    }

    tqrender::SimpleHost host;
    tqrender::BgrSurface surface{kWidth, kHeight};
};

class BackgroundLayoutTest : public testing::Test {
protected:
    void SetUp() override {
        previousFolder_ = engine::LayoutCacheFolder();
        engine::SetLayoutCacheFolder(folder_.path() + "/LayoutCache");
        engine::SetLayoutCacheLimit(0);
    }
    void TearDown() override {
        engine::SetLayoutCacheFolder(previousFolder_);
        engine::SetLayoutCacheLimit(64ull << 20);
    }

    tqtest::TempFolder folder_;
    std::string previousFolder_;
};

TEST_F(BackgroundLayoutTest, TheShownScreenIsPaintedBeforeTheOtherItemsAndTurnsActOnIt) {
    // The same book laid out whole before its first screen, as a client that waits has it.
    Reader whole(false);
    const double pages = whole.document()->getPageCount();
    ASSERT_GE(pages, 10);
    whole.goToPage(pages - 2);  // in the last item, not its first screen
    const std::string shown = whole.bookmark();
    ASSERT_EQ(shown.rfind("OEBPS/c5.xhtml", 0), 0u) << shown;
    const std::vector<unsigned char> expected = whole.paint();

    tqtest::LayoutGate gate;
    Reader reader(true, &gate);
    reader.goTo(shown);
    EXPECT_EQ(reader.paint(), expected);
    gate.awaitArrival();
    // Held at the gate, no thread has laid out another item; the shown one was never offered.
    EXPECT_EQ(gate.taken().count(4), 0u);
    EXPECT_EQ(reader.document()->getPageCount(), 0);
    EXPECT_EQ(reader.page(), 0);
    EXPECT_EQ(reader.document()->getLocationFromPagePosition(0), nullptr);

    // Turns forward and back into an item no thread has laid out: the screens of the whole
    // layout, and the same place in the book.
    ASSERT_TRUE(whole.renderer()->nextScreen());
    ASSERT_TRUE(reader.renderer()->nextScreen());
    EXPECT_EQ(reader.paint(), whole.paint());
    EXPECT_EQ(reader.bookmark(), whole.bookmark());
    whole.goTo("OEBPS/c5.xhtml");
    reader.goTo("OEBPS/c5.xhtml");
    ASSERT_TRUE(whole.renderer()->previousScreen());
    ASSERT_TRUE(reader.renderer()->previousScreen());
    EXPECT_EQ(reader.paint(), whole.paint());
    EXPECT_EQ(reader.bookmark(), whole.bookmark());
    EXPECT_EQ(reader.document()->getPageCount(), 0);

    gate.open();
    reader.host.waitForLayoutDone();
    EXPECT_EQ(reader.document()->getPageCount(), pages);
    EXPECT_EQ(reader.page(), whole.page());
    // Every screen as the whole layout has it.
    for (double page = 0; page < pages; ++page) {
        whole.goToPage(page);
        reader.goToPage(page);
        ASSERT_EQ(reader.paint(), whole.paint()) << page;
        EXPECT_EQ(reader.bookmark(), whole.bookmark());
    }
    EXPECT_TRUE(reader.host.renderErrors.empty());
}

// A new viewport while the threads lay out the old one's items: they stop before it changes,
// and what they leave in the cache belongs to the size they laid out.
TEST_F(BackgroundLayoutTest, ANewViewportDuringTheLayoutBehindTheScreenLaysOutAgain) {
    engine::SetLayoutCacheLimit(64ull << 20);
    tqtest::LayoutGate gate;
    Reader reader(true, &gate);
    reader.paint();
    gate.awaitArrival();
    gate.open();
    reader.renderer()->setViewport(kWidth + 80, kHeight, true);
    reader.paint();
    int pages = 0;
    while ((pages = static_cast<int>(reader.document()->getPageCount())) == 0) {
        reader.host.waitForLayoutDone();
    }
    for (double width : {kWidth + 80.0, static_cast<double>(kWidth)}) {
        engine::SetLayoutCacheLimit(0);
        Reader whole(false);
        whole.renderer()->setViewport(width, kHeight, true);
        const double expected = whole.document()->getPageCount();
        engine::SetLayoutCacheLimit(64ull << 20);
        Reader cached(false);
        cached.renderer()->setViewport(width, kHeight, true);
        EXPECT_EQ(cached.document()->getPageCount(), expected) << width;
        if (width > kWidth) {
            EXPECT_EQ(pages, expected);
        }
    }
}

TEST_F(BackgroundLayoutTest, ABookClosedBeforeItsCountLeavesACacheTheNextOpeningUses) {
    Reader whole(false);
    const double pages = whole.document()->getPageCount();
    std::vector<std::vector<unsigned char>> screens;
    for (double page = 0; page < pages; ++page) {
        whole.goToPage(page);
        screens.push_back(whole.paint());
    }

    engine::SetLayoutCacheLimit(64ull << 20);
    {
        tqtest::LayoutGate gate;
        Reader reader(true, &gate);
        reader.goTo("OEBPS/c5.xhtml");
        reader.paint();
        gate.awaitArrival();
        EXPECT_EQ(reader.document()->getPageCount(), 0);
        // Closed with the threads let go at once: whatever items they finish are cached whole.
        gate.open();
    }
    for (bool background : {true, false}) {
        Reader again(background);
        again.goTo("OEBPS/c5.xhtml");
        again.paint();
        if (again.document()->getPageCount() == 0) {
            again.host.waitForLayoutDone();
        }
        ASSERT_EQ(again.document()->getPageCount(), pages) << background;
        for (double page = 0; page < pages; ++page) {
            again.goToPage(page);
            ASSERT_EQ(again.paint(), screens[static_cast<std::size_t>(page)]) << page;
        }
    }
}

}  // namespace
