// Books made to break the engine: what one book may cost is bounded, documents too large or
// too deep for the parser lose nothing that follows, and every such case tells the error list.

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "engine/css.h"
#include "engine/dom.h"
#include "engine/layout_builder.h"
#include "engine/style.h"
#include "engine/text_context.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/laid_out_item.h"
#include "tests/support/occurrences.h"
#include "tools/render/simple_host.h"

namespace {

// Lays out a single item from a body fragment and optional CSS, with the body's margin set to zero
// so that only the fragment's own styles move its blocks; the tests then read the blocks, lines
// and segments of `laid.layout`.
struct Laid : tqtest::LaidOutItem {
    explicit Laid(const std::string& body, const std::string& css = "")
        : LaidOutItem("<html><body style=\"margin: 0\">" + body + "</body></html>", css, 400, 600) {
    }
};

// What opening a book from memory gave. `pages` stays 0 when the book did not open, and `errors`
// is filled either way.
struct Opened {
    bool opened = false;
    int pages = 0;
    std::vector<std::string> errors;
};

// Opens `book` in a fresh host under one fixed URL, with a 16 font size and a 300 by 400 viewport,
// counts its pages and paints the first screen once. The paint comes before the errors are copied,
// so anything reported while laying out or painting that screen is in the list too.
Opened Open(const std::string& book) {
    Opened result;
    tqrender::SimpleHost host;
    host.addResource("file:///books/hostile.epub", "application/epub+zip", book);
    result.opened = host.open("file:///books/hostile.epub");
    if (result.opened) {
        host.renderer()->setFontSize(16);
        host.renderer()->setViewport(300, 400, true);
        // `getPageCount` gives a floating count, and it is truncated to an int here.
        result.pages = static_cast<int>(host.document()->getPageCount());
        tqrender::BgrSurface surface(300, 400);
        host.renderer()->paint(0, 0, 300, 400, &surface);
    }
    // Copied whether or not the book opened, so a book refused outright still shows why.
    result.errors = host.documentErrors;
    return result;
}

TEST(HostileBookTest, ALongParagraphIsLaidOutInPiecesAndKeepsEveryWord) {
    // A piece may hold at most twice this, 131072 bytes.
    constexpr std::size_t kPiece = 64u << 10;
    struct Case {
        const char* name;
        std::string text;
    };
    // With no space anywhere, the paragraph cannot be split at a word and has to be cut inside it.
    std::string unbroken(300000, 'x');
    const std::vector<Case> cases = {
        {"words", enginetest::Words(50000)},
        {"one word", unbroken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The indent applies to every paragraph, so the "after" paragraph must be indented as
        // well, and only the first piece of the long one may be.
        Laid laid("<p>" + c.text + "</p><p>after</p>", "p { text-indent: 2em }");
        const auto& blocks = laid.layout.blocks;
        // For the unbroken word, 300000 bytes at no more than 131072 a piece need at least 3
        // pieces. The "after" block makes 4.
        ASSERT_GE(blocks.size(), 4u);
        std::string joined;
        // Every block but the last is a piece of the long paragraph.
        for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
            EXPECT_LE(blocks[i].text.size(), 2 * kPiece);
            // Only the paragraph's first piece is indented.
            EXPECT_EQ(blocks[i].textIndent > 0, i == 0) << i;
            // Text with words loses its space at each cut, so one space is put back between
            // pieces. The unbroken word is cut mid-word and its pieces join with nothing between
            // them.
            joined += (joined.empty() || c.text.find(' ') == std::string::npos ? "" : " ") +
                      blocks[i].text;
        }
        EXPECT_EQ(joined, c.text);
        EXPECT_EQ(blocks.back().text, "after");
        EXPECT_GT(blocks.back().textIndent, 0);
        // The pieces' lines follow each other without a gap.
        const auto& lines = laid.layout.lines;
        // Lines of the final "after" block are skipped, since a new paragraph may start lower than
        // the last piece ends.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].block + 1 < blocks.size()) {
                EXPECT_FLOAT_EQ(lines[i].top, lines[i - 1].top + lines[i - 1].height) << i;
            }
        }
        // Each piece's text maps back to where it stands in the document.
        for (const engine::Segment& segment : laid.layout.segments) {
            // Generated segments and those of the "after" block have no place in `c.text`, so they
            // are not compared.
            if (segment.generated || segment.block + 1 >= blocks.size()) {
                continue;
            }
            const std::string& text = blocks[segment.block].text;
            // Up to 16 bytes are compared, clipped to what is left of the piece. A segment 5 bytes
            // before a piece's end compares 5 bytes on both sides, because the document text
            // carries on where the piece stops.
            EXPECT_EQ(text.substr(segment.byte, 16),
                      c.text.substr(segment.domOffset,
                                    std::min<std::size_t>(16, text.size() - segment.byte)));
        }
    }
}

// Joins the text nodes in node-id order with no separator between them, so the tests only look for
// markers as substrings.
std::string AllText(const engine::Dom& dom) {
    std::string text;
    for (std::uint32_t id = 0; id < dom.size(); ++id) {
        if (dom.node(id).isText) {
            text += dom.text(id);
        }
    }
    return text;
}

// The deepest element's depth below the document (the root element is 1).
int DepthOf(const engine::Dom& dom) {
    // Each node counts itself and its element ancestors by walking parent links up to `kNoNode`,
    // and text nodes add nothing. With a thousand nested levels this is about half a million
    // steps.
    int deepest = 0;
    for (std::uint32_t id = 0; id < dom.size(); ++id) {
        int depth = 0;
        for (std::uint32_t up = id; up != engine::kNoNode; up = dom.node(up).parent) {
            depth += dom.node(up).isText ? 0 : 1;
        }
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

TEST(HostileBookTest, DeepDocumentsKeepTheirStructureToAThousandLevelsAndAllTheirText) {
    struct Case {
        int nesting;
        int depth;  // kept, with html, body and the br
    };
    // 300 divs keep html, body, the divs and the br: 303 levels. 997 reach exactly the 1000 cap.
    // At 1500 and 5000 the depth stays at 1000 while all four words must still be found.
    for (const Case& c : {Case{300, 303}, Case{997, 1000}, Case{1500, 1000}, Case{5000, 1000}}) {
        SCOPED_TRACE(c.nesting);
        std::string open, close;
        for (int i = 0; i < c.nesting; ++i) {
            open += "<div class=\"d\">";
            close += "</div>";
        }
        const std::string body = "<p>before</p>" + open + "deep<br/>text" + close + "<p>after</p>";
        auto dom = engine::Dom::Parse(enginetest::Xhtml(body));
        // Depth alone must not drop the document to the lenient HTML reader.
        EXPECT_FALSE(dom->parsedAsHtml());
        EXPECT_EQ(DepthOf(*dom), c.depth);
        const std::string text = AllText(*dom);
        EXPECT_NE(text.find("before"), std::string::npos);
        EXPECT_NE(text.find("deep"), std::string::npos);
        EXPECT_NE(text.find("text"), std::string::npos);
        EXPECT_NE(text.find("after"), std::string::npos);
    }
    // Laid out whole, down to its deepest level.
    std::string open, close;
    // html, body and 998 divs put "deep" at the thousandth level, the deepest one kept.
    for (int i = 0; i < 998; ++i) {
        open += "<div>";
        close += "</div>";
    }
    Laid laid("<p>before</p>" + open + "deep" + close + "<p>after</p>");
    // The nesting adds no blocks of its own: "before", "deep" and "after".
    ASSERT_EQ(laid.layout.blocks.size(), 3u);
    EXPECT_EQ(laid.layout.blocks[1].text, "deep");
    EXPECT_EQ(laid.layout.blocks[2].text, "after");
}

TEST(HostileBookTest, TablesNestedDeepAreLaidOutWithEveryCellOnce) {
    // Each row is too tall for a screen once enough levels stand inside it, and goes back to
    // stacked cells; tried side by side again at each level's other width, 50 levels would
    // take longer than anyone waits.
    for (int levels : {50, 200}) {
        SCOPED_TRACE(levels);
        std::string body = "deepest";
        // Each pass wraps the body so far, so the last level is outermost. With 50 levels the
        // blocks read c49, c48 and so on down to c0, then "deepest", then "after": 52 blocks in
        // all.
        for (int level = 0; level < levels; ++level) {
            body = "<table><tr><td>c" + std::to_string(level) + "</td><td>" + body +
                   "</td></tr></table>";
        }
        Laid laid(body + "<p>after</p>");
        std::vector<std::string> texts;
        for (const engine::Block& block : laid.layout.blocks) {
            texts.push_back(block.text);
        }
        ASSERT_EQ(texts.size(), static_cast<std::size_t>(levels) + 2);
        for (int level = 0; level < levels; ++level) {
            // Level `level` stands at index `levels - 1 - level`. For 50 levels, "c0" is at 49 and
            // "c49" is at 0.
            EXPECT_EQ(texts[static_cast<std::size_t>(levels - 1 - level)],
                      "c" + std::to_string(level));
        }
        EXPECT_EQ(texts[static_cast<std::size_t>(levels)], "deepest");
        EXPECT_EQ(texts.back(), "after");
    }
}

// `count` attributes a0="0" a1="1"... for a start tag.
std::string Attributes(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    }
    return text;
}

TEST(HostileBookTest, AttributesPastTheirBoundAreLeftOutAndTheTextKept) {
    struct Case {
        const char* name;
        std::string body;
        bool html;
        std::vector<std::string> kept, dropped;  // attributes of the first p
    };
    // Per element, a0 to a49 are kept and a50 is dropped. The stray ampersand in the second case
    // sends it to the HTML reader, which keeps to the same bound.
    const std::vector<Case> cases = {
        {"one element", "<p" + Attributes(100000) + ">text</p>", false, {"a0", "a49"}, {"a50"}},
        {"read as HTML", "<p" + Attributes(100000) + ">text & more</p>", true, {"a49"}, {"a50"}},
        // 50 on each of 2,000 elements: the first 60,680 in all are kept.
        {"in all",
         [] {
             std::string body;
             for (int i = 0; i < 2000; ++i) {
                 body += "<p" + Attributes(50) + ">text</p>";
             }
             return body;
         }(),
         false,
         {"a0", "a49"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dom = engine::Dom::Parse(enginetest::Xhtml(c.body + "<p>after</p>"));
        // All three cases go past one bound or the other, so the Dom must report capping in each.
        EXPECT_TRUE(dom->attributesCapped());
        EXPECT_EQ(dom->parsedAsHtml(), c.html);
        const std::uint32_t p = dom->findElement("p");
        ASSERT_NE(p, engine::kNoNode);
        for (const std::string& name : c.kept) {
            EXPECT_NE(dom->attribute(p, name), nullptr) << name;
        }
        for (const std::string& name : c.dropped) {
            EXPECT_EQ(dom->attribute(p, name), nullptr) << name;
        }
        // Sums the attributes the whole Dom holds, checking the total bound across elements.
        std::size_t attributes = 0;
        for (std::uint32_t id = 0; id < dom->size(); ++id) {
            attributes += dom->node(id).attrCount;
        }
        EXPECT_LE(attributes, 60680u + 10);  // the html element's own
        // Capping drops attributes only, so the text before and after them is all there.
        EXPECT_NE(AllText(*dom).find("after"), std::string::npos);
        EXPECT_NE(AllText(*dom).find("text"), std::string::npos);
    }
    // Within the bounds the markup is read as it stands, whatever its attributes hold.
    auto dom = engine::Dom::Parse(
        enginetest::Xhtml("<p" + Attributes(49) + " title='a > b' />" + "<!-- <p" + Attributes(60) +
                          "> --><![CDATA[<p" + Attributes(60) + ">]]><p>text</p>"));
    EXPECT_FALSE(dom->attributesCapped());
    // `findElement` returns the first p, the self-closing one.
    const std::uint32_t p = dom->findElement("p");
    ASSERT_NE(dom->attribute(p, "title"), nullptr);
    EXPECT_EQ(*dom->attribute(p, "title"), "a > b");
    EXPECT_NE(dom->attribute(p, "a48"), nullptr);

    // Only the second document goes past the bound. It still opens, and each document fills one
    // page.
    const Opened opened = Open(enginetest::BuildBook({
        {"OEBPS/c1.xhtml", "<p>fine</p>"},
        {"OEBPS/c2.xhtml", "<p" + Attributes(1000) + ">text</p>"},
    }));
    ASSERT_TRUE(opened.opened);
    EXPECT_EQ(opened.pages, 2);
    EXPECT_TRUE(tqtest::Mentions(opened.errors, "W_CONTENT_TOO_MANY_ATTRIBUTES OEBPS/c2.xhtml"));
    EXPECT_FALSE(tqtest::Mentions(opened.errors, "W_CONTENT_TOO_MANY_ATTRIBUTES OEBPS/c1.xhtml"));
}

TEST(HostileBookTest, ATextNodeOverTenMegabytesIsReadAsXml) {
    const std::string words = enginetest::Words(1600000);  // about 12 MB
    // Whatever `Words` gives, the text node must be over 10 MiB, 10485760 bytes.
    ASSERT_GT(words.size(), 10u << 20);
    auto dom = engine::Dom::Parse(enginetest::Xhtml("<p>" + words + "</p><p>after</p>"));
    EXPECT_FALSE(dom->parsedAsHtml());
    // All the text is kept, with no byte lost or added.
    EXPECT_EQ(dom->textBytes(), words.size() + 1 + 5);  // "t" of the title, "after"
}

TEST(HostileBookTest, ADtdsInternalSubsetIsNeverPageText) {
    std::string laughs = "<!ENTITY lol \"lol\">";
    // `lol1` holds ten `&lol;`, `lol2` ten `&lol1;`, and so on, so `&lol9;` would expand to 10^9
    // copies of "lol".
    for (int level = 1; level <= 9; ++level) {
        std::string refs;
        for (int i = 0; i < 10; ++i) {
            refs += "&lol" + (level == 1 ? std::string() : std::to_string(level - 1)) + ";";
        }
        laughs += "<!ENTITY lol" + std::to_string(level) + " \"" + refs + "\">";
    }
    const std::vector<std::string> documents = {
        // Billion laughs: the XML reader refuses it, the lenient one reads it.
        "<?xml version=\"1.0\"?><!DOCTYPE html [" + laughs +
            "]><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>&lol9;</p><p>after</p>"
            "</body></html>",
        // Not well-formed besides (an unclosed element, a stray ampersand).
        "<!DOCTYPE html [<!ENTITY e \"x > y\">]><html><body><p>a & b<p>after</body></html>",
    };
    for (const std::string& document : documents) {
        auto dom = engine::Dom::Parse(document);
        // Neither document is well-formed XML, so both end with the lenient reader.
        EXPECT_TRUE(dom->parsedAsHtml());
        const std::string text = AllText(*dom);
        EXPECT_NE(text.find("after"), std::string::npos) << text;
        // "lollol" would catch any expansion of two or more copies, and the other markers catch
        // the subset's own text leaking onto the page.
        for (const char* part : {"ENTITY", "]>", "lollol", "x > y"}) {
            EXPECT_EQ(text.find(part), std::string::npos) << part << " in " << text.substr(0, 200);
        }
        // Little besides "after" may be left, so no expansion of any size got through.
        EXPECT_LT(text.size(), 200u);
    }
}

TEST(HostileBookTest, ADocumentThatIsNotWellFormedIsNamedInTheErrorList) {
    const Opened opened = Open(enginetest::BuildBook({
        {"OEBPS/good.xhtml", "<p>fine</p>"},
        {"OEBPS/bad.xhtml", "<p>a & b<p>unclosed <b>bold</p>"},
    }));
    ASSERT_TRUE(opened.opened);
    EXPECT_TRUE(tqtest::Mentions(opened.errors, "W_CONTENT_NOT_WELL_FORMED OEBPS/bad.xhtml"));
    EXPECT_FALSE(tqtest::Mentions(opened.errors, "W_CONTENT_NOT_WELL_FORMED OEBPS/good.xhtml"));
}

TEST(HostileBookTest, AContentDocumentTooLargeIsRefusedByName) {
    // 65 MB of text that deflates to well under a megabyte.
    const std::string book = enginetest::BuildBook({
        {"OEBPS/c1.xhtml", "<p>before</p>"},
        {"OEBPS/c2.xhtml", "<p>" + std::string(65u << 20, 'a') + "</p>"},
        {"OEBPS/c3.xhtml", "<p>after</p>"},
    });
    // 65 MiB, 68157440 bytes of one letter, stays under 1 MiB in the container, so only the
    // inflated size can trip the bound.
    ASSERT_LT(book.size(), 1u << 20);
    const Opened opened = Open(book);
    ASSERT_TRUE(opened.opened);
    // One page per document, the refused one included.
    EXPECT_EQ(opened.pages, 3);  // the refused document keeps its one empty screen
    EXPECT_TRUE(tqtest::Mentions(opened.errors, "W_CONTENT_TOO_LARGE OEBPS/c2.xhtml"));
}

}  // namespace
