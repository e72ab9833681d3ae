// The location text: what the engine writes and what it reads back.

#include <gtest/gtest.h>

#include <string>

#include "engine/bookmark.h"
#include "tests/engine/epub_builder.h"
#include "tools/render/simple_host.h"

namespace {

// The book is opened from this URL, and the warning text checked below includes it after the
// warning code.
const char kUrl[] = "file:///books/marks.epub";

class BookmarkTest : public testing::Test {
protected:
    void SetUp() override {
        // Three items: a.htm is also a prefix of a.html, so a read that matched by prefix would
        // pick the wrong item, and the odd name can only be written with its reserved bytes
        // percent-escaped.
        host.addResource(
            kUrl, "application/epub+zip",
            enginetest::BuildBook({
                {"OEBPS/Text/a.html", "<p id=\"intro\">Hello world</p><p>Second <em>para</em></p>"},
                {"OEBPS/Text/a.htm", "<p>The short name</p>"},
                {"OEBPS/Text/odd @;&#?+%.xhtml", "<p>Odd name</p>"},
            }));
        ASSERT_TRUE(host.open(kUrl));
        // After this call the book is laid out; the page-count test below depends on that.
        host.renderer()->setViewport(300, 400, true);
    }

    // The text of the location read from `text`, or "null".
    std::string roundTrip(const std::string& text) {
        // Gives null when the text breaks the grammar or names no item in the book; the string
        // "null" then stands for that case in the expected values.
        EngineLocation* location = host.document()->getLocationFromBookmark(EngineString(text));
        if (!location) {
            return "null";
        }
        std::string result = location->getBookmark().str();
        // The caller owns the location and must release it after taking its text.
        location->release();
        return result;
    }

    tqrender::SimpleHost host;
};

// Each case reads a text and compares the location's written form, which is the canonical one. For
// example, offset 999 in "Hello world" is clamped to 11, its length, and a zero offset is dropped;
// an id is turned into its point path.
TEST_F(BookmarkTest, ReadsAndWritesTheGrammar) {
    const std::string a = "OEBPS/Text/a.html";
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {a, a},
        {a + "#point(/1/2/1/1:6)", a + "#point(/1/2/1/1:6)"},
        {a + "#point(/1/2/1/1:0)", a + "#point(/1/2/1/1)"},
        {a + "#point(:1)", a + "#point(:1)"},
        {a + "#point(/1/2/1/1:999)", a + "#point(/1/2/1/1:11)"},  // offset clamped
        {a + "#point(/1/2/9/1)", a + "#point(/1/2/2/1)"},         // index clamped
        {a + "#point(/1/2/1/1/5)", a + "#point(/1/2/1/1)"},       // text has no children
        {a + "#point(/0)", a + "#point(/1)"},
        {a + "#intro", a + "#point(/1/2/1)"},
        {a + "#nosuchid", a},
        {a + "#element(/1/2/2)", a + "#point(/1/2/2)"},
        {"OEBPS/Text/a.htm", "OEBPS/Text/a.htm"},  // exact match, not a prefix of a.html
        {"OEBPS/Text/a.htm#point(/1/2/1/1:4)", "OEBPS/Text/a.htm#point(/1/2/1/1:4)"},
        {"OEBPS/Text/odd%20%40%3B%26%23%3F%2B%25.xhtml#point(/1/2/1)",
         "OEBPS/Text/odd%20%40%3B%26%23%3F%2B%25.xhtml#point(/1/2/1)"},
        {std::string(kUrl) + "/" + a + "#point(/1/2/2)", a + "#point(/1/2/2)"},
        {"OEBPS/Text/a.h", "null"},  // a prefix names no item
        {a + "#point(/x)", "null"},
        {a + "#point(/1:2", "null"},
        {a + "#element(/1:3)", "null"},
        {"OEBPS/Text/%zz.html", "null"},
    };
    // The streamed input names the failing case, since many share one test.
    for (const Case& c : cases) {
        EXPECT_EQ(roundTrip(c.text), c.expected) << c.text;
    }
}

// A laid-out book keeps only the shown item's document; the others are parsed again when a
// location in them is read or written, and go to the same places.
TEST_F(BookmarkTest, ItemsLaidOutAndLetGoOfStillResolve) {
    // More than two pages means layout ran, which is what makes the other items' documents get let
    // go.
    ASSERT_GT(host.document()->getPageCount(), 2.0);
    const std::string item = "OEBPS/Text/a.htm#point(/1/2/1/1:4)";
    EXPECT_EQ(roundTrip(item), item);
    EXPECT_EQ(roundTrip("OEBPS/Text/a.html#intro"), "OEBPS/Text/a.html#point(/1/2/1)");
    EngineLocation* location = host.document()->getLocationFromBookmark(EngineString(item));
    ASSERT_NE(location, nullptr);
    // The location is released only after navigating, because the renderer reads it during the
    // call.
    ASSERT_TRUE(host.renderer()->navigateToLocation(location));
    location->release();
    EngineLocation* current = host.renderer()->getCurrentLocation();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->getBookmark().str(), "OEBPS/Text/a.htm");  // its screen starts the item
    current->release();
}

TEST_F(BookmarkTest, AnUnknownItemGivesTheWarning) {
    EXPECT_EQ(roundTrip("OEBPS/Text/zzz.html#point(/1)"), "null");
    // Exactly one warning is expected: the code, then the book URL, then the text exactly as it
    // was read.
    ASSERT_EQ(host.documentErrors.size(), 1u);
    EXPECT_EQ(host.documentErrors[0],
              std::string("W_PKG_BKMK_INVALID ") + kUrl + " OEBPS/Text/zzz.html#point(/1)");
    // One warning gives one change notice to the host.
    EXPECT_EQ(host.errorListChanges, 1);
}

TEST_F(BookmarkTest, TheErrorListKeepsABoundedNumberOfWarnings) {
    // Each unknown name is a separate warning, so 1500 of them overflow the list's bound.
    for (int i = 0; i < 1500; ++i) {
        EXPECT_EQ(roundTrip("OEBPS/Text/zzz" + std::to_string(i) + ".html"), "null");
    }
    EngineErrorList* list = host.document()->getErrorList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getCount(), 1000);
    list->release();
    // The list stops at 1000 entries, but the host is still told of all 1500.
    EXPECT_EQ(host.documentErrors.size(), 1500u) << "every warning is still told";
}

TEST_F(BookmarkTest, AnEmptyTextGivesNoLocationAndNoWarning) {
    // Unlike an unknown item, an empty text gives null without any warning.
    EXPECT_EQ(roundTrip(""), "null");
    EXPECT_TRUE(host.documentErrors.empty());
}

TEST(BookmarkWriteTest, EscapesEveryByteOutsideThePrintableSetAndTheReservedOnes) {
    // With no fragment written, the output is only the escaped path. For example, a space becomes
    // %20, é's two UTF-8 bytes become %C3%A9, and ~, ! and . stay as they are.
    auto dom = engine::Dom::Parse("<html/>");
    EXPECT_EQ(engine::WriteBookmark("a b#?+%&;@\x7F\xC3\xA9~!.x", *dom, engine::Position::Begin(0)),
              "a%20b%23%3F%2B%25%26%3B%40%7F%C3%A9~!.x");
}

}  // namespace
