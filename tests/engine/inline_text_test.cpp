// Soft hyphens and right-to-left text in a book (paragraphs, inline isolates, lists, tables,
// the document's and the package's language): where they are drawn, and taps and ranges that
// find the same characters (the DOM text is what locations count).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/dom.h"
#include "engine/text_direction.h"
#include "tests/engine/epub_builder.h"
#include "tools/render/simple_host.h"

namespace {

// These tests check how soft hyphens and right-to-left text are placed, and whether taps and
// ranges land on the right characters. Each case builds a one-chapter book inside a Book, which
// opens it in a SimpleHost with a 300 by 400 viewport and font size 16. Character positions are
// named by bookmarks: the item path, then a node path, then a DOM text offset. Ranges built from
// two bookmarks give on-screen boxes, and hitTest maps a point back to a bookmark. Painted pixels
// are checked through Inked.
const char kUrl[] = "file:///books/text.epub";
const char kItem[] = "OEBPS/c1.xhtml";
constexpr int kWidth = 300, kHeight = 400;

// The constructor adds the book as a resource before open(), then sets the font size and viewport;
// every box, tap and paint after that sees the same layout.
class Book {
public:
    explicit Book(const std::string& body) {
        host_.addResource(kUrl, "application/epub+zip", enginetest::BuildBook({{kItem, body}}));
        // EXPECT rather than ASSERT: a book that fails to open lets the case run on, and the later
        // box and tap checks fail in its place.
        EXPECT_TRUE(host_.open(kUrl));
        renderer()->setFontSize(16);
        renderer()->setViewport(kWidth, kHeight, true);
    }
    EngineRenderer* renderer() { return host_.renderer(); }

    // The location of a character of the first paragraph's text.
    EngineLocation* at(int offset, const std::string& text = "/1/2/1/1") {
        // For offset 5 this asks for "OEBPS/c1.xhtml#point(/1/2/1/1:5)"; the caller releases the
        // returned location.
        return host_.document()->getLocationFromBookmark(EngineString(
            std::string(kItem) + "#point(" + text + ":" + std::to_string(offset) + ")"));
    }

    // The box of the characters [from, to) of the first paragraph, on the first screen.
    bool box(int from, int to, double& x0, double& y0, double& x1, double& y1,
             const std::string& text = "/1/2/1/1") {
        EngineLocation* begin = at(from, text);
        EngineLocation* end = at(to, text);
        // The range is released before its two end locations.
        EngineRange* range = renderer()->createRange(begin, end);
        // The && short-circuits, so getBox runs only when the range has exactly one box. A pair of
        // characters split across lines or direction stretches returns false rather than a partial
        // box.
        bool found = range->getBoxCount() == 1 && range->getBox(0, &x0, &y0, &x1, &y1, nullptr);
        range->release();
        begin->release();
        end->release();
        return found;
    }

    // The offset in text node `text` of the character under (x, y); -1 for none, -2 for a
    // character of another node.
    int offsetAt(double x, double y, const std::string& text = "/1/2/1/1") {
        EngineLocation* hit = nullptr;
        // The hit location, when there is one, is owned here; it is released as soon as its
        // bookmark is read.
        renderer()->hitTest(x, y, 6, &hit);
        if (!hit) {
            return -1;
        }
        std::string found = hit->getBookmark().str();
        hit->release();
        const std::string node = std::string(kItem) + "#point(" + text;
        // A bookmark that names the node with no ":offset" counts as offset 0.
        if (found == node + ")") {
            return 0;
        }
        // rfind with position 0 is a prefix test. Requiring the ":" after the path keeps node
        // "/1/2/1/1" from matching a bookmark for "/1/2/1/10".
        if (found.rfind(node + ":", 0) != 0) {
            return -2;
        }
        // stoi reads the digits after the colon and stops at ")": "...#point(/1/2/1/1:21)" gives
        // 21.
        return std::stoi(found.substr(node.size() + 1));
    }

    std::unique_ptr<tqrender::BgrSurface> paint() {
        auto surface = std::make_unique<tqrender::BgrSurface>(kWidth, kHeight);
        renderer()->paint(0, 0, kWidth, kHeight, surface.get());
        return surface;
    }

private:
    tqrender::SimpleHost host_;
};

// True when any pixel of [x0, x1) by [y0, y1), clipped to the surface, has its second byte below
// 128, meaning a dark mark on the light page. An empty or fully clipped rectangle gives false.
bool Inked(const tqrender::BgrSurface& surface, int x0, int x1, int y0, int y1) {
    for (int y = std::max(y0, 0); y < std::min(y1, kHeight); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, kWidth); ++x) {
            if (surface.pixel(x, y)[1] < 128) {
                return true;
            }
        }
    }
    return false;
}

TEST(InlineTextTest, SoftHyphensBreakWithADrawnHyphenAndLeaveLocationsAlone) {
    // Each word is 15 characters of DOM text: "extra", the soft hyphen, "ordinary", a space.
    std::string words;
    for (int i = 0; i < 24; ++i) {
        words += "extra&shy;ordinary ";
    }
    for (bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "hyphens: manual" : "hyphens: none");
        Book book(std::string("<p style=\"text-align: left; hyphens: ") +
                  (manual ? "manual" : "none") + "\">" + words + "</p>");
        auto surface = book.paint();
        int hyphenated = 0;
        double x0, y0, x1, y1;
        // The box of character word*15+6, the "o" of "ordinary" (36 for word 2), drives the loop.
        // The loop ends at the first word whose "o" yields no single box.
        for (int word = 0; word < 24 && book.box(word * 15 + 6, word * 15 + 7, x0, y0, x1, y1);
             ++word) {
            double ax0, ay0, ax1, ay1;  // the "a" before the soft hyphen
            ASSERT_TRUE(book.box(word * 15 + 4, word * 15 + 5, ax0, ay0, ax1, ay1));
            // The "a" at word*15+4 and the "o" share a top only when no break fell at the soft
            // hyphen between them.
            if (ay0 == y0) {
                continue;  // the word stayed whole on its line
            }
            ++hyphenated;
            // "ordinary" opens the next line: a tap there finds its "o", counted in the DOM
            // text that holds the soft hyphen.
            EXPECT_EQ(book.offsetAt(x0 + 2, (y0 + y1) / 2), word * 15 + 6);
            // The hyphen is drawn after the "a" that ends the line above.
            EXPECT_TRUE(Inked(*surface, static_cast<int>(ax1) + 1, static_cast<int>(ax1) + 8,
                              static_cast<int>(ay0), static_cast<int>(ay1)));
        }
        // Under hyphens: none a soft hyphen offers no break, so no word may split. Under manual,
        // 24 such words in 300 pixels must split more than twice.
        if (manual) {
            EXPECT_GT(hyphenated, 2);
        } else {
            EXPECT_EQ(hyphenated, 0);
        }
    }
}

TEST(InlineTextTest, RightToLeftParagraphsStartAtTheRightAndTapsFindTheirCharacters) {
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";
    struct Case {
        const char* name;
        std::string body;
        bool rightToLeft;
        std::string text = "/1/2/1/1";  // the text node
    };
    // The div case reaches its text one level deeper, so its node path has an extra "/1".
    const Case cases[] = {
        {"dir attribute", "<p dir=\"rtl\">" + hebrew + "</p>", true},
        {"direction property", "<p style=\"direction: rtl\">" + hebrew + "</p>", true},
        {"inherited from a division", "<div dir=\"rtl\"><p>" + hebrew + "</p></div>", true,
         "/1/2/1/1/1"},
        {"first strong character", "<p>" + hebrew + " abc</p>", true},
        {"Latin first", "<p>abc " + hebrew + "</p>", false},
        {"dir ltr wins over the text", "<p dir=\"ltr\">" + hebrew + "</p>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Book book(c.body);
        double x0, y0, x1, y1;
        ASSERT_TRUE(book.box(0, 1, x0, y0, x1, y1, c.text));
        if (c.rightToLeft) {
            // The first character must start beyond 180 pixels for right-to-left, or end before
            // 120 pixels for left-to-right.
            EXPECT_GT(x0, kWidth * 0.6);
        } else {
            EXPECT_LT(x1, kWidth * 0.4);
        }
        EXPECT_EQ(book.offsetAt((x0 + x1) / 2, (y0 + y1) / 2, c.text), 0);
        double lx0, ly0, lx1, ly1;  // the last character of the first word
        ASSERT_TRUE(book.box(3, 4, lx0, ly0, lx1, ly1, c.text));
        // Only "Latin first" lacks a leading Hebrew word. There, offset 3 is the space after
        // "abc", which lies right of the "a". In every other case offset 3 is the fourth Hebrew
        // letter, drawn left of the first.
        const bool hebrewFirst = c.body.find("<p>abc") == std::string::npos;
        // The half-pixel allowance lets two boxes that touch still count as ordered.
        EXPECT_EQ(hebrewFirst, lx1 < x0 + 0.5) << "a Hebrew word reads from the right";
        EXPECT_EQ(book.offsetAt((lx0 + lx1) / 2, (ly0 + ly1) / 2, c.text), 3);
    }
}

TEST(InlineTextTest, DirAndUnicodeBidiOnInlineElementsIsolateEmbedAndOverride) {
    // In a right-to-left paragraph "C++" followed by Hebrew shows its pluses before the C
    // unless it is isolated as left-to-right; <bdo> draws its letters in the order it says.
    const std::string hebrew = "\u05D0\u05D1\u05D2";
    struct Case {
        const char* name;
        std::string inner;  // the element holding "C++" or "abc"
        bool firstAtLeft;   // its first character left of its second
    };
    const Case cases[] = {
        {"plain span", "<span>C++</span>", false},
        {"span dir=ltr", "<span dir=\"ltr\">C++</span>", true},
        {"bdo dir=rtl", "<bdo dir=\"rtl\">abc</bdo>", false},
        {"span dir=auto", "<span dir=\"auto\">C++</span>", true},
        {"CSS embedding", "<span style=\"direction: ltr; unicode-bidi: embed\">C++</span>", true},
        {"CSS override", "<span style=\"direction: rtl; unicode-bidi: bidi-override\">abc</span>",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The element is the paragraph's second child, after the first Hebrew word and its space,
        // so its text is at "/1/2/1/2/1".
        Book book("<p dir=\"rtl\">" + hebrew + " " + c.inner + " " + hebrew + "</p>");
        double x0, y0, x1, y1, sx0, sy0, sx1, sy1;
        const std::string text = "/1/2/1/2/1";  // the element's text
        ASSERT_TRUE(book.box(0, 1, x0, y0, x1, y1, text));
        ASSERT_TRUE(book.box(1, 2, sx0, sy0, sx1, sy1, text));
        // The order is read from the left edges of the element's first and second characters.
        EXPECT_EQ(c.firstAtLeft, x0 < sx0);
        // Taps still find the element's own characters.
        EXPECT_EQ(book.offsetAt((x0 + x1) / 2, (y0 + y1) / 2, text), 0);
        EXPECT_EQ(book.offsetAt((sx0 + sx1) / 2, (sy0 + sy1) / 2, text), 1);
        // The paragraph's first Hebrew word still opens it at the right.
        double hx0, hy0, hx1, hy1;
        ASSERT_TRUE(book.box(0, 1, hx0, hy0, hx1, hy1));
        // The paragraph's opening letter, at "/1/2/1/1" offset 0, must lie right of both
        // characters of the element.
        EXPECT_GT(hx0, std::max(x1, sx1));
    }
}

TEST(InlineTextTest, ARangeAcrossADirectionChangeTakesOneBoxPerVisualStretch) {
    // "abc " then three Hebrew letters drawn right to left, then " def": the characters 2 to 5
    // ("c", the space, alef and bet) are two stretches with gimel between them.
    Book book("<p>abc \u05D0\u05D1\u05D2 def</p>");
    EngineLocation* begin = book.at(2);
    EngineLocation* end = book.at(6);
    EngineRange* range = book.renderer()->createRange(begin, end);
    // Offsets 2 and 3 ("c" and the space) run left to right; alef (4) and bet (5) run right to
    // left, with gimel (6) drawn past them. That gives two visual stretches.
    ASSERT_EQ(range->getBoxCount(), 2);
    for (int i = 0; i < 2; ++i) {
        double x0, y0, x1, y1;
        ASSERT_TRUE(range->getBox(i, &x0, &y0, &x1, &y1, nullptr));
        int offset = book.offsetAt((x0 + x1) / 2, (y0 + y1) / 2);
        EXPECT_GE(offset, 2);
        EXPECT_LT(offset, 6);
    }
    double gx0, gy0, gx1, gy1;  // gimel lies between the two boxes
    ASSERT_TRUE(book.box(6, 7, gx0, gy0, gx1, gy1));
    double x0, y0, x1, y1, x2, y2, x3, y3;
    // These return values go unchecked because the loop above already asserted both boxes.
    range->getBox(0, &x0, &y0, &x1, &y1, nullptr);
    range->getBox(1, &x2, &y2, &x3, &y3, nullptr);
    // The first box must end by gimel's left edge and the second begin at or after its right edge,
    // within half a pixel.
    EXPECT_LE(x1, gx0 + 0.5);
    EXPECT_GE(x2, gx1 - 0.5);
    range->release();
    begin->release();
    end->release();
}

TEST(InlineTextTest, RightToLeftTablesPutTheirFirstColumnAtTheRight) {
    for (bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "rtl" : "ltr");
        Book book(std::string("<table") + (rightToLeft ? " dir=\"rtl\"" : "") +
                  "><tr><td>one</td><td>two</td></tr></table>");
        double x0, y0, x1, y1, tx0, ty0, tx1, ty1;
        // "/1/2/1/1/1/1" is the text of the first cell and "/1/2/1/1/2/1" that of the second;
        // offsets 0 to 3 cover each whole word.
        ASSERT_TRUE(book.box(0, 3, x0, y0, x1, y1, "/1/2/1/1/1/1"));
        ASSERT_TRUE(book.box(0, 3, tx0, ty0, tx1, ty1, "/1/2/1/1/2/1"));
        EXPECT_EQ(y0, ty0) << "side by side";
        // Under rtl the first cell's left edge lies past the second cell's right edge; under ltr
        // it does not.
        EXPECT_EQ(rightToLeft, x0 > tx1);
        // A tap at the middle of a three-letter word lands on its middle character, offset 1.
        EXPECT_EQ(book.offsetAt((x0 + x1) / 2, (y0 + y1) / 2, "/1/2/1/1/1/1"), 1);
        EXPECT_EQ(book.offsetAt((tx0 + tx1) / 2, (ty0 + ty1) / 2, "/1/2/1/1/2/1"), 1);

        // Bordered cells that meet show one line between them, and both outer edges.
        Book framed(std::string("<table style=\"border-collapse: collapse\"") +
                    (rightToLeft ? " dir=\"rtl\"" : "") +
                    "><tr><td style=\"border: 2px solid #0000ff\">one</td>"
                    "<td style=\"border: 2px solid #0000ff\">two</td></tr></table>");
        ASSERT_TRUE(framed.box(0, 3, x0, y0, x1, y1, "/1/2/1/1/1/1"));
        auto surface = framed.paint();
        // A single pixel row through the middle of the first cell's text crosses every vertical
        // border.
        const int y = static_cast<int>((y0 + y1) / 2);
        int lines = 0;
        bool inLine = false;
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = surface->pixel(x, y);
            // Byte 0 is taken as blue and 1 and 2 as green and red, so only the #0000ff borders
            // pass.
            const bool blue = p[0] > 200 && p[1] < 60 && p[2] < 60;
            // Each entry into a blue run counts one line. Collapsed borders give the left edge,
            // the shared edge and the right edge, so three.
            lines += blue && !inLine ? 1 : 0;
            inLine = blue;
        }
        EXPECT_EQ(lines, 3);
    }
}

TEST(InlineTextTest, ListMarkersOfRightToLeftItemsStandAtTheRight) {
    Book book("<ol dir=\"rtl\"><li>\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD</li></ol>");
    double x0, y0, x1, y1;
    ASSERT_TRUE(book.box(0, 1, x0, y0, x1, y1, "/1/2/1/1/1"));
    auto surface = book.paint();
    // The marker must ink somewhere between 2 pixels right of the first character and the right
    // edge of the screen.
    EXPECT_TRUE(Inked(*surface, static_cast<int>(x1) + 2, kWidth, static_cast<int>(y0),
                      static_cast<int>(y1)))
        << "the marker right of the text";
    EXPECT_FALSE(
        Inked(*surface, 0, static_cast<int>(x0) - 60, static_cast<int>(y0), static_cast<int>(y1)))
        << "nothing far left of the two words";
}

TEST(InlineTextTest, TheFirstStrongCharacterOutsideIsolatesSetsTheDirection) {
    // Digits, spaces and punctuation are not strong, so "1. " is passed over and the alef decides.
    // In the second case "abc" comes first.
    EXPECT_TRUE(engine::StartsRightToLeft("1. \u05D0bc", 0));
    EXPECT_FALSE(engine::StartsRightToLeft("12 abc \u05D0", 0));
    // Text inside U+2066…U+2069 is skipped, so the Arabic letter after it decides.
    EXPECT_TRUE(engine::StartsRightToLeft("\u2066abc\u2069 \u0627", 0));
    // Scanning starts at byte 3, so the leading "a." is passed over and the alef decides.
    EXPECT_TRUE(engine::StartsRightToLeft("a. \u05D0", 3));  // after a list marker
    // No strong character at all gives false.
    EXPECT_FALSE(engine::StartsRightToLeft("123 ...", 0));
}

TEST(InlineTextTest, ThePackagesDirectionAndLanguageCountWhereTheDocumentSaysNothing) {
    struct Case {
        const char* name;
        std::string direction, language, html;  // direction: the spine's page progression
        bool rightToLeft;
    };
    const std::string plain = "<html xmlns=\"http://www.w3.org/1999/xhtml\">";
    // Language alone decides. A page progression overrides the language. The document's own
    // xml:lang overrides the package's language. The spaces around the language in the metadata
    // must not defeat the match.
    const Case cases[] = {
        {"Arabic book", "", "ar", plain, true},
        {"English book", "", "en", plain, false},
        {"pages turned right to left", "rtl", "en", plain, true},
        {"left to right whatever the language", "ltr", "ar", plain, false},
        {"the document's own language first", "", "ar",
         "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\">", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tqrender::SimpleHost host;
        host.addResource(
            kUrl, "application/epub+zip",
            enginetest::BuildEpub(
                {.metadata =
                     "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:language> " +
                     c.language + " </dc:language></metadata>",
                 .manifest = {{"c", "c1.xhtml", "application/xhtml+xml"}},
                 .pageProgressionDirection = c.direction,
                 .spine = {{"c"}},
                 .files = {{kItem, c.html + "<head><title>t</title></head><body><p>abc "
                                            "\u0645\u0631\u062D\u0628\u0627</p></body></html>"}}}));
        ASSERT_TRUE(host.open(kUrl));
        host.renderer()->setFontSize(16);
        host.renderer()->setViewport(kWidth, kHeight, true);
        // Offsets 0 to 1 cover the "a" that opens the paragraph; its box lands past the middle
        // (150 pixels) only for a right-to-left paragraph.
        EngineLocation* begin = host.document()->getLocationFromBookmark(
            EngineString(std::string(kItem) + "#point(/1/2/1/1:0)"));
        EngineLocation* end = host.document()->getLocationFromBookmark(
            EngineString(std::string(kItem) + "#point(/1/2/1/1:1)"));
        EngineRange* range = host.renderer()->createRange(begin, end);
        double x0 = 0, y0, x1, y1;
        ASSERT_TRUE(range->getBox(0, &x0, &y0, &x1, &y1, nullptr));
        EXPECT_EQ(c.rightToLeft, x0 > kWidth / 2) << x0;
        range->release();
        begin->release();
        end->release();
    }
}

TEST(InlineTextTest, TheDocumentLanguageSetsTheDirection) {
    // The match ignores case ("FA") and region subtags ("ar-EG"), while "hr" does not match.
    EXPECT_TRUE(engine::IsRightToLeftLanguage("he"));
    EXPECT_TRUE(engine::IsRightToLeftLanguage("ar-EG"));
    EXPECT_TRUE(engine::IsRightToLeftLanguage("FA"));
    EXPECT_FALSE(engine::IsRightToLeftLanguage("en-US"));
    EXPECT_FALSE(engine::IsRightToLeftLanguage("hr"));
    // WritesRightToLeft is checked from the DOM's first top-level node.
    auto rootOf = [](const engine::Dom& dom) { return dom.firstTopLevel(); };
    auto hebrew = engine::Dom::Parse(
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"he\"><body><p>x</p></body>"
        "</html>");
    EXPECT_EQ(engine::WritesRightToLeft(*hebrew, rootOf(*hebrew)), true);
    auto arabicBody = engine::Dom::Parse(
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body lang=\"ar\"><p>x</p></body></html>");
    // A lang on body counts when html names no language.
    EXPECT_EQ(engine::WritesRightToLeft(*arabicBody, rootOf(*arabicBody)), true);
    auto english = engine::Dom::Parse("<html lang=\"en\"><body><p>x</p></body></html>");
    EXPECT_EQ(engine::WritesRightToLeft(*english, rootOf(*english)), false);
    auto silent = engine::Dom::Parse("<html><body><p>x</p></body></html>");
    // With no language anywhere the answer is nullopt, not false, leaving the package to decide.
    EXPECT_EQ(engine::WritesRightToLeft(*silent, rootOf(*silent)), std::nullopt);
}

}  // namespace
