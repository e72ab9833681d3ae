// Layout, pages, navigation, links, hit tests and painting on small books.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/layout_builder.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/page_bookmarks.h"
#include "tools/render/simple_host.h"

namespace {

using enginetest::Words;

// Builds a three-item EPUB in memory and checks, through a SimpleHost renderer, that paging,
// bookmark round trips, links, hit tests and painting behave on it. The fixture opens the book at
// font size 16 and a 300x400 viewport, and its helpers turn page positions and bookmark paths into
// navigation, releasing every EngineLocation they obtain. The PaginateTest cases skip the host and
// call engine::Paginate directly on hand-built ItemLayouts of fixed-height lines. This shows which
// line each screen ends on under breaks, widow and orphan rules and keep-with-next.
const char kUrl[] = "file:///books/layout.epub";

// Each paragraph passes Words a distinct prefix, "p0w", "p1w" and so on, so no two paragraphs
// share text.
std::string Paragraphs(int count, int words) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        body += "<p>" + Words(words, "p" + std::to_string(i) + "w") + "</p>\n";
    }
    return body;
}

// A 1x1 PNG header is all the engine reads of an image.
std::string PngHeader(int width, int height) {
    // Writes the PNG signature, then an IHDR chunk length and type, then width and height as
    // big-endian 32-bit values. For 120 the four bytes are 0, 0, 0, 120. Thirteen zero bytes pad
    // the result.
    std::string png = "\x89PNG\r\n\x1a\n";
    png += std::string("\0\0\0\x0dIHDR", 8);
    for (int value : {width, height}) {
        png += static_cast<char>((value >> 24) & 0xFF);
        png += static_cast<char>((value >> 16) & 0xFF);
        png += static_cast<char>((value >> 8) & 0xFF);
        png += static_cast<char>(value & 0xFF);
    }
    return png + std::string(13, '\0');
}

class LayoutTest : public testing::Test {
protected:
    // c1 holds a heading and 30 paragraphs of 40 words, so it spans several screens. c2 holds
    // three links (into c3 with a fragment, outside the book, and to an id in c2 itself), the
    // local target, an image and a character outside the Basic Multilingual Plane. c3 puts three
    // paragraphs before its target.
    static std::string TestBook() {
        return enginetest::BuildBook(
            {
                {"OEBPS/c1.xhtml", "<h1>One</h1>\n" + Paragraphs(30, 40)},
                {"OEBPS/c2.xhtml",
                 "<p>See <a href=\"c3.xhtml#target\">the target</a> and "
                 "<a href=\"http://example.com/\">outside</a> and "
                 "<a href=\"#local\">here</a>.</p><p id=\"local\">Local</p>"
                 "<p><img src=\"pic.png\"/></p><p>After \U0001F40B whale</p>"},
                {"OEBPS/c3.xhtml", Paragraphs(3, 30) + "<p id=\"target\">Target</p>"},
            },
            {{"OEBPS/pic.png", PngHeader(120, 60)}});
    }

    void SetUp() override {
        // The book must be registered under kUrl before open can find it.
        host.addResource(kUrl, "application/epub+zip", TestBook());
        ASSERT_TRUE(host.open(kUrl));
        renderer = host.renderer();
        document = host.document();
        // Later tests rely on these exact values: hit-test scans stop at y 400, paints cover
        // 300x400, and a fresh renderer repeats font 16.
        renderer->setFontSize(16);
        renderer->setViewport(300, 400, true);
    }

    std::string currentBookmark() {
        EngineLocation* location = renderer->getCurrentLocation();
        // Yields the literal "null" when there is no current location, so comparisons stay string
        // comparisons.
        std::string text = location ? location->getBookmark().str() : "null";
        if (location) {
            location->release();
        }
        return text;
    }

    int currentPage() {
        EngineLocation* location = renderer->getCurrentLocation();
        // Assumes a current location exists; a null one is dereferenced.
        int page = static_cast<int>(location->getPagePosition());
        location->release();
        return page;
    }

    void goToPage(int page) {
        EngineLocation* location = document->getLocationFromPagePosition(page);
        // A failed ASSERT returns only from this helper, so the calling test goes on running.
        ASSERT_NE(location, nullptr) << page;
        renderer->navigateToLocation(location);
        location->release();
    }

    void goToItem(const std::string& path) {
        EngineLocation* location = document->getLocationFromBookmark(EngineString(path));
        ASSERT_NE(location, nullptr);
        renderer->navigateToLocation(location);
        location->release();
    }

    tqrender::SimpleHost host;
    // Both pointers come from host after open and are never released by the fixture.
    EngineRenderer* renderer = nullptr;
    EngineDocument* document = nullptr;
};

TEST_F(LayoutTest, PageCountIsExactAndEveryItemStartsANewScreen) {
    int pages = static_cast<int>(document->getPageCount());
    ASSERT_GT(pages, 4);
    int steps = 0;
    std::vector<std::string> starts;
    starts.push_back(currentBookmark());
    // Each successful step must raise the page position by exactly one, so the step count doubles
    // as the expected page.
    while (renderer->nextScreen()) {
        ++steps;
        EXPECT_EQ(currentPage(), steps);
        starts.push_back(currentBookmark());
    }
    // Stepping from page 0 to the last page takes pages - 1 steps, so the count must match
    // getPageCount exactly.
    EXPECT_EQ(steps + 1, pages);
    EXPECT_FALSE(renderer->nextScreen());  // at the end it stays
    EXPECT_EQ(currentPage(), pages - 1);
    // The first screens of the items are exactly the item paths.
    EXPECT_EQ(starts.front(), "OEBPS/c1.xhtml");
    EXPECT_NE(std::find(starts.begin(), starts.end(), "OEBPS/c2.xhtml"), starts.end());
    EXPECT_NE(std::find(starts.begin(), starts.end(), "OEBPS/c3.xhtml"), starts.end());
    // starts holds steps + 1 bookmarks, and decrementing first indexes the screen just returned
    // to; backward paging must reproduce the forward bookmarks exactly.
    while (renderer->previousScreen()) {
        --steps;
        EXPECT_EQ(currentBookmark(), starts[steps]);
    }
    EXPECT_EQ(steps, 0);
    EXPECT_FALSE(renderer->previousScreen());
    // Page positions run from 0 to pages - 1; both neighbours outside that range must give no
    // location.
    EXPECT_EQ(document->getLocationFromPagePosition(pages), nullptr);
    EXPECT_EQ(document->getLocationFromPagePosition(-1), nullptr);
}

TEST_F(LayoutTest, EveryScreensLocationResolvesToThatScreen) {
    for (double font : {16.0, 28.0}) {
        // Four layouts in all, two fonts by two viewports. The page count is re-read after each,
        // since relayout changes it.
        for (auto [width, height] : {std::pair{300, 400}, std::pair{480, 800}}) {
            renderer->setFontSize(font);
            renderer->setViewport(width, height, true);
            int pages = static_cast<int>(document->getPageCount());
            for (int page = 0; page < pages; ++page) {
                std::string text;
                // text receives the bookmark used to reach the page; the current bookmark must
                // read back the same string.
                ASSERT_TRUE(tqtest::ShowPageByItsBookmark(*document, *renderer, page, text));
                EXPECT_EQ(currentPage(), page) << text;
                EXPECT_EQ(currentBookmark(), text);
            }
        }
    }
}

TEST_F(LayoutTest, TheFirstCharacterOnScreenStaysOnScreenAfterRelayout) {
    goToPage(3);
    std::string before = currentBookmark();
    // Viewport and font both change after the bookmark is taken. The old bookmark is then resolved
    // in the new layout and must name the page now shown.
    renderer->setViewport(480, 800, true);
    renderer->setFontSize(22);
    EngineLocation* old = document->getLocationFromBookmark(EngineString(before));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(currentPage(), static_cast<int>(old->getPagePosition()));
    old->release();
}

TEST_F(LayoutTest, LinksOnTheScreenResolveInsideTheBook) {
    goToItem("OEBPS/c2.xhtml");
    // All three links of c2 sit on its first screen.
    ASSERT_EQ(renderer->getLinkCount(), 3);
    EngineLocation *begin = nullptr, *end = nullptr, *target = nullptr;

    ASSERT_TRUE(renderer->getLinkInfo(0, &begin, &end, &target));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->getBookmark().str(), "OEBPS/c3.xhtml#point(/1/2/7)");
    EngineRange* range = renderer->createRange(begin, end);
    // The link text "the target" fits on one line, so its range yields a single box.
    ASSERT_EQ(range->getBoxCount(), 1);
    double x0, y0, x1, y1;
    ASSERT_TRUE(range->getBox(0, &x0, &y0, &x1, &y1, nullptr));
    range->release();
    EXPECT_LT(x0, x1);
    EXPECT_LT(y0, y1);
    EngineLocation* hit = nullptr;
    EXPECT_EQ(renderer->hitTest((x0 + x1) / 2, (y0 + y1) / 2, 6, &hit), dpdoc::HK_TEXT);
    ASSERT_NE(hit, nullptr);
    // The centre of the link's box must lie strictly between the link's start and end.
    EXPECT_GT(hit->compare(begin), 0);
    EXPECT_LT(hit->compare(end), 0);
    hit->release();
    // Following it, as the reader does, lands on the target's screen.
    renderer->navigateToLocation(target);
    double targetPage = target->getPagePosition();
    EXPECT_EQ(currentPage(), static_cast<int>(targetPage));
    begin->release();
    end->release();
    target->release();

    // Following the first link left c2, so the screen is restored before the remaining links are
    // read.
    goToItem("OEBPS/c2.xhtml");
    ASSERT_TRUE(renderer->getLinkInfo(1, &begin, &end, &target));
    // An external link still reports its start and end, which need releasing, but no target.
    EXPECT_EQ(target, nullptr);  // out of the book
    begin->release();
    end->release();
    ASSERT_TRUE(renderer->getLinkInfo(2, &begin, &end, &target));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->getBookmark().str(), "OEBPS/c2.xhtml#point(/1/2/2)");
    begin->release();
    end->release();
    target->release();
    // Index 3 is one past the last link and must fail.
    EXPECT_FALSE(renderer->getLinkInfo(3, &begin, &end, &target));
}

TEST_F(LayoutTest, HitTestTellsTextFromImagesAndEmptySpace) {
    goToItem("OEBPS/c2.xhtml#point(/1/2/3)");
    EngineLocation* hit = nullptr;
    // The image box is 120x60 at the left of the content box, on the screen's third block.
    bool foundImage = false;
    // Walks down the column x = 60, inside the 120-pixel-wide image, in 4-pixel steps and stops at
    // the first image hit. Each hit of any kind is released.
    for (int y = 0; y < 400 && !foundImage; y += 4) {
        int kind = renderer->hitTest(60, y, 6, &hit);
        if (hit) {
            if (kind == dpdoc::HK_IMAGE) {
                EXPECT_EQ(hit->getBookmark().str(), "OEBPS/c2.xhtml#point(/1/2/3/1)");
                foundImage = true;
            }
            hit->release();
        }
    }
    EXPECT_TRUE(foundImage);
    // The bottom-right corner pixel holds no content and must clear hit to null.
    EXPECT_EQ(renderer->hitTest(299, 399, 6, &hit), dpdoc::HK_NONE);
    EXPECT_EQ(hit, nullptr);
}

TEST_F(LayoutTest, PaintFillsTheRectangleAndDrawsText) {
    tqrender::BgrSurface surface(300, 400);
    // Pure green: neither black nor blue text on white can make it.
    for (std::size_t i = 0; i < surface.bytes().size(); i += 3) {
        // Bytes go in blue, green, red order per pixel, so 0, FF, 0 is pure green.
        surface.bytes()[i] = 0;
        surface.bytes()[i + 1] = 0xFF;
        surface.bytes()[i + 2] = 0;
    }
    renderer->paint(0, 0, 300, 400, &surface);
    EXPECT_TRUE(host.renderErrors.empty());
    int dark = 0, untouched = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 300; ++x) {
            const unsigned char* p = surface.pixel(x, y);
            // dark counts pixels whose three channels are all below 100, meaning glyph ink.
            dark += p[0] < 100 && p[1] < 100 && p[2] < 100;
            untouched += p[0] == 0 && p[1] == 0xFF && p[2] == 0;
        }
    }
    EXPECT_GT(dark, 500);
    // No pixel may keep the fill, so paint must cover the whole rectangle, background included.
    EXPECT_EQ(untouched, 0);
    // One paint call locks the surface once and unlocks it once.
    EXPECT_EQ(surface.locks, 1);
    EXPECT_EQ(surface.unlocks, 1);
}

// A screen painted after the viewport changed twice is the screen a renderer given that
// viewport from the start paints (the canvas of the first viewport is not reused).
TEST_F(LayoutTest, ScreensPaintedAfterTheViewportChangesMatchAFreshRenderer) {
    tqrender::BgrSurface first(300, 400);
    // Painting first makes the renderer build output for 300x400 before the viewport changes.
    renderer->paint(0, 0, 300, 400, &first);
    renderer->setViewport(220, 330, true);
    renderer->setViewport(240, 360, true);
    // goToPage runs after the last viewport change, so page 3 refers to the 240x360 layout, the
    // same page the fresh renderer shows.
    goToPage(3);
    tqrender::BgrSurface changed(240, 360);
    renderer->paint(0, 0, 240, 360, &changed);

    tqrender::SimpleHost fresh;
    fresh.addResource(kUrl, "application/epub+zip", TestBook());
    ASSERT_TRUE(fresh.open(kUrl));
    fresh.renderer()->setFontSize(16);
    fresh.renderer()->setViewport(240, 360, true);
    EngineLocation* location = fresh.document()->getLocationFromPagePosition(3);
    ASSERT_NE(location, nullptr);
    fresh.renderer()->navigateToLocation(location);
    location->release();
    tqrender::BgrSurface expected(240, 360);
    fresh.renderer()->paint(0, 0, 240, 360, &expected);
    EXPECT_TRUE(host.renderErrors.empty());
    // The two buffers must match byte for byte.
    EXPECT_TRUE(changed.bytes() == expected.bytes());
}

TEST_F(LayoutTest, PaintFailuresAreReportedNotDrawn) {
    tqrender::BgrSurface refused(300, 400);
    refused.refuse = true;
    renderer->paint(0, 0, 300, 400, &refused);
    ASSERT_EQ(host.renderErrors.size(), 1u);
    // rfind with position 0 tests that the message begins with the code.
    EXPECT_EQ(host.renderErrors[0].rfind("E_RENDER_SURFACE", 0), 0u);

    tqrender::BgrSurface wrongLayout(300, 400);
    wrongLayout.pixelLayout = 2;
    renderer->paint(0, 0, 300, 400, &wrongLayout);
    ASSERT_EQ(host.renderErrors.size(), 2u);
    EXPECT_EQ(host.renderErrors[1].rfind("E_RENDER_PIXEL_LAYOUT", 0), 0u);
    // The pixel layout is rejected before the surface is ever locked.
    EXPECT_EQ(wrongLayout.locks, 0);
}

TEST(PaginateTest, LinesAreNeverCutAndBreaksStartScreens) {
    engine::ItemLayout item;
    item.blocks.resize(2);
    item.blocks[1].breakBefore = true;
    item.blocks[1].firstLine = 3;
    float top = 0;
    for (int i = 0; i < 5; ++i) {
        engine::Line line;
        line.top = top;
        line.height = 40;
        line.block = i < 3 ? 0 : 1;
        top += 40;
        item.lines.push_back(line);
    }
    engine::Paginate(item, 100);
    ASSERT_EQ(item.screens.size(), 3u);
    EXPECT_EQ(item.screens[0].endLine, 2u);  // the third line would end at 120 > 100
    EXPECT_EQ(item.screens[1].firstLine, 2u);
    EXPECT_EQ(item.screens[1].endLine, 3u);  // block 1 asks for a new screen
    EXPECT_EQ(item.screens[2].firstLine, 3u);
    EXPECT_FLOAT_EQ(item.screens[2].top, 120);

    engine::ItemLayout empty;
    engine::Paginate(empty, 100);
    // Even an item with no lines gets one screen.
    EXPECT_EQ(empty.screens.size(), 1u);
}

// Lines of 10 px in blocks of the given sizes, running text.
engine::ItemLayout Paragraphs(const std::vector<std::uint32_t>& lineCounts) {
    // Lines stack with no gaps, so line n has top 10n, and each line records the index of the
    // block being built.
    engine::ItemLayout item;
    float top = 0;
    for (std::uint32_t count : lineCounts) {
        engine::Block block;
        block.firstLine = static_cast<std::uint32_t>(item.lines.size());
        block.lineCount = count;
        for (std::uint32_t i = 0; i < count; ++i) {
            engine::Line line;
            line.top = top;
            line.height = 10;
            line.block = static_cast<std::uint32_t>(item.blocks.size());
            top += 10;
            item.lines.push_back(line);
        }
        item.blocks.push_back(block);
    }
    return item;
}

TEST(PaginateTest, ParagraphsKeepTwoLinesOnEachSideOfABreak) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> blocks;
        std::uint32_t firstEnd;  // where the first screen of 50 px ends
    };
    // A 50-pixel screen holds five lines, and firstEnd is where the rules move that cut. For {4,
    // 3}, cutting at 5 leaves one line of block 1 at the bottom, so the cut moves to 4. For {1, 5}
    // or {6}, cutting at 5 carries one line over, so one more follows it, giving 4. For {3, 3}
    // neither side can keep two lines, so the cut drops to 3 and the paragraph moves whole.
    const Case cases[] = {
        {"a fitting break stays", {3, 4}, 5},
        {"one line left behind moves down", {4, 3}, 4},
        {"one line carried over brings one more", {1, 5}, 4},
        {"the same in a paragraph that opens the screen", {6}, 4},
        {"a paragraph split 2+1 moves whole", {3, 3}, 3},
        {"a two-line paragraph goes whole", {4, 2}, 4},
    };
    for (const Case& c : cases) {
        engine::ItemLayout item = Paragraphs(c.blocks);
        engine::Paginate(item, 50);
        ASSERT_GE(item.screens.size(), 2u) << c.what;
        EXPECT_EQ(item.screens[0].endLine, c.firstEnd) << c.what;
        EXPECT_EQ(item.screens[1].firstLine, c.firstEnd) << c.what;
        // The second screen starts where the first ended, at 10 pixels per line.
        EXPECT_FLOAT_EQ(item.screens[1].top, static_cast<float>(c.firstEnd) * 10) << c.what;
    }
}

TEST(PaginateTest, AHeadingDoesNotEndAScreen) {
    engine::ItemLayout item = Paragraphs({3, 1, 1, 4});
    item.blocks[1].keepWithNext = true;  // a chapter heading and its subtitle
    item.blocks[2].keepWithNext = true;
    engine::Paginate(item, 60);
    ASSERT_EQ(item.screens.size(), 2u);
    EXPECT_EQ(item.screens[0].endLine, 3u);  // both headings open the second screen

    // Headings filling the screen from its top stay together where they are.
    engine::ItemLayout alone = Paragraphs({1, 1, 8});
    alone.blocks[0].keepWithNext = true;
    alone.blocks[1].keepWithNext = true;
    // Two 10-pixel headings fill a 20-pixel screen from its top. Moving them would leave that
    // screen empty, so they end it.
    engine::Paginate(alone, 20);
    EXPECT_EQ(alone.screens[0].endLine, 2u);
}

TEST(PaginateTest, ALongLeadInKeepsOnlyItsLastTwoLinesWithWhatFollows) {
    engine::ItemLayout item = Paragraphs({1, 6, 4});
    item.blocks[1].keepWithNext = true;
    engine::Paginate(item, 70);  // would end after the lead-in's last line
    ASSERT_GE(item.screens.size(), 2u);
    EXPECT_EQ(item.screens[0].endLine, 5u);
}

}  // namespace
