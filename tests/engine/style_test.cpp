// The style sheet reader and the cascade.

#include <gtest/gtest.h>

#include "engine/css.h"
#include "engine/dom.h"
#include "engine/style.h"
#include "engine/style_memo.h"

namespace {

using engine::ComputedStyle;
using engine::Dom;
using engine::StyleOrigin;
using engine::StyleResolver;

// Builds a page for a test: it parses the HTML, reads the user's and the book's sheets, and stacks
// them with the engine's default sheet in one resolver. The tests read the resolver's numbers as
// follows: 12pt coming to 16 fits 96 per inch, 10% coming to 40 fits a 400-pixel container, and an
// h1 at 2em coming to 40 fits 20 as the starting font size.
struct Styled {
    Styled(const std::string& html, const std::string& userCss, const std::string& bookCss = "")
        : dom(Dom::Parse(html)),
          user(engine::ParseStyleSheet(userCss)),
          book(engine::ParseStyleSheet(bookCss)),
          resolver(20, 96, 400) {
        // Each sheet is added with its origin. The tests below expect the user to outrank the
        // book, and the book to outrank the engine.
        resolver.addSheet(&engine::DefaultStyleSheet(), StyleOrigin::Engine);
        resolver.addSheet(&book, StyleOrigin::Book);
        resolver.addSheet(&user, StyleOrigin::User);
    }

    // The style of the first element with that name, cascaded from the root down.
    ComputedStyle of(const std::string& name) {
        // Only the first element with that name is styled, so each test picks names that occur
        // once or whose first occurrence is the one it means.
        std::uint32_t target = dom->findElement(name);
        std::vector<std::uint32_t> chain;
        // The loop climbs the parent links until kNoNode and inserts each node at the front, so
        // the chain runs from the root down to the target.
        for (std::uint32_t id = target; id != engine::kNoNode; id = dom->node(id).parent) {
            chain.insert(chain.begin(), id);
        }
        // Each compute takes the parent's computed style, and the root takes resolver.initial().
        // Inherited values such as line height only come out right when the chain is walked root
        // first.
        ComputedStyle style = resolver.initial();
        for (std::uint32_t id : chain) {
            style = resolver.compute(*dom, id, style);
        }
        return style;
    }

    std::unique_ptr<Dom> dom;
    engine::StyleSheet user;
    engine::StyleSheet book;
    StyleResolver resolver;
};

// What the presentational attributes of HTML stand for, field by field.
void ExpectSameLook(const ComputedStyle& a, const ComputedStyle& b) {
    // Sides are indexed top, right, bottom, left. For example, "margin: 1em 2px 0 10%" lands in
    // margin[0], [1], [2] and [3].
    for (int side = 0; side < 4; ++side) {
        EXPECT_FLOAT_EQ(a.border[side], b.border[side]) << side;
        EXPECT_EQ(a.borderStyle[side], b.borderStyle[side]) << side;
        EXPECT_EQ(a.borderColor[side], b.borderColor[side]) << side;
        EXPECT_FLOAT_EQ(a.padding[side], b.padding[side]) << side;
        EXPECT_FLOAT_EQ(a.margin[side], b.margin[side]) << side;
    }
    EXPECT_EQ(a.autoMargins, b.autoMargins);
    // Only the first border-spacing component is compared.
    EXPECT_FLOAT_EQ(a.borderSpacing[0], b.borderSpacing[0]);
    EXPECT_EQ(a.hasBackground, b.hasBackground);
    EXPECT_EQ(a.background, b.background);
    EXPECT_EQ(a.align, b.align);
    EXPECT_EQ(a.verticalAlign, b.verticalAlign);
    EXPECT_FLOAT_EQ(a.height, b.height);
    EXPECT_EQ(a.whiteSpace, b.whiteSpace);
    EXPECT_EQ(a.color, b.color);
    EXPECT_FLOAT_EQ(a.fontSize, b.fontSize);
    EXPECT_EQ(a.fontFamily, b.fontFamily);
    EXPECT_EQ(a.listStyle, b.listStyle);
}

// Each case renders the page twice: once with the attribute, and once without it but with the CSS
// it stands for in the book's sheet. The two computed styles must match on every field
// ExpectSameLook checks.
TEST(StyleTest, PresentationalAttributesAreStyleBelowTheBooksOwn) {
    struct Case {
        const char* body;   // with attributes
        const char* plain;  // the same without them
        const char* element;
        const char* css;  // what the attributes stand for
    };
    // Shared as the plain page for the cases whose markup differs only in attributes. The
    // cellpadding case needs its own plain page because it has an explicit tbody.
    const char kTable[] = "<table><tr><td>x</td></tr></table>";
    const Case cases[] = {
        {"<table border=\"3\"><tr><td>x</td></tr></table>", kTable, "table",
         "table { border: 3px outset gray }"},
        {"<table border=\"\"><tr><td>x</td></tr></table>", kTable, "td",
         "td { border: 1px inset gray }"},
        {"<table border=\"0\"><tr><td>x</td></tr></table>", kTable, "td", ""},
        {"<table cellpadding=\"6\" cellspacing=\"4\"><tbody><tr><td>x</td></tr></tbody></table>",
         "<table><tbody><tr><td>x</td></tr></tbody></table>", "td",
         "td { padding: 6px } table { border-spacing: 4px }"},
        {"<table align=\"center\" bgcolor=\"ff0000\"><tr><td>x</td></tr></table>", kTable, "table",
         "table { margin-left: auto; margin-right: auto; background-color: #ff0000 }"},
        {"<table><tr valign=\"bottom\"><td align=\"right\" nowrap=\"\" height=\"40\">x</td></tr>"
         "</table>",
         kTable, "td",
         "td { vertical-align: bottom; text-align: right; white-space: nowrap; height: 40px }"},
        {"<p><font color=\"green\" face=\"Sans, serif\" size=\"+2\">x</font></p>",
         "<p><font>x</font></p>", "font",
         "font { color: green; font-family: Sans, serif; font-size: x-large }"},
        {"<div align=\"center\"><ol type=\"I\"><li>x</li></ol></div>",
         "<div><ol><li>x</li></ol></div>", "li",
         "div { text-align: center } ol { list-style-type: upper-roman }"},
        // Nothing but a colour reaches the declaration.
        {"<table bgcolor=\"red; display: none\"><tr><td>x</td></tr></table>", kTable, "table", ""},
    };
    // The book CSS is empty for the border="0" case and the bgcolor case, so those attributes must
    // change nothing at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto page = [](const char* body) {
            return std::string("<html><body>") + body + "</body></html>";
        };
        Styled hinted(page(c.body), "");
        Styled written(page(c.plain), "", c.css);
        ExpectSameLook(hinted.of(c.element), written.of(c.element));
        // Display is compared as well, so that "display: none" smuggled inside bgcolor would show
        // up as a difference.
        EXPECT_EQ(hinted.of(c.element).display, written.of(c.element).display);
    }
    // The book's own CSS, however plain its selector, outranks them; they outrank the
    // engine's sheet (its padding of cells).
    const std::string table =
        "<html><body><table border=\"2\" cellpadding=\"9\"><tr><td>x</td></tr></table>"
        "</body></html>";
    // The universal selector has the lowest specificity, yet it still beats border="2". The
    // cellpadding of 9 gives way to the book's td padding.
    Styled overridden(table, "", "* { border-width: 5px } td { padding: 1px }");
    EXPECT_FLOAT_EQ(overridden.of("td").padding[0],
                    Styled(table, "", "td { padding: 1px }").of("td").padding[0]);
    EXPECT_FLOAT_EQ(overridden.of("table").border[0],
                    Styled(table, "", "table { border-width: 5px }").of("table").border[0]);
    // Only the width is overridden, so the outset style that the border attribute implies
    // survives.
    EXPECT_EQ(overridden.of("table").borderStyle[0], engine::BorderStyle::Outset);
    // With no book CSS, cellpadding="9" must equal an explicit 9px. This shows the attribute
    // overrides the padding that the engine's sheet gives cells.
    EXPECT_FLOAT_EQ(Styled(table, "").of("td").padding[0],
                    Styled("<html><body><table><tr><td>x</td></tr></table></body></html>", "",
                           "td { padding: 9px }")
                        .of("td")
                        .padding[0]);
}

// One div.c holds p#p.x.y with an em inside it; then follow an h1, a pre and an unknown head2
// element. The tests look up each of these by name.
const char kPage[] =
    "<html><body><div class=\"c\"><p id=\"p\" class=\"x y\">t<em>e</em></p></div>"
    "<h1>h</h1><pre>q</pre><head2/></body></html>";

TEST(StyleTest, TheUserOutranksTheBookEvenItsImportantDeclarations) {
    // The user's bare p rule beats the book's p#p.x, even though the book's selector is more
    // specific.
    Styled normal(kPage, "p { color: #FF0000 }", "p#p.x { color: #00FF00 }");
    EXPECT_EQ(normal.of("p").color, 0xFF0000u);
    Styled important(kPage, "p { color: #FF0000 }", "p { color: #00FF00 !important }");
    EXPECT_EQ(important.of("p").color, 0xFF0000u);
    // Within the book, !important beats a more specific selector.
    Styled bookImportant(kPage, "", "p { color: #00FF00 !important } p#p { color: #0000FF }");
    EXPECT_EQ(bookImportant.of("p").color, 0x00FF00u);
    // Specificity decides before order: ".c > p.y" beats the bare p rule that comes after it.
    Styled specific(kPage, "",
                    "p { color: #111111 } .c > p.y { color: #222222 } p { color: blue }");
    EXPECT_EQ(specific.of("p").color, 0x222222u);
}

TEST(StyleTest, UnitsAndInheritance) {
    // These rules go in the user's sheet; the book's sheet is empty.
    Styled styled(kPage,
                  "p { font-size: 12pt; line-height: 150%; margin: 1em 2px 0 10% } "
                  "div { line-height: 2 } h1 { font-size: 2em }");
    // 12pt × 96 / 72 = 16px. A line height of 150% of 16 gives 24, 1em of margin gives 16, and 10%
    // of 400 gives 40.
    ComputedStyle p = styled.of("p");
    EXPECT_FLOAT_EQ(p.fontSize, 16);  // 12pt at 96 per inch
    EXPECT_FLOAT_EQ(p.lineHeight, 24);
    EXPECT_FLOAT_EQ(p.margin[0], 16);
    EXPECT_FLOAT_EQ(p.margin[1], 2);
    EXPECT_FLOAT_EQ(p.margin[3], 40);  // of the 400-pixel container
    // Italic comes from the engine's default sheet for em.
    ComputedStyle em = styled.of("em");
    EXPECT_TRUE(em.italic);
    EXPECT_FLOAT_EQ(em.lineHeight, 24);  // a percentage is inherited as pixels
    // The h1 is a child of body, so 2em doubles the starting size of 20 to 40.
    EXPECT_FLOAT_EQ(styled.of("h1").fontSize, 40);
    EXPECT_EQ(styled.of("pre").whiteSpace, engine::WhiteSpace::Pre);
}

// A unitless factor is inherited as the factor, not as pixels. So p at 10px gets 20, and big,
// getting 24, works out at 12px × 2.
TEST(StyleTest, UnitlessLineHeightFollowsEachFontSize) {
    Styled styled("<html><body><div><p>t<big>b</big></p></div></body></html>",
                  "div { line-height: 2 } p { font-size: 10px }");
    EXPECT_FLOAT_EQ(styled.of("p").lineHeight, 20);
    EXPECT_FLOAT_EQ(styled.of("big").lineHeight, 24);
}

// A single unquoted name gets a generic family by its kind. A list that already ends in a generic
// family is kept, without its quotes.
TEST(StyleTest, FontNamesGetAGenericFallback) {
    struct Case {
        const char* css;
        const char* family;
    } cases[] = {
        {"body { font-family: TimesNewRoman; }", "TimesNewRoman, serif"},
        {"body { font-family: Verdana; }", "Verdana, sans-serif"},
        {"body { font-family: Courier; }", "Courier, monospace"},
        {"body { font-family: \"Georgia\", serif; }", "Georgia, serif"},
    };
    for (const Case& c : cases) {
        Styled styled(kPage, c.css);
        EXPECT_EQ(styled.of("body").fontFamily, c.family) << c.css;
    }
}

// 60pt × 96 / 72 = 80px for each page margin. None of the red rules may reach p. In particular,
// p:hover would win over the later bare p rule if it were applied, because it is more specific.
TEST(StyleTest, PageMarginsAndUnreadableRules) {
    Styled styled(
        kPage,
        "@page { margin: 60pt  60pt  60pt  60pt; } p:hover { color: red } p::before { color: "
        "red } a[href] { color: red } @media print { p { color: red } } p { color: "
        "#0A0B0C");
    // The page margins are read straight from the resolver rather than through an element's style.
    auto margins = styled.resolver.pageMargins(480, 800);
    EXPECT_FLOAT_EQ(margins.top, 80);
    EXPECT_FLOAT_EQ(margins.left, 80);
    EXPECT_EQ(styled.of("p").color, 0x0A0B0Cu);  // the unclosed last rule still counts
}

// A file saved with a byte order mark lost its first rule: the mark became part of the selector.
TEST(StyleTest, AByteOrderMarkIsNotPartOfTheFirstRule) {
    // The three bytes come before the first selector; .x must still match the p of class "x y".
    Styled styled(kPage, "", "\xEF\xBB\xBF.x { color: #0A0B0C }");
    EXPECT_EQ(styled.of("p").color, 0x0A0B0Cu);
}

}  // namespace

namespace {

// The memo stores em's style only on a repeat and gives it back from the third meeting on, and
// only for an equal parent style. Every result must equal a fresh compute, whether it came from
// the memo or not.
TEST(StyleMemoTest, AStyleComputedAgainFollowsItsParent) {
    Styled styled("<html><body><p>text <em>more</em></p></body></html>", "",
                  "p { font-size: 1.5em } em { margin-left: 2em }");
    const std::uint32_t em = styled.dom->findElement("em");
    ComputedStyle parent = styled.of("p");
    ComputedStyle larger = parent;
    // Doubling the parent's font size changes em's 2em left margin. A style reused across parents
    // would therefore show a wrong margin.
    larger.fontSize *= 2;
    // Sized by the DOM's node count.
    engine::StyleMemo memo(styled.dom->size());
    // Met a second time the style is kept, and a third takes it; another parent never does.
    for (const ComputedStyle* from : {&parent, &parent, &parent, &larger, &parent, &larger}) {
        const ComputedStyle want = styled.resolver.compute(*styled.dom, em, *from);
        EXPECT_EQ(memo.compute(styled.resolver, *styled.dom, em, *from), want);
    }
    // Only one style is stored: the one for the original parent. The two meetings with the larger
    // parent never repeat in a row of three.
    EXPECT_EQ(memo.kept(), 1u);

    // With 0 as its second argument the memo keeps nothing, even though it meets the same parent
    // three times.
    engine::StyleMemo bounded(styled.dom->size(), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bounded.compute(styled.resolver, *styled.dom, em, parent),
                  styled.resolver.compute(*styled.dom, em, parent));
    }
    EXPECT_EQ(bounded.kept(), 0u);
}

}  // namespace
