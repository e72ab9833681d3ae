// The book's own style sheets: selectors and the cascade as rows of sheet, markup and the
// style one element computes to; negations and pseudo-elements as a computed-style dump; sheets a
// book links, imports and embeds against the user's sheet, list markers and forced breaks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/css.h"
#include "engine/dom.h"
#include "engine/flow_map.h"
#include "engine/layout_builder.h"
#include "engine/style.h"
#include "engine/text_context.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/laid_out_item.h"
#include "tools/render/simple_host.h"

namespace {

using engine::ComputedStyle;
using engine::Dom;
using engine::StyleOrigin;
using engine::StyleResolver;

// Each element's computed style, in document order (text nodes keep a default style).
std::vector<ComputedStyle> ComputeStyles(const Dom& dom, const StyleResolver& resolver) {
    // One slot per node, indexed by node id, so the text nodes skipped below keep a
    // default-constructed style and every element's style can be looked up by its id.
    std::vector<ComputedStyle> styles(dom.size());
    // Each element's style is computed from styles[parent], filled earlier in this loop, so the
    // ids must put every parent before its children, as document order does.
    for (std::uint32_t id = 0; id < dom.size(); ++id) {
        if (dom.node(id).isText) {
            continue;
        }
        // The root has no parent (kNoNode) and inherits from resolver.initial() instead of from
        // another entry.
        std::uint32_t parent = dom.node(id).parent;
        styles[id] = resolver.compute(
            dom, id, parent == engine::kNoNode ? resolver.initial() : styles[parent]);
    }
    return styles;
}

// Colour, weight, italic, size and display, as "111111 400 i 20.0 block".
std::string StyleLine(const ComputedStyle& s) {
    // 96 bytes is well above the longest line this format can produce, and snprintf would cut
    // anything longer. With colour 0x111111, weight 400, no italic, size 20 and display block, the
    // line is "111111 400 20.0 block". Any display other than block, list-item or none prints as
    // "inline".
    char line[96];
    std::snprintf(line, sizeof(line), "%06X %d%s %.1f %s", s.color, s.weight, s.italic ? " i" : "",
                  s.fontSize,
                  s.display == engine::Display::Block      ? "block"
                  : s.display == engine::Display::ListItem ? "list-item"
                  : s.display == engine::Display::None     ? "none"
                                                           : "inline");
    return line;
}

// One line per element in document order: its name and its StyleLine.
std::string DumpStyles(const Dom& dom, const StyleResolver& resolver) {
    // Styles are computed once for the whole tree, so each element's line reflects inheritance
    // from its real ancestors.
    const std::vector<ComputedStyle> styles = ComputeStyles(dom, resolver);
    std::string dump;
    for (std::uint32_t id = 0; id < dom.size(); ++id) {
        // Text nodes are left out, so the dump has exactly one line per element, in id order.
        if (!dom.node(id).isText) {
            dump += dom.name(id) + " " + StyleLine(styles[id]) + "\n";
        }
    }
    return dump;
}

// One selector at work: the book's sheet (and the user's), the body it styles, and the style
// of the `which`-th element named `element` (0 the first).
struct SelectorRow {
    // The book's style sheet text, parsed on its own for each row.
    const char* css;
    // Markup placed inside body; the wrapper supplies html, head, title and body around it.
    const char* body;
    const char* element;
    // Zero-based count among elements with this name: 1 picks the second p.
    int which;
    // The StyleLine the chosen element is expected to compute to.
    const char* style;
    // A user sheet, empty unless the row sets one; only the rows testing user precedence give it.
    const char* user = "";
};

// Styles `row` as a book would be, the reader's em 20 px at 96 per inch, and returns the
// element's StyleLine (or why there is none).
std::string StyleOfRow(const SelectorRow& row) {
    // The epub prefix is declared on html so rows can use epub:type attributes and match them with
    // epub|type selectors. head and title are real elements, so rows can style them too.
    auto dom = Dom::Parse(std::string("<html xmlns:epub=\"http://www.idpf.org/2007/ops\"><head>"
                                      "<title>t</title></head><body>") +
                          row.body + "</body></html>");
    // A parse failure comes back as a string that cannot equal any expected StyleLine, so the row
    // fails with a readable value instead of dereferencing a null dom.
    if (!dom) {
        return "markup not parsed";
    }
    auto book = engine::ParseStyleSheet(row.css);
    auto user = engine::ParseStyleSheet(row.user);
    // The file's only two resolvers that also add DefaultStyleSheet as the engine origin are this
    // one and the ones in ShorthandsAndUnits; the shorthand test's second resolver adds just the
    // book's sheet.
    StyleResolver resolver(20, 96, 400);
    resolver.addSheet(&engine::DefaultStyleSheet(), StyleOrigin::Engine);
    resolver.addSheet(&book, StyleOrigin::Book);
    // The rows show the user origin winning even over a book declaration marked !important.
    resolver.addSheet(&user, StyleOrigin::User);
    const std::vector<ComputedStyle> styles = ComputeStyles(*dom, resolver);
    int seen = 0;
    for (std::uint32_t id = 0; id < dom->size(); ++id) {
        // seen is post-incremented only for a name match, so with which = 2 the third matching
        // element is returned; text nodes are never counted.
        if (!dom->node(id).isText && dom->name(id) == row.element && seen++ == row.which) {
            return StyleLine(styles[id]);
        }
    }
    // Returned when fewer than which + 1 elements carry the name, so a row pointing at a missing
    // element fails with this text.
    return "no such element";
}

TEST(BookStyleTest, SelectorsAndCascade) {
    // Expected values depend on the default sheet too: h1 comes out as 700 and 32.0 at an em of
    // 20, head as none, li as list-item, em as italic. Two rows trace relative weights: ul at 800
    // makes the second li's bolder 900 while the third li inherits 800; p at 600 makes em's
    // lighter 400. The last two rows show em sizes: the div's 1.5em of the body's 20 is 30.0, and
    // the span inherits 30.0.
    const SelectorRow rows[] = {
        {"* { color: #111111 }", "<p>a</p>", "p", 0, "111111 400 20.0 block"},
        {"* { color: #111111 }", "<p>a</p>", "html", 0, "111111 400 20.0 block"},
        {"h1 + p { color: #222222 }", "<h1>T</h1><p>a</p><p>b</p>", "p", 0,
         "222222 400 20.0 block"},
        {"h1 + p { color: #222222 }", "<h1>T</h1><p>a</p><p>b</p>", "p", 1,
         "000000 400 20.0 block"},
        {"h1 ~ p { font-weight: 600 }", "<p>a</p><h1>T</h1><div>d</div><p>b</p>", "p", 1,
         "000000 600 20.0 block"},
        {"h1 ~ p { font-weight: 600 }", "<p>a</p><h1>T</h1>", "p", 0, "000000 400 20.0 block"},
        {"p[lang|=en] { font-style: italic }", "<p lang=\"en-US\">a</p>", "p", 0,
         "000000 400 i 20.0 block"},
        {"p[lang|=en] { font-style: italic }", "<p lang=\"eng\">a</p>", "p", 0,
         "000000 400 20.0 block"},
        // The book's 10px are 12.5 of the reader's px at 96 per inch.
        {"p[data-x^=\"foo\"][data-x$=bar] { font-size: 10px }", "<p data-x=\"foo-bar\">a</p>", "p",
         0, "000000 400 12.5 block"},
        {"p[data-x^=\"foo\"][data-x$=bar] { font-size: 10px }", "<p data-x=\"foo\">a</p>", "p", 0,
         "000000 400 20.0 block"},
        {"p:first-child { color: #999999 }", "<p>a</p><p>b</p>", "p", 0, "999999 400 20.0 block"},
        {"p:first-child { color: #999999 }", "<h1>T</h1><p>b</p>", "p", 0, "000000 400 20.0 block"},
        {"p:not(.x) { color: #FF0000 }", "<p class=\"x\">a</p><p>b</p>", "p", 0,
         "000000 400 20.0 block"},
        {"p:not(.x) { color: #FF0000 }", "<p class=\"x\">a</p><p>b</p>", "p", 1,
         "FF0000 400 20.0 block"},
        {"p:not(:last-of-type):not([lang]) { font-weight: 200 }",
         "<p>a</p><p lang=\"en\">b</p><p>c</p>", "p", 0, "000000 200 20.0 block"},
        {"p:not(:last-of-type):not([lang]) { font-weight: 200 }",
         "<p>a</p><p lang=\"en\">b</p><p>c</p>", "p", 1, "000000 400 20.0 block"},
        {"p:not(:last-of-type):not([lang]) { font-weight: 200 }",
         "<p>a</p><p lang=\"en\">b</p><p>c</p>", "p", 2, "000000 400 20.0 block"},
        {"li:not(li) { color: #00FF00 }", "<ul><li>1</li></ul>", "li", 0,
         "000000 400 20.0 list-item"},
        {"li:first-child { color: #333333 } li:last-child { color: #444444 }",
         "<ul><li>1</li><li>2</li><li>3</li></ul>", "li", 0, "333333 400 20.0 list-item"},
        {"li:first-child { color: #333333 } li:last-child { color: #444444 }",
         "<ul><li>1</li><li>2</li><li>3</li></ul>", "li", 2, "444444 400 20.0 list-item"},
        {"ul { font-weight: 800 } li:nth-child(2) { font-weight: bolder }",
         "<ul><li>1</li><li>2</li><li>3</li></ul>", "li", 1, "000000 900 20.0 list-item"},
        {"ul { font-weight: 800 } li:nth-child(2) { font-weight: bolder }",
         "<ul><li>1</li><li>2</li><li>3</li></ul>", "li", 2, "000000 800 20.0 list-item"},
        {"div > span { color: #555555 }", "<div><span>d</span></div>", "span", 0,
         "555555 400 20.0 inline"},
        {"div > span { color: #555555 }", "<div><p><span>d</span></p></div>", "span", 0,
         "000000 400 20.0 inline"},
        {"div[epub|type~='y'] { font-weight: 500 }", "<div epub:type=\"z y\">d</div>", "div", 0,
         "000000 500 20.0 block"},
        {"div[epub|type~='y'] { font-weight: 500 }", "<div epub:type=\"zy\">d</div>", "div", 0,
         "000000 400 20.0 block"},
        {"body span { font-weight: 900 }", "<div><p><span>d</span></p></div>", "span", 0,
         "000000 900 20.0 inline"},
        // Of two selectors that weigh the same, the later wins.
        {"p:not(.x) { color: #FF0000 } p:first-child { color: #999999 }", "<p>a</p>", "p", 0,
         "999999 400 20.0 block"},
        {"p:first-child { color: #999999 } p:not(.x) { color: #FF0000 }", "<p>a</p>", "p", 0,
         "FF0000 400 20.0 block"},
        // !important outranks an id; an id outranks a class.
        {".first { color: #666666 !important } #f { color: #777777 }",
         "<p id=\"f\" class=\"first\">a</p>", "p", 0, "666666 400 20.0 block"},
        {"#t { color: #777777 } .title { color: #888888 }", "<h1 id=\"t\" class=\"title\">T</h1>",
         "h1", 0, "777777 700 32.0 block"},
        {"p { font-weight: 600 } em { font-weight: lighter }", "<p>b <em>e</em></p>", "em", 0,
         "000000 400 i 20.0 inline"},
        // Italic and size are inherited.
        {"p { font-style: italic; font-size: 10px }", "<p>b <span>e</span></p>", "span", 0,
         "000000 400 i 12.5 inline"},
        // The user's sheet outranks even the book's !important.
        {"p:last-of-type { color: #000001 !important; font-weight: 300 }", "<p>a</p><p>b</p>", "p",
         1, "ABCDEF 300 20.0 block", "p:last-of-type { color: #ABCDEF }"},
        {"@media print { h1 { color: #FF0000 } }", "<h1>T</h1>", "h1", 0, "000000 700 32.0 block"},
        {"@media screen and (min-width: 10px) { ul { font-weight: 800 } }", "<ul><li>1</li></ul>",
         "ul", 0, "000000 800 20.0 block"},
        {"title { display: block }", "<p>a</p>", "title", 0, "000000 400 20.0 block"},
        {"title { display: block }", "<p>a</p>", "head", 0, "000000 400 20.0 none"},
        // The style attribute outranks the sheets; em is of the parent's size.
        {"div { color: #555555 } div > span { color: #444444 }",
         "<div style=\"color: #0F0F0F; font-size: 1.5em\"><span>d</span></div>", "div", 0,
         "0F0F0F 400 30.0 block"},
        {"div { color: #555555 } div > span { color: #444444 }",
         "<div style=\"color: #0F0F0F; font-size: 1.5em\"><span>d</span></div>", "span", 0,
         "444444 400 30.0 inline"},
    };
    // The failure message names the sheet, the markup and the element, because many rows share a
    // sheet and differ only in markup or index.
    for (const SelectorRow& row : rows) {
        EXPECT_EQ(StyleOfRow(row), row.style)
            << row.css << " on " << row.body << " (" << row.element << " " << row.which << ")";
    }
}

TEST(BookStyleTest, NegationsLinksAndPseudoElementsInTheCascade) {
    auto dom = Dom::Parse(
        "<html><body><p class=\"a\" id=\"z\">a</p><p class=\"b\">b</p>"
        "<div><p class=\"a\">c</p></div><a href=\"x.html\">l</a><a name=\"n\">m</a>"
        "</body></html>");
    // Each selector of a comma list becomes its own rule, so the 17 counted are 5 p:not rules,
    // a:link, a:any-link, the four link states, a:not(:hover), p::first-line, the three of
    // p:first-letter, p::before and p::after, and the content rule: 5 + 1 + 1 + 4 + 1 + 1 + 3 + 1.
    auto book = engine::ParseStyleSheet(R"css(
        p:not(.a) { color: #000011 }
        p:not(.b, #z) { font-weight: 600 }
        p:not(p.a) { font-style: italic }
        p:not(div p) { font-size: 10px }
        p:not(#z) { color: #000022 }
        a:link { color: #000033 }
        a:any-link { font-weight: 700 }
        a:visited, a:hover, a:active, a:focus { color: #FF0000 }
        a:not(:hover) { font-style: italic }
        p::first-line { color: #FF0000 }
        p:first-letter, p::before, p::after { font-weight: 900 }
        p::before { content: "*" }
        p::first-line.x, p::selection, ::before p, p::after::before { color: #FF0000 }
    )css");
    // The last line's four selectors are not valid: dropped; the never-matching ones are kept.
    EXPECT_EQ(book.rules.size(), 17u);
    // Tracing the dump. The first p (.a, #z) matches only p:not(div p), so 10px gives 12.5. The
    // second p (.b) matches p:not(.a), p:not(p.a), p:not(div p) and p:not(#z), the last winning
    // the colour. The p inside the div matches p:not(.b, #z) and p:not(#z). The a with href takes
    // :link's colour, :any-link's weight and :not(:hover)'s italic. The a with only a name gets
    // 0000EE from the default sheet and italic from :not(:hover).
    StyleResolver resolver(20, 96, 400);
    resolver.addSheet(&engine::DefaultStyleSheet(), StyleOrigin::Engine);
    resolver.addSheet(&book, StyleOrigin::Book);
    // :not() weighs as its heaviest selector: "p:not(#z)" outranks "p:not(.a)".
    EXPECT_EQ(DumpStyles(*dom, resolver),
              "html 000000 400 20.0 block\n"
              "body 000000 400 20.0 block\n"
              "p 000000 400 12.5 block\n"
              "p 000022 400 i 12.5 block\n"
              "div 000000 400 20.0 block\n"
              "p 000022 600 20.0 block\n"
              "a 000033 700 i 20.0 inline\n"
              "a 0000EE 400 i 20.0 inline\n");
    // Pseudo-element rules leave their element alone and style what it generates.
    ComputedStyle parent = resolver.initial();
    // Node 0 is html and node 1 is body, and no text node comes before the first p in this markup,
    // so the paragraph with class a and id z is node 2; the ASSERT stops the test if that ever
    // changes.
    std::uint32_t paragraph = 2;
    ASSERT_EQ(dom->name(paragraph), "p");
    // Computed against resolver.initial() rather than body's style, which is enough here because
    // only the pseudo-element flags and styles are checked.
    ComputedStyle p = resolver.compute(*dom, paragraph, parent);
    // ::first-line and the legacy single-colon :first-letter are flagged without a content
    // property; ::before is flagged because a rule gives it content "*".
    for (auto which : {engine::PseudoElement::FirstLine, engine::PseudoElement::FirstLetter,
                       engine::PseudoElement::Before}) {
        EXPECT_TRUE(p.hasPseudo(which));
    }
    // No rule gives ::after a content: nothing to generate, nothing to compute.
    EXPECT_FALSE(p.hasPseudo(engine::PseudoElement::After));
    // computePseudo takes the element's own computed style as the parent, so the generated box
    // starts from p's values and then applies only the matching pseudo-element rules.
    EXPECT_EQ(resolver.computePseudo(*dom, paragraph, engine::PseudoElement::FirstLine, p).color,
              0xFF0000u);
    EXPECT_EQ(resolver.computePseudo(*dom, paragraph, engine::PseudoElement::Before, p).weight,
              900);
    // The scan skips text nodes and stops at the first a element, the one with href; the ASSERT
    // catches running off the end.
    std::uint32_t link = 0;
    while (link < dom->size() && (dom->node(link).isText || dom->name(link) != "a")) {
        ++link;
    }
    ASSERT_LT(link, dom->size());
    // No pseudo-element rule names a, so the link's mask of generated pseudo-elements is empty.
    EXPECT_EQ(resolver.compute(*dom, link, parent).pseudoElements, 0);
}

// Only the p line is compared, because each case changes only p's declarations and everything
// above it stays at the defaults.
TEST(BookStyleTest, ShorthandsAndUnits) {
    auto dom = Dom::Parse("<html><body><p>t</p></body></html>");
    struct Case {
        const char* css;
        const char* dump;  // the p line
    };
    // Worked sizes at an em of 20: 2rem is 40.0, x-large 30.0, 50% is 10.0. Absolute units follow
    // the same ratio as the 10px to 12.5 row above: 12pt, 16 CSS px, gives 20.0 and 0.5in, 48 CSS
    // px, gives 60.0. A font shorthand resets the weight: given after font-weight: 100 it brings
    // 400 back, given before, the later weight stands. The system keyword caption leaves size and
    // weight at their defaults.
    const Case cases[] = {
        {"p { font: italic bold 12pt/2 Georgia, serif }", "p 000000 700 i 20.0 block\n"},
        {"p { font: small-caps 2rem serif; font-weight: 100 }", "p 000000 100 40.0 block\n"},
        {"p { font-weight: 100; font: 1em serif }", "p 000000 400 20.0 block\n"},
        {"p { font-size: x-large }", "p 000000 400 30.0 block\n"},
        {"p { font-size: 50% }", "p 000000 400 10.0 block\n"},
        {"p { font-size: 0.5in }", "p 000000 400 60.0 block\n"},
        {"p { font: caption }", "p 000000 400 20.0 block\n"},
    };
    for (const Case& c : cases) {
        auto book = engine::ParseStyleSheet(c.css);
        StyleResolver resolver(20, 96, 400);
        resolver.addSheet(&engine::DefaultStyleSheet(), StyleOrigin::Engine);
        resolver.addSheet(&book, StyleOrigin::Book);
        std::string dump = DumpStyles(*dom, resolver);
        // p is the last element in this markup, so its line runs to the end of the dump; find
        // locates the newline before "p " and + 1 skips it.
        EXPECT_EQ(dump.substr(dump.find("\np ") + 1), c.dump) << c.css;
    }
    // border-left: none after the border shorthand clears only the left side, which the checks
    // read at index 3 while the colour set by the shorthand stays on the right side at index 1.
    auto book = engine::ParseStyleSheet(
        "p { border: 2px solid #123456; border-left: none; text-transform: uppercase; "
        "letter-spacing: 3px; font-variant: small-caps; max-width: 50%; float: right }");
    // This resolver has no default sheet, so every value checked comes from the book's one rule.
    StyleResolver resolver(16, 96, 400);
    resolver.addSheet(&book, StyleOrigin::Book);
    ComputedStyle p = resolver.compute(*dom, dom->findElement("p"), resolver.initial());
    EXPECT_FLOAT_EQ(p.border[0], 2);
    EXPECT_FLOAT_EQ(p.border[3], 0);
    EXPECT_EQ(p.borderColor[1], 0x123456u);
    EXPECT_EQ(p.textTransform, engine::TextTransform::Uppercase);
    EXPECT_FLOAT_EQ(p.letterSpacing, 3);
    EXPECT_TRUE(p.smallCaps);
    EXPECT_FLOAT_EQ(p.maxWidthPercent, 50);
    EXPECT_EQ(p.floating, engine::Float::Right);
}

// Only @import rules whose media applies are kept: print.css is dropped, a.css with no media and
// b.css for screen stay, in source order. The second @font-face has no font-family and yields no
// face.
TEST(BookStyleTest, ReaderOfSheetsAndFontFaces) {
    auto sheet = engine::ParseStyleSheet(
        "@charset \"UTF-8\"; @import url(\"a.css\"); @import 'print.css' print; "
        "@import \"b.css\" screen; "
        "@font-face { font-family: 'My Font'; font-weight: bold; font-style: italic; "
        "src: url(../fonts/f.otf) format('opentype'), url(\"f.woff\") } "
        "@font-face { src: url(x.otf) } p { color: red }");
    EXPECT_EQ(sheet.imports, (std::vector<std::string>{"a.css", "b.css"}));
    ASSERT_EQ(sheet.fontFaces.size(), 1u);  // one without a family is no face
    EXPECT_EQ(sheet.fontFaces[0].family, "My Font");
    EXPECT_EQ(sheet.fontFaces[0].weight, 700);
    EXPECT_TRUE(sheet.fontFaces[0].italic);
    // Sources keep each url as written, relative path included, and the format() hints are not
    // part of them.
    EXPECT_EQ(sheet.fontFaces[0].sources, (std::vector<std::string>{"../fonts/f.otf", "f.woff"}));
    // MediaApplies judges a media list without any screen size; comma-separated queries apply when
    // any one applies, and a negated or unknown media type does not.
    EXPECT_TRUE(engine::MediaApplies("only screen and (max-width: 600px)"));
    EXPECT_TRUE(engine::MediaApplies("print, all"));
    EXPECT_FALSE(engine::MediaApplies("print"));
    EXPECT_FALSE(engine::MediaApplies("not screen"));
    EXPECT_FALSE(engine::MediaApplies("amzn-kf8"));
    // MediaMatches also takes a width and height: at 320 by 480 the screen is portrait and
    // narrower than 600px. In the last case "not" negates the whole query "print and (min-width:
    // 9999px)", which is false, so the list matches.
    EXPECT_TRUE(engine::MediaMatches("all and (orientation:portrait)", 320, 480));
    EXPECT_FALSE(engine::MediaMatches("all and (orientation: landscape)", 320, 480));
    EXPECT_TRUE(engine::MediaMatches("screen and (max-width: 600px)", 320, 480));
    EXPECT_FALSE(engine::MediaMatches("screen and (min-width: 40em)", 320, 480));
    EXPECT_TRUE(engine::MediaMatches("print, (min-device-width: 300px)", 320, 480));
    EXPECT_TRUE(engine::MediaMatches("not print and (min-width: 9999px)", 320, 480));

    // Rules under conditions apply by the screen the resolver is given.
    auto dom = Dom::Parse("<html><body><p>t</p></body></html>");
    auto book = engine::ParseStyleSheet(
        "@media all and (orientation:portrait) { p { color: #000011 } }"
        "@media all and (orientation:landscape) { p { color: #001100 } }");
    // The resolver is given both sizes; 300 by 500 is portrait and picks the first block's colour,
    // 500 by 300 is landscape and picks the second.
    for (auto [width, height, color] :
         {std::tuple{300.0f, 500.0f, 0x000011u}, std::tuple{500.0f, 300.0f, 0x001100u}}) {
        StyleResolver resolver(16, 96, width);
        resolver.setViewport(width, height);
        resolver.addSheet(&book, StyleOrigin::Book);
        EXPECT_EQ(resolver.compute(*dom, dom->findElement("p"), resolver.initial()).color, color);
    }
}

// Red and blue pixels of the first screen.
std::pair<int, int> RedAndBlue(tqrender::SimpleHost& host) {
    // The surface is 300 by 400, matching the viewport the callers set, so the count covers the
    // whole first screen.
    tqrender::BgrSurface surface(300, 400);
    host.renderer()->paint(0, 0, 300, 400, &surface);
    int red = 0, blue = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 300; ++x) {
            // Pixels are stored blue, green, red: index 2 is red and index 0 is blue.
            const unsigned char* p = surface.pixel(x, y);  // B, G, R
            // A pixel counts as red only when red is above 0xC0 and both other channels are below
            // 0x40, so black text and anti-aliased edges count as neither colour.
            red += p[2] > 0xC0 && p[0] < 0x40 && p[1] < 0x40;
            blue += p[0] > 0xC0 && p[2] < 0x40 && p[1] < 0x40;
        }
    }
    return {red, blue};
}

std::string StyledBook() {
    return enginetest::BuildBook(
        {{"OEBPS/text/c1.xhtml",
          "<link rel=\"stylesheet\" type=\"text/css\" href=\"../css/main.css\"/>"
          "<link rel=\"alternate stylesheet\" href=\"../css/night.css\"/>"
          "<style>p.s { color: #0000FF !important }</style><script>var x;</script>"
          "<p class=\"m\">" +
              enginetest::Words(30) + "</p><p class=\"s\">" + enginetest::Words(30) +
              "</p><p style=\"color: #0000FF !important; bogus-thing: 1\">" +
              enginetest::Words(30) + "</p>"}},
        {{"OEBPS/css/main.css", "@import \"base.css\";\np.m { font-weight: bold }"},
         {"OEBPS/css/base.css", "p { color: #0000FF !important; font-size: 20px }"},
         {"OEBPS/css/night.css", "p { color: #00FF00 !important }"}});
}

// The first host has no user sheet and expects no red at all. The second adds a user rule without
// !important and expects every paragraph red, which only holds if the user origin outranks each of
// the book's !important declarations.
TEST(BookStyleTest, TheBooksSheetsApplyAndTheUsersOutrankThemAll) {
    const char kUrl[] = "file:///books/styled.epub";
    {
        tqrender::SimpleHost host;
        host.addResource(kUrl, "application/epub+zip", StyledBook());
        ASSERT_TRUE(host.open(kUrl));
        host.renderer()->setFontSize(16);
        host.renderer()->setViewport(300, 400, true);
        auto [red, blue] = RedAndBlue(host);
        EXPECT_EQ(red, 0);
        EXPECT_GT(blue, 500);  // imported, embedded and inline !important all blue
        // Left out, and said so, but no failure.
        std::string errors;
        // All document errors are joined into one string so each search below covers every message
        // and a failure prints them all.
        for (const std::string& error : host.documentErrors) {
            errors += error + "\n";
        }
        EXPECT_NE(errors.find("W_CONTENT_SCRIPT_IGNORED OEBPS/text/c1.xhtml"), std::string::npos)
            << errors;
        EXPECT_NE(errors.find("W_CSS_UNKNOWN_PROPERTY bogus-thing"), std::string::npos) << errors;
        // Any message starting with E_ fails the test: the script and the unknown property must
        // come out only as W_ warnings.
        EXPECT_EQ(errors.find("E_"), std::string::npos) << errors;
    }
    tqrender::SimpleHost host;
    host.setUserStyleSheet("p { color: #FF0000 }");
    host.addResource(kUrl, "application/epub+zip", StyledBook());
    ASSERT_TRUE(host.open(kUrl));
    host.renderer()->setFontSize(16);
    host.renderer()->setViewport(300, 400, true);
    auto [red, blue] = RedAndBlue(host);
    EXPECT_GT(red, 500);
    EXPECT_EQ(blue, 0);
}

TEST(BookStyleTest, BlockBackgroundsAndBordersArePainted) {
    const char kUrl[] = "file:///books/boxes.epub";
    tqrender::SimpleHost host;
    // With zero page margins the div sits 20px from each screen edge, so the border spans columns
    // 20 to 23 and the right border ends at 280.
    host.setUserStyleSheet("@page { margin: 0 }");  // columns counted from the screen's edge
    host.addResource(
        kUrl, "application/epub+zip",
        enginetest::BuildBook({{"OEBPS/c1.xhtml",
                                "<p>before</p><div style=\"background: #00FF00; border: 4px solid "
                                "#FF0000; margin: 0 20px; padding: 10px\"><p>inside</p></div>"}}));
    ASSERT_TRUE(host.open(kUrl));
    host.renderer()->setFontSize(16);
    host.renderer()->setViewport(300, 400, true);
    tqrender::BgrSurface surface(300, 400);
    host.renderer()->paint(0, 0, 300, 400, &surface);
    int firstRedRow = -1, greenRows = 0;
    for (int y = 0; y < 400; ++y) {
        // Column 150 crosses the top and bottom borders at the screen's middle.
        const unsigned char* border = surface.pixel(150, y);
        // Column 272 lies inside the right border, which takes columns 276 to 279, in the padding,
        // where only the green background shows.
        const unsigned char* inside = surface.pixel(280 - 8, y);
        if (firstRedRow < 0 && border[2] > 0xC0 && border[1] < 0x40) {
            firstRedRow = y;
        }
        // greenRows counts rows, not pixels: the height of the green box at that column.
        greenRows += inside[1] > 0xC0 && inside[2] < 0x40;
    }
    EXPECT_GT(firstRedRow, 10);                               // under the first paragraph
    EXPECT_GT(greenRows, 20);                                 // padding, a line and padding
    // Column 10 is inside the div's 20px margin, where the green channel stays at full strength
    // and no box colour is drawn.
    EXPECT_EQ(surface.pixel(10, firstRedRow + 10)[1], 0xFF);  // the margin stays white
    // Column 21 falls within the 4px left border that starts at 20; 10 rows below the top border's
    // first row is below the top border's own 4px.
    const unsigned char* left = surface.pixel(21, firstRedRow + 10);
    EXPECT_TRUE(left[2] > 0xC0 && left[1] < 0x40);  // the left border
}

// Every item in these tests is laid out 300px wide; the height defaults to 400 and tests pass a
// smaller one to force screen breaks.
struct LaidOut : tqtest::LaidOutItem {
    explicit LaidOut(const std::string& html, float height = 400)
        : LaidOutItem(html, "", 300, height) {}
};

// The leftmost column and the top row with ink on a painted screen (-1 when blank).
std::pair<int, int> InkEdges(const tqrender::BgrSurface& surface, int width, int height) {
    int left = -1, top = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = surface.pixel(x, y);
            // Any channel under 0xF0 counts as ink, so faint anti-aliased edges count too.
            if (p[0] < 0xF0 || p[1] < 0xF0 || p[2] < 0xF0) {
                // left is the smallest inked column over the whole screen, not only on the top
                // row.
                left = left < 0 ? x : std::min(left, x);
                // Rows are scanned top down, so top takes the first inked row and never changes
                // after.
                top = top < 0 ? y : top;
            }
        }
    }
    return {left, top};
}

// A cover whose sheets set no @page margins came first: the chapters after it were shown with
// its margins, not their own.
TEST(BookStyleTest, EachDocumentHasThePageMarginsOfItsOwnSheets) {
    const char kUrl[] = "file:///books/page-margins.epub";
    tqrender::SimpleHost host;
    host.addResource(
        kUrl, "application/epub+zip",
        enginetest::BuildBook({{"OEBPS/cover.xhtml", "<p style=\"margin: 0\">Cover</p>"},
                               {"OEBPS/c1.xhtml",
                                "<style>@page { margin: 5px !important }</style><p "
                                "style=\"margin: 0\">" +
                                    enginetest::Words(20) + "</p>"},
                               {"OEBPS/c2.xhtml",
                                "<style>@page { margin: 40px 30px }</style><p "
                                "style=\"margin: 0\">" +
                                    enginetest::Words(20) + "</p>"}}));
    // The first item sets no @page rule; c1 sets 5px on every side with !important and c2 sets
    // 40px top and bottom, 30px left and right, hence {30, 40} as left and top.
    ASSERT_TRUE(host.open(kUrl));
    EngineRenderer* renderer = host.renderer();
    renderer->setFontSize(16);
    renderer->setViewport(300, 400, true);
    // Three screens, one per item, so each nextScreen below moves into the next item and its own
    // margins.
    ASSERT_EQ(host.document()->getPageCount(), 3.0);
    // The cover keeps the engine's own margins (4% and 2% of 300x400).
    const std::pair<int, int> expected[] = {{12, 8}, {5, 5}, {30, 40}};
    // Left ink may sit up to 3px past the margin from side bearings, and top ink up to 8px below
    // it from the line's leading.
    for (int screen = 0; screen < 3; ++screen) {
        SCOPED_TRACE(screen);
        tqrender::BgrSurface surface(300, 400);
        renderer->paint(0, 0, 300, 400, &surface);
        const auto [left, top] = InkEdges(surface, 300, 400);
        EXPECT_GE(left, expected[screen].first);
        EXPECT_LE(left, expected[screen].first + 3);
        EXPECT_GE(top, expected[screen].second);
        EXPECT_LE(top, expected[screen].second + 8);  // the line's leading above the letters
        renderer->nextScreen();
    }
}

TEST(BookStyleTest, ListItemsGetTheirMarkers) {
    LaidOut list(
        "<html><body><ol start=\"3\"><li>a</li><li>b</li><li value=\"10\">c</li><li>d</li></ol>"
        "<ul style=\"list-style-type: square\"><li>e</li></ul>"
        "<ol style=\"list-style: upper-roman inside\"><li>f</li><li>g</li></ol>"
        "<ol type=\"a\" style=\"list-style-type: lower-alpha\"><li>h</li><li>i</li></ol>"
        "<ul style=\"list-style-type: none\"><li>j</li></ul><ul><li>k</li></ul></body></html>");
    // Each block's text is joined with "|", so marker and item text appear together, as in "3. a".
    std::string texts;
    for (const engine::Block& block : list.layout.blocks) {
        texts += block.text + "|";
    }
    EXPECT_EQ(texts, "3. a|4. b|10. c|11. d|\u25AA e|I. f|II. g|a. h|b. i|j|\u2022 k|");
    // Markers hang in the list's padding: the item's text lines up with its wrapped lines.
    EXPECT_LT(list.layout.blocks[0].textIndent, 0);
    EXPECT_GE(list.layout.blocks[0].x + list.layout.blocks[0].textIndent, 0);
    // Block 9 is "j", the item of the list with list-style-type none.
    EXPECT_EQ(list.layout.blocks[9].textIndent, 0);  // no marker, nothing hangs
}

TEST(BookStyleTest, AListItemsLeadInStaysWithItsNestedList) {
    const std::string html =
        "<html><body><p>one</p><p>two</p><ul><li>Lead in<ul><li>nested</li></ul></li></ul>"
        "</body></html>";
    // Laid out first without a page limit, so the line positions of the lead-in and of the nested
    // item can be measured.
    LaidOut tall(html);
    const engine::ItemLayout& laid = tall.layout;
    // The four blocks are "one", "two", "Lead in" and "nested", so blocks 2 and 3 are the lead-in
    // and the nested item.
    ASSERT_EQ(laid.blocks.size(), 4u);
    const engine::Line& lead = laid.lines[laid.blocks[2].firstLine];
    const engine::Line& nested = laid.lines[laid.blocks[3].firstLine];
    // A screen the lead-in fits on but its nested list does not.
    LaidOut paged(html, (lead.top + lead.height + nested.top + nested.height) / 2);
    const auto& screens = paged.layout.screens;
    ASSERT_GE(screens.size(), 2u);
    // The first screen ends just before the lead-in's first line, so the lead-in opens the next
    // screen together with the nested list instead of being left alone at the bottom.
    EXPECT_EQ(screens[0].endLine, paged.layout.blocks[2].firstLine);  // moved with the list
}

TEST(BookStyleTest, WhatIsLeftOutDegradesToItsText) {
    // The script's text is dropped and noscript's content is shown; the math element is replaced
    // by its TeX annotation and the video by its own fallback text.
    LaidOut page(
        "<html><body><p>a <script>code()</script><noscript>fallback</noscript> "
        "<math><mi>x</mi><mo>+</mo><mn>1</mn><annotation encoding=\"TeX\">x+1</annotation>"
        "</math> <video src=\"v.mp4\">no video</video></p></body></html>");
    std::string texts;
    for (const engine::Block& block : page.layout.blocks) {
        texts += block.text + "|";
    }
    // "fallback" is a block of its own, while the math text and the video text share the last
    // block.
    EXPECT_EQ(texts, "a|fallback|x+1 no video|");
}

TEST(BookStyleTest, AnEmptyBlockOfSetHeightKeepsItsSpace) {
    // Both paragraphs have zero margins, so the whole gap between their lines is the div's 50px.
    LaidOut page(
        "<html><body><p style=\"margin: 0\">a</p><div style=\"height: 50px\"></div>"
        "<p style=\"margin: 0\">b</p></body></html>");
    const auto& lines = page.layout.lines;
    // The empty div makes no line of its own: only two lines exist.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[1].top - (lines[0].top + lines[0].height), 50);
}

TEST(BookStyleTest, HiddenTextKeepsItsPlaceButIsNotDrawn) {
    LaidOut page(
        "<html><body><p>a <span style=\"visibility: hidden\">gone</span> b</p>"
        "<p><img src=\"x.png\" width=\"20\" height=\"10\" style=\"visibility: hidden\"/></p>"
        "</body></html>");
    // The hidden image leaves its block, holding U+FFFC, but adds no entry to the images to paint.
    EXPECT_TRUE(page.layout.images.empty());  // its box kept, nothing to paint
    ASSERT_EQ(page.layout.blocks.size(), 2u);
    EXPECT_EQ(page.layout.blocks[1].text, "\uFFFC");
    // Hidden text stays in the block's text, so it still takes room on the line; only its run's
    // colour marks it undrawn.
    const engine::Block& block = page.layout.blocks[0];
    EXPECT_EQ(block.text, "a gone b");
    bool invisible = false;
    for (const engine::InlineRun& run : block.runs) {
        // The run whose byte range spells "gone" is found by slicing the block text with the run's
        // start and end.
        if (block.text.substr(run.start, run.end - run.start) == "gone") {
            invisible = run.color == engine::kInvisibleColor;
        }
    }
    EXPECT_TRUE(invisible);
}

TEST(BookStyleTest, PercentagesAreOfTheContainingBlocksWidth) {
    // The page is 300px wide; the div's content 240px.
    LaidOut page(
        "<html><body><div style=\"margin: 0 30px\"><p style=\"text-indent: 10%\">a</p>"
        "<p style=\"margin-left: 10%; padding: 0 0 0 5%\">b</p></div></body></html>");
    ASSERT_EQ(page.layout.blocks.size(), 2u);
    // 10% of the div's 240px content width is 24, not 10% of the 300px page.
    EXPECT_FLOAT_EQ(page.layout.blocks[0].textIndent, 24);
    // 30px for the div's margin, 24 for 10% of 240 and 12 for 5% of 240.
    EXPECT_FLOAT_EQ(page.layout.blocks[1].x, 30 + 24 + 12);
}

TEST(BookStyleTest, ABlockTakesItsSetWidthWithinTheRoomAndAutoMarginsPlaceIt) {
    struct Case {
        const char* style;  // of a div holding a few words, on a page 300px wide, em 16px
        float x, width;     // of its text
    };
    // Worked cases: 50% with auto margins is 150 wide, leaving (300 - 150) / 2 = 75 on the left.
    // With 10px padding each side and auto margins, (300 - 120) / 2 = 90 plus 10 puts the text at
    // 100. 500px with 20px margins and 10px padding shrinks to 300 - 40 - 20 = 240, text at 30.
    // 2em is 32, raised to the 5 em floor of 80 and centred at (300 - 80) / 2 = 110.
    const Case cases[] = {
        {"width: 100px", 0, 100},
        {"width: 50%", 0, 150},
        {"width: 10em", 0, 160},
        {"width: auto; margin: 0 auto", 0, 300},  // auto margins of an auto width are 0
        // Both auto centre it; one takes the rest of the room on its side.
        {"width: 50%; margin: 0 auto", 75, 150},
        {"width: 100px; margin-left: auto", 200, 100},
        {"width: 100px; margin: 0 auto; margin-left: 10px", 10, 100},
        {"width: 100px; padding: 0 10px; margin: 0 auto", 100, 100},  // content box
        // Over-constrained, the right margin gives way; a floated block goes to its side.
        {"width: 50%; margin-left: 20px", 20, 150},
        {"width: 100px; float: right", 200, 100},
        // max-width first, then min-width, with or without a width.
        {"max-width: 200px; margin: auto", 50, 200},
        {"width: 250px; max-width: 50%", 0, 150},
        {"width: 100px; min-width: 120px", 0, 120},
        {"max-width: 100px; min-width: 150px", 0, 150},
        {"min-width: 50%", 0, 300},
        {"max-width: none; min-width: 0", 0, 300},
        // Never wider than the room (its margins and padding kept), nor narrower than 5 em.
        {"width: 500px", 0, 300},
        {"width: 500px; margin: 0 20px; padding: 0 10px", 30, 240},
        {"width: 2em; margin: 0 auto", 110, 80},
    };
    for (const Case& c : cases) {
        // Each case is laid out on its own page, so one case's result cannot affect the next.
        LaidOut page(std::string("<html><body><div style=\"") + c.style +
                     "\">a few words</div></body></html>");
        ASSERT_EQ(page.layout.blocks.size(), 1u) << c.style;
        EXPECT_FLOAT_EQ(page.layout.blocks[0].x, c.x) << c.style;
        EXPECT_FLOAT_EQ(page.layout.blocks[0].width, c.width) << c.style;
    }
}

TEST(BookStyleTest, WhatANarrowedBlockHoldsIsLaidOutInItsWidth) {
    // The outer div is 200px of content inside a 2px border, centred at (300 - 204) / 2 = 48; its
    // content runs from 50 to 250. The last div sits in a right-to-left container.
    LaidOut page(
        "<html><body><div style=\"width: 200px; margin: 0 auto; border: 2px solid red; "
        "background: yellow\"><p style=\"margin: 0\">inner</p>"
        "<div style=\"width: 50%; margin-left: auto\">half</div>"
        "<hr style=\"width: 1em; margin: 0 auto\"/>"
        "<ul><li>item</li></ul>"
        "<table><tr><td>c1</td><td>c2</td></tr></table></div>"
        "<div dir=\"rtl\"><div style=\"width: 100px\">\u05D0</div></div></body></html>");
    // Rules hold no text and are keyed as "rule"; every other key is its block's text, unique in
    // this markup.
    std::map<std::string, std::pair<float, float>> blocks;  // text: x, width
    for (const engine::Block& block : page.layout.blocks) {
        blocks[block.kind == engine::BlockKind::Rule ? "rule" : block.text] = {block.x,
                                                                               block.width};
    }
    EXPECT_FLOAT_EQ(blocks["inner"].first, 50);  // within the centred box's border
    EXPECT_FLOAT_EQ(blocks["inner"].second, 200);
    EXPECT_FLOAT_EQ(blocks["half"].first, 150);
    EXPECT_FLOAT_EQ(blocks["half"].second, 100);
    // A rule holds no text: its set width stands, under the five-em floor.
    EXPECT_FLOAT_EQ(blocks["rule"].first, 50 + 100 - 8);
    EXPECT_FLOAT_EQ(blocks["rule"].second, 16);
    // The list item and table cells must stay within 50 to 250, with half a pixel allowed for
    // rounding.
    EXPECT_GT(blocks["\u2022 item"].first, 50);
    EXPECT_LT(blocks["\u2022 item"].first + blocks["\u2022 item"].second, 250.5f);
    EXPECT_GE(blocks["c1"].first, 50);
    EXPECT_LT(blocks["c2"].first + blocks["c2"].second, 250.5f);
    // In a right-to-left container the left margin gives way.
    EXPECT_FLOAT_EQ(blocks["\u05D0"].first, 200);
    // The box's background and borders are drawn around the narrowed block.
    ASSERT_FALSE(page.layout.boxes.empty());
    // The decoration box includes the 2px borders: x 48 and width 200 + 2 + 2.
    EXPECT_FLOAT_EQ(page.layout.boxes[0].x, 48);
    EXPECT_FLOAT_EQ(page.layout.boxes[0].width, 204);
}

TEST(BookStyleTest, TablesAndPicturesStandWhereTheirAutoMarginsPutThem) {
    // Two tables are right-to-left, and two images are displayed as blocks with auto margins.
    LaidOut page(
        "<html><body><table style=\"margin: 0 auto; border: 1px solid red\"><caption>cap"
        "</caption><tr><td>one</td><td>two</td></tr></table>"
        "<table style=\"margin-left: auto\"><tr><td>three</td><td>four</td></tr></table>"
        "<table style=\"width: 50%\"><tr><td><div style=\"width: 100px\">x</div></td>"
        "<td>five</td></tr></table>"
        "<table><tr><td><div style=\"max-width: 250px\">six</div></td><td>seven</td></tr></table>"
        "<table dir=\"rtl\" style=\"margin: 0 auto\"><tr><td>eight</td><td>nine</td></tr></table>"
        "<table dir=\"rtl\" style=\"margin-right: auto\"><tr><td>ten</td><td>eleven</td></tr>"
        "</table>"
        "<img src=\"a.png\" width=\"20\" height=\"10\" style=\"display: block; margin: 0 auto\"/>"
        "<img src=\"b.png\" width=\"20\" height=\"10\" style=\"display: block; "
        "margin-left: auto\"/></body></html>");
    std::map<std::string, std::pair<float, float>> blocks;  // text: x, width
    for (const engine::Block& block : page.layout.blocks) {
        blocks[block.text] = {block.x, block.width};
    }
    // The centred table's columns, caption and frame share its middle.
    const float left = blocks["one"].first, right = blocks["two"].first + blocks["two"].second;
    // A centred table's left and right edges add up to the page width, 300, within rounding.
    EXPECT_NEAR(left + right, 300, 4);
    EXPECT_GT(left, 100);
    EXPECT_NEAR(blocks["cap"].first + blocks["cap"].second / 2, 150, 2);
    ASSERT_FALSE(page.layout.boxes.empty());
    // The frame's 1px border lies just outside the first and last columns.
    EXPECT_NEAR(page.layout.boxes[0].x, left - 1, 4);
    EXPECT_NEAR(page.layout.boxes[0].x + page.layout.boxes[0].width, right + 1, 4);
    EXPECT_NEAR(blocks["four"].first + blocks["four"].second, 300, 4);
    EXPECT_GT(blocks["three"].first, 150);
    // A set width inside a cell is what the cell needs across.
    EXPECT_GE(blocks["five"].first, 100);
    EXPECT_LT(blocks["seven"].first, 100);  // a limit alone is not
    // A right-to-left table's first column is at the right, wherever its margins put it.
    EXPECT_NEAR(blocks["nine"].first + blocks["eight"].first + blocks["eight"].second, 300, 4);
    EXPECT_GT(blocks["eight"].first, blocks["nine"].first);
    // margin-right: auto pushes the right-to-left table to the left, so its second column,
    // "eleven", starts near 0.
    EXPECT_NEAR(blocks["eleven"].first, 0, 4);
    EXPECT_GT(blocks["ten"].first, blocks["eleven"].first);
    // Pictures laid out as blocks are centred or pushed right.
    std::vector<engine::TextAlign> aligns;
    for (const engine::Block& block : page.layout.blocks) {
        // U+FFFC is the block text of a picture laid out as a block; the two are found in document
        // order.
        if (block.text == "\uFFFC") {
            aligns.push_back(block.align);
        }
    }
    EXPECT_EQ(aligns, (std::vector<engine::TextAlign>{engine::TextAlign::Center,
                                                      engine::TextAlign::Right}));
}

TEST(BookStyleTest, AHiddenBlockKeepsItsRoomButDrawsNoBoxNorText) {
    // Both the hidden block and the span inside it carry a red border and background.
    LaidOut page(
        "<html><body><div style=\"visibility: hidden; border: 3px solid red; background: red\">"
        "<p>gone <span style=\"border: 1px solid red; background: red\">too</span></p></div>"
        "</body></html>");
    // Only the block's decoration is recorded; the span's inline frame is not.
    ASSERT_EQ(page.layout.boxes.size(), 1u);  // the block's; the inline frame is left out
    const engine::BoxDecoration& box = page.layout.boxes[0];
    EXPECT_FALSE(box.hasBackground);
    for (engine::BorderStyle side : box.borderStyle) {
        EXPECT_EQ(side, engine::BorderStyle::None);
    }
    // The border widths stay, so the hidden block takes the same room as a visible one: the text
    // starts at x 3.
    EXPECT_FLOAT_EQ(box.border[0], 3);  // its room is kept
    ASSERT_EQ(page.layout.blocks.size(), 1u);
    EXPECT_EQ(page.layout.blocks[0].x, 3);
    // Nor is its text drawn: what painting reads are the glyph runs.
    ASSERT_FALSE(page.layout.glyphRuns.empty());
    // Painting reads glyph runs, so each must carry the invisible colour for the text to stay
    // undrawn.
    for (const engine::GlyphRun& run : page.layout.glyphRuns) {
        EXPECT_EQ(run.color, engine::kInvisibleColor);
    }
}

TEST(BookStyleTest, InlineBordersFrameTheirTextOnEachLine) {
    // The first paragraph frames "169" with a border and 4px padding; the second puts a background
    // on 40 words, enough to wrap onto more than one line.
    LaidOut page(
        "<html><body><p style=\"margin: 0\">before <span style=\"border: 1px solid #FF0000; "
        "padding: 0 4px\">169</span> after</p><p style=\"margin: 0\">x <span "
        "style=\"background: #00FF00\">" +
        enginetest::Words(40) + "</span></p></body></html>");
    const auto& boxes = page.layout.boxes;
    ASSERT_GE(boxes.size(), 3u);  // one frame, a background on each of several lines
    const engine::Line& line = page.layout.lines[0];
    // The frame spans the first line's baseline: its top lies above it and its bottom below it.
    EXPECT_LT(boxes[0].top, line.top + line.baseline);
    EXPECT_GT(boxes[0].bottom, line.top + line.baseline);
    // The frame starts after the text "before " and, 169 with its padding, stays under 60 wide.
    EXPECT_GT(boxes[0].x, 20);  // after "before "
    EXPECT_LT(boxes[0].width, 60);
    EXPECT_FLOAT_EQ(boxes[0].border[3], 1);
    EXPECT_TRUE(boxes[1].hasBackground);
    // The background box on the text's second line lies below the one on its first.
    EXPECT_GT(boxes[2].top, boxes[1].top);  // the text's next line
}

TEST(BookStyleTest, ForcedBreaksStartScreens) {
    // Three screens are expected: "two" breaks before, "four" breaks after, and page-break-before:
    // auto on the div adds no break, so "six" stays with "five".
    LaidOut book(
        "<html><body><p>one</p><h2 style=\"page-break-before: always\">two</h2><p>three</p>"
        "<p style=\"break-after: page\">four</p><p>five</p>"
        "<div style=\"page-break-before: auto\"><p>six</p></div></body></html>");
    const auto& layout = book.layout;
    ASSERT_EQ(layout.screens.size(), 3u);
    // A screen's first text is found through its first line's block.
    auto firstText = [&](std::size_t screen) {
        return layout.blocks[layout.lines[layout.screens[screen].firstLine].block].text;
    };
    EXPECT_EQ(firstText(0), "one");
    EXPECT_EQ(firstText(1), "two");
    EXPECT_EQ(firstText(2), "five");
}

TEST(BookStyleTest, ARuleIsABoxThatGoesToAScreenWhole) {
    // The first hr is display: none; the second is a 20px red top border, 30px of height and 5px
    // bottom padding, with 10px margins above and below.
    const std::string html =
        "<html><body><p style=\"margin: 0\">one</p><hr style=\"display: none\"/>"
        "<hr style=\"margin: 10px 0; border: 0; border-top: 20px solid #f00; height: 30px; "
        "padding-bottom: 5px\"/><p style=\"margin: 0\">two</p></body></html>";
    LaidOut tall(html);
    const engine::ItemLayout& laid = tall.layout;
    // The hidden rule makes no block, so the three blocks are "one", the rule and "two".
    ASSERT_EQ(laid.blocks.size(), 3u);  // the hidden rule leaves nothing
    EXPECT_EQ(laid.blocks[1].kind, engine::BlockKind::Rule);
    ASSERT_EQ(laid.boxes.size(), 1u);
    const engine::BoxDecoration& box = laid.boxes[0];
    EXPECT_FLOAT_EQ(box.border[0], 20);
    EXPECT_EQ(box.borderColor[0], 0xFF0000u);
    // border: 0 clears the other sides before border-top sets the top, so only index 0 is 20.
    EXPECT_FLOAT_EQ(box.border[2], 0);
    // Its one line holds the whole box, border, height and padding.
    const engine::Line& rule = laid.lines[laid.blocks[1].firstLine];
    EXPECT_FLOAT_EQ(rule.top, box.top);
    // 20 of border, 30 of height and 5 of padding make 55.
    EXPECT_FLOAT_EQ(rule.height, 55);
    EXPECT_FLOAT_EQ(box.bottom - box.top, 55);
    // The second paragraph starts after the rule's 10px bottom margin.
    EXPECT_FLOAT_EQ(laid.lines[laid.blocks[2].firstLine].top, box.bottom + 10);

    // A screen that ends inside the box: the rule goes to the next one, border and all.
    LaidOut paged(html, box.top + 30);
    ASSERT_GE(paged.layout.screens.size(), 2u);
    const engine::Screen& second = paged.layout.screens[1];
    // The second screen opens with the rule's line, and its top is the box's top, so the border is
    // not split across screens.
    EXPECT_EQ(paged.layout.lines[second.firstLine].block, 1u);
    EXPECT_FLOAT_EQ(second.top, paged.layout.boxes[0].top);
}

TEST(BookStyleTest, ARulesPageBreaksStartScreensAndItKeepsItsPosition) {
    // The first hr breaks after itself, the second breaks before itself: three screens.
    LaidOut book(
        "<html><body><p>one</p><hr style=\"page-break-after: always\"/><p>two</p>"
        "<hr style=\"break-before: page\"/><p>three</p></body></html>");
    const auto& layout = book.layout;
    ASSERT_EQ(layout.screens.size(), 3u);
    // last picks the screen's final line, endLine - 1, since endLine is the first line past the
    // screen; first picks firstLine.
    auto kindAt = [&](std::size_t screen, bool last) {
        const engine::Screen& shown = layout.screens[screen];
        const engine::Block& block =
            layout.blocks[layout.lines[last ? shown.endLine - 1 : shown.firstLine].block];
        return block.kind == engine::BlockKind::Rule ? std::string("<hr>") : block.text;
    };
    EXPECT_EQ(kindAt(0, true), "<hr>");
    EXPECT_EQ(kindAt(1, false), "two");
    EXPECT_EQ(kindAt(2, false), "<hr>");
    // A position at either rule finds the screen showing it; a screen opening with one
    // starts at it.
    std::vector<std::uint32_t> rules;
    // The hr nodes are found by scanning element nodes in id order, so rules[0] is the first hr.
    for (std::uint32_t node = 0; node < book.dom->size(); ++node) {
        if (!book.dom->node(node).isText && book.dom->name(node) == "hr") {
            rules.push_back(node);
        }
    }
    ASSERT_EQ(rules.size(), 2u);
    // Each position at a rule maps to the screen that shows it: the first to screen 0, the second
    // to screen 2.
    EXPECT_EQ(engine::ScreenOf(layout, engine::Position::At(0, rules[0], 0)), 0u);
    EXPECT_EQ(engine::ScreenOf(layout, engine::Position::At(0, rules[1], 0)), 2u);
    // Screen 2 starts exactly at the second rule, not at the text after it.
    EXPECT_TRUE(engine::ScreenStart(layout, 0, 2) == engine::Position::At(0, rules[1], 0));
}

TEST(BookStyleTest, HeadingsKeepWithWhatFollowsUnlessTheBookSaysOtherwise) {
    // Expected keeps: h2 by default; h3 loses its keep when page-break-after is auto; p gains one
    // from break-after: avoid; h4 loses its keep to page-break-after: always.
    LaidOut book(
        "<html><body><h2>two</h2><p>text</p><h3 style=\"page-break-after: auto\">three</h3>"
        "<p style=\"break-after: avoid\">kept</p><h4 style=\"page-break-after: always\">four</h4>"
        "</body></html>");
    // Each block with keepWithNext adds its text and a space, so the result lists the kept blocks
    // in order.
    std::string kept;
    for (const engine::Block& block : book.layout.blocks) {
        kept += block.keepWithNext ? block.text + " " : "";
    }
    EXPECT_EQ(kept, "two kept ");
}

TEST(BookStyleTest, APageNumberMarkerBeforeABreakGoesWithWhatFollows) {
    // The first pagebreak marker sits in its own div right before a heading that breaks before
    // itself; the second sits inside a paragraph's text.
    LaidOut book(
        "<html xmlns:epub=\"http://www.idpf.org/2007/ops\"><body><p>one</p>"
        "<div><span epub:type=\"pagebreak\" title=\"2\">2</span></div>"
        "<h2 style=\"page-break-before: always\">two</h2>"
        "<p>three <span epub:type=\"pagebreak\">3</span> more</p>"
        "<h2 style=\"page-break-before: always\">four</h2></body></html>");
    const auto& layout = book.layout;
    ASSERT_EQ(layout.screens.size(), 3u);
    auto firstText = [&](std::size_t screen) {
        return layout.blocks[layout.lines[layout.screens[screen].firstLine].block].text;
    };
    EXPECT_EQ(firstText(0), "one");
    // The marker's block moves to the next screen with the heading instead of ending the first
    // screen.
    EXPECT_EQ(firstText(1), "2");  // the marker opens the section's screen
    // The marker inside "three" stays with its paragraph, so the third screen starts at "four".
    EXPECT_EQ(firstText(2), "four");
}

TEST(BookStyleTest, TextFloatedRightAtALinesEndSitsAtTheRightEdge) {
    LaidOut poem(
        "<html><body><p style=\"margin: 0\">And went on<span style=\"float: right; color: "
        "gray\">10</span></p></body></html>");
    const auto& layout = poem.layout;
    ASSERT_EQ(layout.lines.size(), 1u);
    const engine::Line& line = layout.lines[0];
    // left starts far beyond any x so the first run's x0 replaces it.
    float left = 1e9f, right = 0;
    // The line's glyph runs are firstRun to firstRun + runCount - 1 in the layout's run list.
    for (std::uint32_t r = line.firstRun; r < line.firstRun + line.runCount; ++r) {
        left = std::min(left, layout.glyphRuns[r].x0);
        right = std::max(right, layout.glyphRuns[r].x1);
    }
    EXPECT_FLOAT_EQ(left, 0);
    // The floated "10" ends at the 300px right edge while the text starts at 0.
    EXPECT_NEAR(right, 300, 0.5);
    // Wherever the text wraps, the number ends the last line at the right, a line of its own
    // included.
    for (int words = 4; words < 16; ++words) {
        LaidOut wrapped("<html><body><p style=\"margin: 0\">" + enginetest::Words(words) +
                        "<span style=\"float: right; color: gray\">20</span></p></body></html>");
        const engine::Line& last = wrapped.layout.lines.back();
        float lastRight = 0;
        for (std::uint32_t r = last.firstRun; r < last.firstRun + last.runCount; ++r) {
            lastRight = std::max(lastRight, wrapped.layout.glyphRuns[r].x1);
        }
        EXPECT_NEAR(lastRight, 300, 0.5) << words;
    }
}

TEST(BookStyleTest, TableRowsLayTheirCellsSideBySideAndStayWhole) {
    std::string rows;
    // Twelve rows with a second cell long enough to wrap, on a screen only 200px high, force
    // several screens.
    for (int i = 0; i < 12; ++i) {
        rows += "<tr><td>r" + std::to_string(i) + "a</td><td>r" + std::to_string(i) +
                "b long enough to wrap onto a second line</td></tr>";
    }
    LaidOut table(
        "<html><body><table>" + rows + "<tr><td>only cell</td></tr></table></body></html>", 200);
    const auto& layout = table.layout;
    // The first line of the first block whose text starts with the given prefix; startByte 0 skips
    // the block's wrapped lines.
    auto lineOf = [&](const std::string& text) -> const engine::Line* {
        for (const engine::Line& line : layout.lines) {
            if (layout.blocks[line.block].text.rfind(text, 0) == 0 && line.startByte == 0) {
                return &line;
            }
        }
        return nullptr;
    };
    const engine::Line* a = lineOf("r3a");
    const engine::Line* b = lineOf("r3b");
    ASSERT_TRUE(a && b);
    // Both cells of row 3 start on the same line top, and the first ends left of where the second
    // begins, with 1px allowed.
    EXPECT_FLOAT_EQ(a->top, b->top);
    EXPECT_LT(layout.blocks[a->block].x + layout.blocks[a->block].width,
              layout.blocks[b->block].x + 1);
    // No screen begins inside a row: every screen's first line is a row's first cell.
    ASSERT_GT(layout.screens.size(), 1u);
    for (const engine::Screen& screen : layout.screens) {
        const std::string& text = layout.blocks[layout.lines[screen.firstLine].block].text;
        // Every screen's first block is a row's first cell, whose text ends in "a", or the final
        // one-cell row.
        EXPECT_TRUE(text.back() == 'a' || text == "only cell") << text;
    }
}

TEST(BookStyleTest, CellsSpanningRowsAndColumnsKeepTheirColumns) {
    // Four columns of 75px in a table as wide as the page; the second row's one cell stands
    // under the third.
    LaidOut table(
        "<html><body><table style=\"margin: 0; width: 100%\"><tr><th rowspan=\"2\">a</th>"
        "<th rowspan=\"2\">b</th><th>c</th><th rowspan=\"2\">d</th></tr><tr><th>e</th></tr>"
        "<tr><td colspan=\"2\">f</td><td>g</td><td>h</td></tr></table></body></html>");
    // Eight cells, a to h, each keyed by its text.
    std::map<std::string, std::pair<float, float>> cells;  // text: x, width
    for (const engine::Block& block : table.layout.blocks) {
        cells[block.text] = {block.x, block.width};
    }
    ASSERT_EQ(cells.size(), 8u);
    // Row 2's only cell, "e", goes to the third column, under "c", because a, b and d span down
    // into that row.
    EXPECT_NEAR(cells["e"].first, cells["c"].first, 0.5);
    // The third column starts at 150 when the four columns are 75px each.
    EXPECT_GT(cells["e"].first, 140);
    EXPECT_NEAR(cells["g"].first, cells["c"].first, 0.5);
    // "f" spans two columns, so it is wider than 1.8 times the one-column "g".
    EXPECT_GT(cells["f"].second, cells["g"].second * 1.8f);  // two columns wide
    // A column's longest word widens it, so that narrow columns do not break words.
    LaidOut words(
        "<html><body><table><tr><td>a b c</td><td>Incomprehensibilities</td><td>d e</td>"
        "</tr></table></body></html>");
    ASSERT_EQ(words.layout.blocks.size(), 3u);
    // The long word fits on one line because its column is widened to hold it, well past the width
    // of the first column.
    EXPECT_EQ(words.layout.blocks[1].lineCount, 1u);
    EXPECT_GT(words.layout.blocks[1].width, words.layout.blocks[0].width * 1.5f);
}

}  // namespace
