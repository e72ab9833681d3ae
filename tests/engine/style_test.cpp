// The style sheet reader and the cascade.

#include <gtest/gtest.h>

#include "engine/css.h"
#include "engine/dom.h"
#include "engine/style.h"

namespace {

using engine::ComputedStyle;
using engine::Dom;
using engine::StyleOrigin;
using engine::StyleResolver;

struct Styled {
    Styled(const std::string& html, const std::string& userCss, const std::string& bookCss = "")
        : dom(Dom::Parse(html)),
          user(engine::ParseStyleSheet(userCss)),
          book(engine::ParseStyleSheet(bookCss)),
          resolver(20, 96, 400) {
        resolver.addSheet(&engine::DefaultStyleSheet(), StyleOrigin::Engine);
        resolver.addSheet(&book, StyleOrigin::Book);
        resolver.addSheet(&user, StyleOrigin::User);
    }

    // The style of the first element with that name, cascaded from the root down.
    ComputedStyle of(const std::string& name) {
        std::uint32_t target = dom->findElement(name);
        std::vector<std::uint32_t> chain;
        for (std::uint32_t id = target; id != engine::kNoNode; id = dom->node(id).parent) {
            chain.insert(chain.begin(), id);
        }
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

const char kPage[] =
    "<html><body><div class=\"c\"><p id=\"p\" class=\"x y\">t<em>e</em></p></div>"
    "<h1>h</h1><pre>q</pre><head2/></body></html>";

TEST(StyleTest, TheUserOutranksTheBookEvenItsImportantDeclarations) {
    Styled normal(kPage, "p { color: #FF0000 }", "p#p.x { color: #00FF00 }");
    EXPECT_EQ(normal.of("p").color, 0xFF0000u);
    Styled important(kPage, "p { color: #FF0000 }", "p { color: #00FF00 !important }");
    EXPECT_EQ(important.of("p").color, 0xFF0000u);
    Styled bookImportant(kPage, "", "p { color: #00FF00 !important } p#p { color: #0000FF }");
    EXPECT_EQ(bookImportant.of("p").color, 0x00FF00u);
    Styled specific(kPage, "",
                    "p { color: #111111 } .c > p.y { color: #222222 } p { color: blue }");
    EXPECT_EQ(specific.of("p").color, 0x222222u);
}

TEST(StyleTest, UnitsAndInheritance) {
    Styled styled(kPage,
                  "p { font-size: 12pt; line-height: 150%; margin: 1em 2px 0 10% } "
                  "div { line-height: 2 } h1 { font-size: 2em }");
    ComputedStyle p = styled.of("p");
    EXPECT_FLOAT_EQ(p.fontSize, 16);  // 12pt at 96 per inch
    EXPECT_FLOAT_EQ(p.lineHeight, 24);
    EXPECT_FLOAT_EQ(p.margin[0], 16);
    EXPECT_FLOAT_EQ(p.margin[1], 2);
    EXPECT_FLOAT_EQ(p.margin[3], 40);  // of the 400-pixel container
    ComputedStyle em = styled.of("em");
    EXPECT_TRUE(em.italic);
    EXPECT_FLOAT_EQ(em.lineHeight, 24);  // a percentage is inherited as pixels
    EXPECT_FLOAT_EQ(styled.of("h1").fontSize, 40);
    EXPECT_EQ(styled.of("pre").whiteSpace, engine::WhiteSpace::Pre);
}

TEST(StyleTest, UnitlessLineHeightFollowsEachFontSize) {
    Styled styled("<html><body><div><p>t<big>b</big></p></div></body></html>",
                  "div { line-height: 2 } p { font-size: 10px }");
    EXPECT_FLOAT_EQ(styled.of("p").lineHeight, 20);
    EXPECT_FLOAT_EQ(styled.of("big").lineHeight, 24);
}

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

TEST(StyleTest, PageMarginsAndUnreadableRules) {
    Styled styled(
        kPage,
        "@page { margin: 60pt  60pt  60pt  60pt; } p:hover { color: red } p::before { color: "
        "red } a[href] { color: red } @media print { p { color: red } } p { color: "
        "#0A0B0C");
    auto margins = styled.resolver.pageMargins(480, 800);
    EXPECT_FLOAT_EQ(margins.top, 80);
    EXPECT_FLOAT_EQ(margins.left, 80);
    EXPECT_EQ(styled.of("p").color, 0x0A0B0Cu);  // the unclosed last rule still counts
}

// A file saved with a byte order mark lost its first rule: the mark became part of the selector.
TEST(StyleTest, AByteOrderMarkIsNotPartOfTheFirstRule) {
    Styled styled(kPage, "", "\xEF\xBB\xBF.x { color: #0A0B0C }");
    EXPECT_EQ(styled.of("p").color, 0x0A0B0Cu);
}

}  // namespace
