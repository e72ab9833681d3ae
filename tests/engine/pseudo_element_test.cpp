// The book's pseudo-elements: ::before and ::after with their generated text and counters,
// ::first-line and ::first-letter (inline and as a drop cap), and locations across them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/css.h"
#include "engine/dom.h"
#include "engine/flow_map.h"
#include "engine/layout_builder.h"
#include "engine/layout_serializer.h"
#include "engine/style.h"
#include "engine/text_context.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/laid_out_item.h"
#include "tests/support/page_bookmarks.h"
#include "tools/render/simple_host.h"

namespace {

using engine::Dom;
using engine::ItemLayout;
using engine::StyleOrigin;

// Each test lays out a small book body under a style sheet and checks what the pseudo-elements
// added or changed. Styled builds the layout from the sheet and the body, and its helpers turn the
// layout into something easy to compare: the blocks' texts joined by "|", or a text node found by
// the start of its text. The checks then look at blocks, runs, fonts, lines and float room. They
// also map flow bytes to DOM positions and back with PositionOf and FlowPointOf, and run layouts
// through serialization. The last test opens a whole book through SimpleHost and checks locations,
// selections and taps page by page.
const char kOpening[] =
    "Call me Ishmael. Some years ago never mind how long precisely having little or no money "
    "in my purse, and nothing particular to interest me on shore, I thought I would sail about "
    "a little and see the watery part of the world.";

// A body laid out 300 by 400 pixels at 16 pixels to the em, under the book's sheet.
struct Styled : tqtest::LaidOutItem {
    // The body is wrapped in html and body elements, and the sheet is handed to LaidOutItem as the
    // book's own, so every case is laid out from scratch.
    Styled(const std::string& css, const std::string& body)
        : LaidOutItem("<html><body>" + body + "</body></html>", css) {}
    // Joins block texts with "|" between them and none before the first, so a heading and a
    // paragraph come out as "Chapter 1. One|x".
    std::string texts() const {
        std::string out;
        for (const engine::Block& block : layout.blocks) {
            out += (out.empty() ? "" : "|") + block.text;
        }
        return out;
    }
    // The first text node whose text starts with `prefix`.
    std::uint32_t textNode(const std::string& prefix) const {
        // Scans node ids upward, so the lowest-numbered matching text node wins. substr clamps to
        // the text's length, so a text shorter than the prefix simply fails to match.
        for (std::uint32_t id = 0; id < dom->size(); ++id) {
            if (dom->node(id).isText && dom->text(id).substr(0, prefix.size()) == prefix) {
                return id;
            }
        }
        // Callers get kNoNode when no text node starts with the prefix.
        return engine::kNoNode;
    }
};

// Each case gives a sheet, a body and the expected joined block texts, covering quotes, attr(),
// counters, counter styles, display and position on generated boxes, and white-space.
TEST(PseudoElementTest, BeforeAndAfterGenerateTheirContent) {
    struct Case {
        const char* css;
        const char* body;
        const char* texts;
    } cases[] = {
        {R"(p::before { content: "\201C" } p::after { content: '\201D' })", "<p>a</p>",
         "\u201Ca\u201D"},
        {"a::after { content: \" [\" attr(href) \"]\" }", "<p><a href=\"x.html\">link</a> end</p>",
         "link [x.html] end"},
        {"q::before { content: open-quote } q::after { content: close-quote }",
         "<p><q>a <q>b</q> c</q> <q>d</q></p>", "\u201Ca \u2018b\u2019 c\u201D \u201Cd\u201D"},
        // The engine's own sheet quotes q, nested quotes alternating; a book may say otherwise.
        {"", "<p><q>a <q>b</q> c</q> <q>d</q></p>", "\u201Ca \u2018b\u2019 c\u201D \u201Cd\u201D"},
        {"q { quotes: '\u00AB' '\u00BB' '<' '>' }", "<p><q>a <q>b</q></q></p>",
         "\u00ABa <b>\u00BB"},
        {"q::before, q::after { content: none }", "<p><q>a</q></p>", "a"},
        {"q { quotes: '\u00AB' '\u00BB' } q:before { content: open-quote } "
         "q:after { content: close-quote }",
         "<p><q>a</q></p>", "\u00ABa\u00BB"},
        {"p::before { content: none } p::after { content: normal } p:before { content: '' }",
         "<p>a</p>", "a"},
        {"p::before { content: 'x'; display: none }", "<p>a</p>", "a"},
        {"p::before { content: 'x'; position: absolute }", "<p>a</p>", "a"},
        {"body { counter-reset: chapter } h2 { counter-increment: chapter } "
         "h2::before { content: 'Chapter ' counter(chapter) '. ' }",
         "<h2>One</h2><p>x</p><h2>Two</h2>", "Chapter 1. One|x|Chapter 2. Two"},
        {"h2 { counter-increment: c } h2::before { content: counter(c, upper-roman) '. ' }",
         "<h2>One</h2><h2>Two</h2><h2>Three</h2>", "I. One|II. Two|III. Three"},
        {"ol { counter-reset: item; list-style-type: none } li { counter-increment: item } "
         "li::before { content: counters(item, '.') ' ' }",
         "<ol><li>a</li><li>b<ol><li>c</li><li>d</li></ol></li><li>e</li></ol>",
         "1 a|2 b|2.1 c|2.2 d|3 e"},
        {"ol { list-style-type: none } li::before { content: counter(list-item) ') ' }",
         "<ol start=\"3\"><li>a</li><li>b</li></ol><ol><li>c</li></ol>", "3) a|4) b|1) c"},
        {"div { counter-reset: n 10 } p { counter-increment: n 2 } "
         "p::before { content: counter(n) ': ' }",
         "<div><p>a</p><p>b</p></div>", "12: a|14: b"},
        {"h1 { counter-reset: s } h2 { counter-increment: s } h2::before { content: counter(s) ' ' "
         "}",
         "<h1>A</h1><h2>x</h2><h2>y</h2><h1>B</h1><h2>z</h2>", "A|1 x|2 y|B|1 z"},
        {"p::before { content: 'x\\A'; white-space: pre }", "<p>a</p>", "x\u2028a"},
        // Letters go on past z, as list markers do.
        {"p { counter-increment: n 27 } p::before { content: counter(n, lower-alpha) ' ' }",
         "<p>a</p><p>b</p>", "aa a|bb b"},
        {"ol { list-style-type: upper-alpha }", "<ol start=\"26\"><li>a</li><li>b</li></ol>",
         "Z. a|AA. b"},
        {"p::before { content: '  x  ' }", "<p> a</p>", "x a"},
        {"span::after { content: '*' }", "<p>a<span>b</span> c<span></span></p>", "ab* c*"},
        // Cells measured before they are laid out count once.
        {"table { counter-reset: cell } td { counter-increment: cell } "
         "td::before { content: counter(cell) '. ' }",
         "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>",
         "1. a|2. b|3. c|4. d"},
        // A counter ends with the element whose children made it.
        {"tr { counter-increment: row } p::before { content: counter(row) ' ' }",
         "<table><tr><td>a</td><td>b</td></tr></table><p>x</p>", "a|b|0 x"},
        {"h2::before { content: 'Chapter 1'; display: block } p::after { content: 'end'; "
         "display: block }",
         "<h2>Loomings</h2><p>a</p>", "Chapter 1|Loomings|a|end"},
    };
    // A fresh Styled per case keeps counter values and quote depth from leaking between cases.
    for (const Case& c : cases) {
        Styled styled(c.css, c.body);
        EXPECT_EQ(styled.texts(), c.texts) << c.css;
    }
}

// Checks that huge counter steps are capped and that deeply nested selectors do not exhaust the
// parser.
TEST(PseudoElementTest, HostileCountersAndSelectorsStayBounded) {
    // Counters stop at a billion instead of overflowing.
    std::string body;
    // 1002 paragraphs each add a million: the 999th (index 998) reaches 999,000,000, and from the
    // 1000th on the value stays at the 1,000,000,000 cap.
    for (int i = 0; i < 1002; ++i) {
        body += "<p>x</p>";
    }
    Styled counters("p { counter-increment: c 1000000 } p::before { content: counter(c) ' ' }",
                    body);
    ASSERT_EQ(counters.layout.blocks.size(), 1002u);
    EXPECT_EQ(counters.layout.blocks[998].text, "999000000 x");
    EXPECT_EQ(counters.layout.blocks.back().text, "1000000000 x");
    // :not() nested without end is dropped, not followed down; a few levels work.
    std::string deep = "p";
    // Builds 20000 nested ":not(" with as many closing parentheses, a selector far deeper than any
    // real sheet uses.
    for (int i = 0; i < 20000; ++i) {
        deep += ":not(";
    }
    deep += ".a" + std::string(20000, ')') + " { color: #FF0000 }";
    auto sheet = engine::ParseStyleSheet(deep + " p:not(:not(.a)) { color: #00FF00 }");
    // Only the double-negation rule survives, so the deep rule was dropped as a whole rather than
    // parsed in part.
    ASSERT_EQ(sheet.rules.size(), 1u);
    // p:not(:not(.a)) is the same as p.a, so only the first paragraph turns green.
    Styled nested("p:not(:not(.a)) { color: #00FF00 }", "<p class=\"a\">a</p><p>b</p>");
    EXPECT_EQ(nested.layout.blocks[0].color, 0x00FF00u);
    EXPECT_NE(nested.layout.blocks[1].color, 0x00FF00u);
}

// Generated text must carry its pseudo-element's style, and flow bytes inside it must map to the
// element that generated it.
TEST(PseudoElementTest, GeneratedTextTakesItsStyleAndMapsToItsElement) {
    Styled styled(
        "h2 { counter-increment: c } h2::before { content: 'Chapter ' counter(c) '. '; "
        "color: #FF0000; font-weight: bold } h2::after { content: ' *' }",
        "<h2 id=\"h\">One</h2>");
    const ItemLayout& layout = styled.layout;
    ASSERT_EQ(styled.texts(), "Chapter 1. One *");
    const engine::Block& block = layout.blocks[0];
    ASSERT_FALSE(block.runs.empty());
    EXPECT_EQ(block.runs[0].start, 0u);
    // "Chapter 1. " is 11 bytes, so the styled run ends at byte 11 and the heading's own text
    // starts there.
    EXPECT_EQ(block.runs[0].end, 11u);  // "Chapter 1. "
    EXPECT_EQ(block.runs[0].color, 0xFF0000u);
    EXPECT_EQ(layout.fonts[block.runs[0].font].weight, 700);
    // The second run is the heading's own text, which does not inherit the ::before colour.
    EXPECT_NE(block.runs[1].color, 0xFF0000u);

    // The generated text maps to the heading (before) and to the end of its text (after).
    const std::uint32_t text = styled.textNode("One");
    const std::uint32_t heading = styled.dom->node(text).parent;
    // Maps a byte of block 0 to a DOM position; the layout text is "Chapter 1. One *", so bytes 11
    // to 13 are "One" and 14 to 15 are the ::after text " *".
    auto at = [&](std::uint32_t byte) { return PositionOf(layout, *styled.dom, 0, {0, byte}); };
    // Bytes 0, 5 and 10 all lie in the ::before text, and all of them resolve to offset 0 of the
    // heading element.
    for (std::uint32_t byte : {0u, 5u, 10u}) {
        EXPECT_EQ(at(byte).node, heading);
        EXPECT_EQ(at(byte).offset, 0u);
    }
    EXPECT_EQ(at(11).node, text);
    EXPECT_EQ(at(12).offset, 1u);
    // Byte 15 is inside " *", which maps to offset 3 of the text node, just past "One".
    EXPECT_EQ(at(15).node, text);
    EXPECT_EQ(at(15).offset, 3u);
    // Every DOM place maps into the text it stands for and back.
    for (std::uint32_t offset = 0; offset <= 3; ++offset) {
        auto point = FlowPointOf(layout, *styled.dom, engine::Position::At(0, text, offset));
        EXPECT_EQ(point.byte, 11 + offset);
        EXPECT_EQ(at(point.byte).offset, offset);
    }
    auto element = FlowPointOf(layout, *styled.dom, engine::Position::At(0, heading, 0));
    EXPECT_EQ(element.byte, 0u);
    // Segments stay in document order, which the map's search needs.
    for (std::size_t i = 1; i < layout.segments.size(); ++i) {
        EXPECT_LE(layout.segments[i - 1].node, layout.segments[i].node);
    }
}

// Returns the largest right edge of the line's glyph runs, or 0 when the line has none.
float LineRight(const ItemLayout& layout, const engine::Line& line) {
    float right = 0;
    for (std::uint32_t r = line.firstRun; r < line.firstRun + line.runCount; ++r) {
        right = std::max(right, layout.glyphRuns[r].x1);
    }
    return right;
}

// A first line styled larger and in small capitals must break on its own metrics while the
// paragraph's text stays untouched.
TEST(PseudoElementTest, TheFirstLineBreaksInItsOwnStyle) {
    const std::string body = std::string("<p>") + kOpening + "</p>";
    Styled plain("p { text-align: justify }", body);
    Styled styled(
        "p { text-align: justify } p:first-line { text-transform: lowercase !important; "
        "font-variant: small-caps; font-size: 1.1em }",
        body);
    const ItemLayout& layout = styled.layout;
    ASSERT_EQ(layout.blocks.size(), 1u);
    const engine::Block& block = layout.blocks[0];
    EXPECT_EQ(block.text, kOpening);  // the book's text is untouched
    ASSERT_GE(layout.lines.size(), 3u);
    // Small capitals at 1.1em are wider: fewer characters fit on the first line.
    const std::uint32_t end = layout.lines[0].endByte;
    EXPECT_LT(end, plain.layout.lines[0].endByte);
    // Of the paragraph in the first line's style, a little more than that line is kept.
    EXPECT_GE(block.firstLineText.size(), end);
    EXPECT_LT(block.firstLineText.size(), block.text.size());
    EXPECT_EQ(block.firstLineText.substr(0, 16), "CALL ME ISHMAEL.");
    float smallest = 1e9f, largest = 0;
    for (const engine::InlineRun& run : block.firstLineRuns) {
        smallest = std::min(smallest, layout.fonts[run.font].size);
        largest = std::max(largest, layout.fonts[run.font].size);
    }
    // Small capitals scale the 1.1em size by 0.8: 16 × 1.1 × 0.8 = 14.08 px, while spaces and
    // punctuation stay at 17.6 px.
    EXPECT_NEAR(smallest, 16 * 1.1 * 0.8, 0.01);  // the small capitals
    EXPECT_NEAR(largest, 16 * 1.1, 0.01);         // spaces and punctuation
    // The line is filled and justified to the edge; the rest in the paragraph's own style.
    EXPECT_NEAR(LineRight(layout, layout.lines[0]), 300, 1);
    EXPECT_GT(layout.lines[0].height, layout.lines[1].height);
    EXPECT_EQ(layout.lines[1].startByte, end);
    // From the second line on, heights match the plain paragraph, so the first-line style goes no
    // further than that line.
    EXPECT_FLOAT_EQ(layout.lines[1].height, plain.layout.lines[1].height);

    // Whatever the paragraph's length, its lines hold all of its text, one after the other.
    for (int words = 1; words < 40; words += 3) {
        const std::string text = enginetest::Words(words, "Word");
        Styled sized("p::first-line { font-variant: small-caps; font-size: 1.1em }",
                     "<p>" + text + "</p>");
        const auto& lines = sized.layout.lines;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().startByte, 0u) << words;
        for (std::size_t l = 1; l < lines.size(); ++l) {
            EXPECT_EQ(lines[l].startByte, lines[l - 1].endByte) << words;
        }
        EXPECT_EQ(lines.back().endByte, text.size()) << words;
    }

    // What is laid out again to find characters matches what was painted.
    auto serialized = engine::DeserializeLayout(engine::SerializeLayout(layout));
    ASSERT_TRUE(serialized);
    EXPECT_EQ(serialized->blocks[0].firstLineText, block.firstLineText);
    EXPECT_EQ(serialized->blocks[0].firstLineRuns.size(), block.firstLineRuns.size());
}

// ::first-line on a div reaches into the first block inside it and into inline elements within
// that block's first line.
TEST(PseudoElementTest, TheFirstLineReachesInlineElementsAndTheFirstBlockInside) {
    Styled styled("div::first-line { color: #FF0000; font-weight: bold } em { color: #0000FF }",
                  "<div><p><em>Call</em> me, <b>Ishmael</b></p><p>Second</p></div>");
    ASSERT_EQ(styled.layout.blocks.size(), 2u);
    const engine::Block& first = styled.layout.blocks[0];
    // The first paragraph fits on one line, so its first-line text is the whole text.
    ASSERT_EQ(first.firstLineText, first.text);  // one line
    auto runAt = [&](std::uint32_t byte) {
        for (const engine::InlineRun& run : first.firstLineRuns) {
            if (run.start <= byte && byte < run.end) {
                return run;
            }
        }
        return engine::InlineRun();
    };
    // The em's own colour beats the inherited first-line red, yet its font takes bold from
    // ::first-line and italic from em.
    EXPECT_EQ(runAt(0).color, 0x0000FFu);  // the em's own colour stays
    EXPECT_EQ(styled.layout.fonts[runAt(0).font].weight, 700);
    EXPECT_TRUE(styled.layout.fonts[runAt(0).font].italic);
    EXPECT_EQ(runAt(5).color, 0xFF0000u);
    // The second paragraph is not on the div's first line, so it gets no first-line text.
    EXPECT_TRUE(styled.layout.blocks[1].firstLineText.empty());  // only the first block
}

// ::first-letter takes in leading punctuation along with the letter and styles that span inline.
TEST(PseudoElementTest, TheFirstLetterTakesItsStyleInline) {
    Styled styled("p::first-letter { font-size: 2em; font-weight: bold; color: #FF0000 }",
                  "<p> \u201CCall me,\u201D he said.</p><p>12 more</p>");
    ASSERT_EQ(styled.layout.blocks.size(), 2u);
    const engine::Block& block = styled.layout.blocks[0];
    ASSERT_GE(block.runs.size(), 2u);
    // The leading space is collapsed, and the opening quote goes with C into the first run.
    EXPECT_EQ(block.text.substr(block.runs[0].start, block.runs[0].end), "\u201CC");
    // 2em of the 16 px base is 32 px; the next run is back at 16.
    EXPECT_FLOAT_EQ(styled.layout.fonts[block.runs[0].font].size, 32);
    EXPECT_EQ(styled.layout.fonts[block.runs[0].font].weight, 700);
    EXPECT_EQ(block.runs[0].color, 0xFF0000u);
    EXPECT_FLOAT_EQ(styled.layout.fonts[block.runs[1].font].size, 16);
    const engine::Block& digits = styled.layout.blocks[1];
    // A digit counts as the first letter: run 0 is the single byte "1".
    EXPECT_EQ(digits.runs[0].end, 1u);  // the digit alone
}

// A floated ::first-letter becomes its own block, and the paragraph's first lines are indented
// beside it.
TEST(PseudoElementTest, AFloatedFirstLetterIsADropCapBesideTheFirstLines) {
    Styled styled(
        "p { margin: 0; line-height: 20px } "
        "p::first-letter { float: left; font-size: 3em; line-height: 1; margin-right: 4px }",
        std::string("<p>") + kOpening + "</p><p>Next.</p><p>I.</p><p>After.</p>");
    const ItemLayout& layout = styled.layout;
    ASSERT_GE(layout.blocks.size(), 6u);
    // Block 0 is the cap "C", and block 1 is the rest of the paragraph starting "all me ".
    EXPECT_EQ(layout.blocks[0].text, "C");
    EXPECT_EQ(layout.blocks[1].text.substr(0, 7), "all me ");
    const engine::Block& paragraph = layout.blocks[1];
    const engine::Line& cap = layout.lines[layout.blocks[0].firstLine];
    // At 3em, the 48 px cap spans two to three of the 20 px lines.
    EXPECT_GE(paragraph.floatLines, 2);
    EXPECT_LE(paragraph.floatLines, 3);
    // The float's width is the cap glyph plus its 4 px right margin, bounded loosely here.
    EXPECT_GT(paragraph.floatWidth, 20);
    EXPECT_LT(paragraph.floatWidth, 60);
    // Lines beside the cap start past its width and begin above its bottom, the first one level
    // with its top; later lines return to x = 0.
    for (std::uint32_t l = 0; l < paragraph.lineCount; ++l) {
        const engine::Line& line = layout.lines[paragraph.firstLine + l];
        if (l == 0) {
            EXPECT_FLOAT_EQ(line.top, cap.top);
        }
        if (l < paragraph.floatLines) {
            EXPECT_GE(line.x, paragraph.floatWidth) << l;
            EXPECT_LT(line.top, cap.top + cap.height) << l;
        } else {
            EXPECT_FLOAT_EQ(line.x, 0) << l;
        }
    }
    // A one-line paragraph with a drop cap: what follows starts below the cap.
    const engine::Block& shortCap = layout.blocks[4];
    EXPECT_EQ(shortCap.text, "I.");
    const engine::Line& shortLine = layout.lines[shortCap.firstLine];
    const engine::Block& after = layout.blocks[6];
    // The 0.01 px slack allows for float rounding when comparing the next block's top with the cap
    // line's bottom.
    EXPECT_GE(layout.lines[after.firstLine].top, shortLine.top + shortLine.height - 0.01f);
    // The letter's place is the text's first character; the rest follows in the paragraph.
    const std::uint32_t text = styled.textNode("Call");
    auto point = [&](std::uint32_t offset) {
        return FlowPointOf(layout, *styled.dom, engine::Position::At(0, text, offset));
    };
    // Offset 0 of the text, the "C", is in the cap block; offset 1 is byte 0 of the paragraph
    // block.
    EXPECT_EQ(point(0).block, 0u);
    EXPECT_EQ(point(1).block, 1u);
    EXPECT_EQ(point(1).byte, 0u);
    // Byte 3 of the paragraph block is offset 4 of the text node, one more for the letter moved
    // into the cap.
    EXPECT_EQ(PositionOf(layout, *styled.dom, 0, {1, 3}).offset, 4u);
    // The layout cache and the spilled layouts keep the lines' room for the cap.
    auto stored = engine::DeserializeLayout(engine::SerializeLayout(layout));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->blocks[1].floatLines, paragraph.floatLines);
    EXPECT_FLOAT_EQ(stored->blocks[1].floatWidth, paragraph.floatWidth);
    // The cap and the lines beside it go to one screen together.
    EXPECT_EQ(engine::ScreenOfLine(layout, paragraph.firstLine),
              engine::ScreenOfLine(layout, layout.blocks[0].firstLine));
}

// A whole book laid out with every pseudo-element at once: selections skip generated text, and
// taps resolve back to the page they were made on.
TEST(PseudoElementTest, LocationsRoundTripAcrossGeneratedText) {
    const char kUrl[] = "file:///books/generated.epub";
    std::string chapter;
    for (int i = 0; i < 8; ++i) {
        chapter += "<h2>Part</h2><p>" + enginetest::Words(40) + "</p>";
    }
    tqrender::SimpleHost host;
    // One user sheet combines counters in ::before, a dagger in ::after, drop caps and
    // small-capital first lines.
    host.setUserStyleSheet(
        "body { counter-reset: c } h2 { counter-increment: c } "
        "h2::before { content: 'Chapter ' counter(c) '. ' } p::after { content: ' \\2020' } "
        "p::first-letter { float: left; font-size: 3em } p::first-line { font-variant: small-caps "
        "}");
    host.addResource(kUrl, "application/epub+zip",
                     enginetest::BuildBook({{"OEBPS/c1.xhtml", chapter}}));
    ASSERT_TRUE(host.open(kUrl));
    EngineDocument* document = host.document();
    EngineRenderer* renderer = host.renderer();
    renderer->setFontSize(16);
    renderer->setViewport(300, 400, true);
    // Eight chapters of 40 words each at 300 by 400 must run to more than three pages, so
    // page-to-page mapping gets exercised.
    const int pages = static_cast<int>(document->getPageCount());
    ASSERT_GT(pages, 3);
    // A selection over the heading leaves its generated "Chapter 1. " out: its first box
    // starts at "Part".
    {
        // The locations at page positions 0 and 1 bound the range used for the selection.
        EngineLocation* begin = document->getLocationFromPagePosition(0);
        EngineLocation* end = document->getLocationFromPagePosition(1);
        ASSERT_TRUE(begin && end);
        renderer->navigateToLocation(begin);
        EngineRange* range = renderer->createRange(begin, end);
        ASSERT_GT(range->getBoxCount(), 2);
        double x0, y0, x1, y1;
        ASSERT_TRUE(range->getBox(0, &x0, &y0, &x1, &y1, nullptr));
        // The first box starts past the generated "Chapter 1. ", more than 40 px in, and is
        // narrower than 60 px.
        EXPECT_GT(x0, 40);       // past the generated text
        EXPECT_LT(x1 - x0, 60);  // "Part" alone
        range->release();
        begin->release();
        end->release();
    }
    int hits = 0;
    for (int page = 0; page < pages; ++page) {
        std::string text;
        ASSERT_TRUE(tqtest::ShowPageByItsBookmark(*document, *renderer, page, text));
        // Taps anywhere on the screen, generated text included, resolve to this screen.
        for (int y = 4; y < 400; y += 9) {
            for (int x = 4; x < 300; x += 37) {
                EngineLocation* hit = nullptr;
                // Only text hits are counted and round-tripped through their bookmark, but any
                // returned location is released.
                if (renderer->hitTest(x, y, 6, &hit) == dpdoc::HK_TEXT && hit) {
                    std::string mark = hit->getBookmark().str();
                    EngineLocation* back = document->getLocationFromBookmark(EngineString(mark));
                    ASSERT_NE(back, nullptr) << mark;
                    EXPECT_EQ(static_cast<int>(back->getPagePosition()), page) << mark;
                    ++hits;
                    back->release();
                }
                if (hit) {
                    hit->release();
                }
            }
        }
    }
    // Across all pages, more than ten text hits per page on average must have resolved.
    EXPECT_GT(hits, pages * 10);
}

}  // namespace
