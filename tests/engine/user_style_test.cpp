// The user style sheet: requested once, lazily, and its effects on the page.

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/epub_builder.h"
#include "tools/render/simple_host.h"

namespace {

const char kUrl[] = "file:///books/style.epub";

// `bookCss` goes into the chapter's own style element.
std::string Book(const std::string& bookCss = "") {
    std::string body = bookCss.empty() ? "" : "<style>" + bookCss + "</style>";
    for (int i = 0; i < 20; ++i) {
        body += "<p>" + enginetest::Words(60) + " <a href=\"#x\">link</a></p>";
    }
    return enginetest::BuildBook({{"OEBPS/c1.xhtml", body}});
}

struct Opened {
    explicit Opened(const std::string& css, int width = 300, int height = 400,
                    const std::string& bookCss = "") {
        if (!css.empty()) {
            host.setUserStyleSheet(css);
        }
        host.addResource(kUrl, "application/epub+zip", Book(bookCss));
        ok = host.open(kUrl);
        if (ok) {
            host.renderer()->setFontSize(16);
            host.renderer()->setViewport(width, height, true);
        }
    }
    tqrender::SimpleHost host;
    bool ok = false;
};

TEST(UserStyleTest, TheSheetIsRequestedOnceAtFirstLayout) {
    Opened book("p { line-height:120%; }");
    ASSERT_TRUE(book.ok);
    EXPECT_EQ(book.host.userSheetRequests, 0);  // neither setURL nor setViewport lays out
    double pages = book.host.document()->getPageCount();
    EXPECT_GT(pages, 1);
    EXPECT_EQ(book.host.userSheetRequests, 1);
    book.host.renderer()->setViewport(480, 800, true);
    book.host.renderer()->setFontSize(24);
    book.host.document()->getPageCount();
    tqrender::BgrSurface surface(480, 800);
    book.host.renderer()->paint(0, 0, 480, 800, &surface);
    EXPECT_EQ(book.host.userSheetRequests, 1);
}

TEST(UserStyleTest, NoSheetIsNoError) {
    Opened book("");
    ASSERT_TRUE(book.ok);
    EXPECT_GT(book.host.document()->getPageCount(), 1);
    EXPECT_EQ(book.host.userSheetRequests, 1);
    EXPECT_TRUE(book.host.documentErrors.empty());
}

TEST(UserStyleTest, BodyBackgroundFillsTheWholeScreen) {
    Opened book("body {  background-color: #123456; color: #FFFFFF; }");
    ASSERT_TRUE(book.ok);
    tqrender::BgrSurface surface(300, 400);
    book.host.renderer()->paint(0, 0, 300, 400, &surface);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{299, 399}, std::pair{299, 0}}) {
        const unsigned char* pixel = surface.pixel(x, y);
        EXPECT_EQ(pixel[0], 0x56);  // blue first
        EXPECT_EQ(pixel[1], 0x34);
        EXPECT_EQ(pixel[2], 0x12);
    }
    int white = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 300; ++x) {
            white += surface.pixel(x, y)[0] > 0xF0 && surface.pixel(x, y)[2] > 0xF0;
        }
    }
    EXPECT_GT(white, 200);  // the text took the sheet's colour
}

// The page's margins: the user's @page rule, else the book's, else the engine's own (20 and 16
// pixels at 480x800), which the reader's "Normal" and "None" margins (no sheet, or one with no
// @page rule) both show.
TEST(UserStyleTest, PageMarginsLeaveNoInkAtTheEdges) {
    struct Case {
        const char* userCss;
        const char* bookCss;
        int side, top;  // pixels
    };
    const Case cases[] = {
        {"@page { margin: 60pt  60pt  60pt  60pt; }", "", 80, 80},  // 60pt at 96 per inch
        {"", "", 19, 16},
        {"p {  line-height:80%; }", "", 19, 16},
        {"", "@page { margin: 0 }", 0, 0},
        {"", "@page { margin: 40px 30px }", 30, 40},
        {"@page { margin: 20pt  20pt  20pt  20pt; }", "@page { margin: 0 !important }", 27, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.userCss) + " | " + c.bookCss);
        Opened book(c.userCss, 480, 800, c.bookCss);
        ASSERT_TRUE(book.ok);
        tqrender::BgrSurface surface(480, 800);
        book.host.renderer()->paint(0, 0, 480, 800, &surface);
        int inkInMargins = 0, inkInside = 0, inkAlongTheLeftMargin = 0;
        for (int y = 0; y < 800; ++y) {
            for (int x = 0; x < 480; ++x) {
                const unsigned char* p = surface.pixel(x, y);
                const bool ink = p[0] < 0xF0 || p[1] < 0xF0 || p[2] < 0xF0;
                const bool inMargin = x < c.side - 2 || x >= 480 - c.side + 2 || y < c.top - 2 ||
                                      y >= 800 - c.top + 2;
                (inMargin ? inkInMargins : inkInside) += ink;
                inkAlongTheLeftMargin += ink && x >= c.side && x < c.side + 4;
            }
        }
        EXPECT_EQ(inkInMargins, 0);
        EXPECT_GT(inkInside, 1000);
        EXPECT_GT(inkAlongTheLeftMargin, 20);  // the lines start at the margin, not further in
    }
}

TEST(UserStyleTest, TallerLinesGiveMoreScreens) {
    Opened tight("p {  line-height:80%; }");
    Opened loose("p {  line-height:180%; }");
    ASSERT_TRUE(tight.ok);
    ASSERT_TRUE(loose.ok);
    double tightPages = tight.host.document()->getPageCount();
    double loosePages = loose.host.document()->getPageCount();
    EXPECT_GT(loosePages, tightPages * 1.8);
}

TEST(UserStyleTest, TheUsersLinkColourWinsOverTheEngines) {
    Opened book("a {  color: #FF0000; }");
    ASSERT_TRUE(book.ok);
    tqrender::BgrSurface surface(300, 400);
    book.host.renderer()->paint(0, 0, 300, 400, &surface);
    int red = 0, blue = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 300; ++x) {
            const unsigned char* p = surface.pixel(x, y);
            red += p[2] > 200 && p[0] < 80 && p[1] < 80;
            blue += p[0] > 200 && p[2] < 80 && p[1] < 80;
        }
    }
    EXPECT_GT(red, 20);
    EXPECT_EQ(blue, 0);
}

}  // namespace
