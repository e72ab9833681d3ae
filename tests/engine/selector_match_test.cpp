// Selector matching stays linear in the document's depth times the selector's length, however
// the selector fails, and still finds the matches that need backtracking.

#include <gtest/gtest.h>

#include <string>

#include "engine/css.h"
#include "engine/dom.h"
#include "engine/selector_match.h"

namespace {

// A body of `depth` nested elements of that name around one paragraph.
std::unique_ptr<engine::Dom> Nested(int depth, const std::string& name) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<" + name + ">";
        close = "</" + name + ">" + close;
    }
    return engine::Dom::Parse("<html><body>" + open + "<p>t</p>" + close + "</body></html>");
}

// A row of `count` sibling elements of that name followed by one paragraph.
std::unique_ptr<engine::Dom> Siblings(int count, const std::string& name) {
    std::string row;
    for (int i = 0; i < count; ++i) {
        row += "<" + name + "/>";
    }
    return engine::Dom::Parse("<html><body>" + row + "<p>t</p></body></html>");
}

// `compounds` compounds joined by the combinator: the leftmost names `first`, the others `div`,
// the rightmost `p`.
std::vector<engine::CssCompound> Chain(int compounds, const std::string& combinator,
                                       const std::string& first) {
    std::string text = first;
    for (int i = 1; i + 1 < compounds; ++i) {
        text += combinator + "div";
    }
    text += combinator + "p { color: red }";
    engine::StyleSheet sheet = engine::ParseStyleSheet(text);
    EXPECT_EQ(sheet.rules.size(), 1u) << text;
    return sheet.rules.empty() ? std::vector<engine::CssCompound>{} : sheet.rules[0].selector;
}

TEST(SelectorMatchTest, FailingChainsCostDepthTimesLength) {
    struct Case {
        int depth;
        int compounds;
        const char* combinator;
        bool siblings;
    };
    const Case cases[] = {
        {30, 8, " ", false},   {30, 15, " ", false},   {30, 40, " ", false},
        {200, 40, " ", false}, {30, 15, " > ", false}, {60, 30, " > ", false},
        {30, 15, " ~ ", true}, {200, 40, " ~ ", true}, {30, 15, " + ", true},
    };
    for (const Case& c : cases) {
        auto dom = c.siblings ? Siblings(c.depth, "div") : Nested(c.depth, "div");
        // The leftmost compound names an element the document lacks: every path fails there.
        auto selector = Chain(c.compounds, c.combinator, "section");
        engine::SelectorMatcher matcher(*dom);
        EXPECT_FALSE(matcher.matches(dom->findElement("p"), selector));
        const std::uint64_t bound = static_cast<std::uint64_t>(c.depth + 3) * c.compounds;
        EXPECT_LE(matcher.compoundTests(), bound)
            << c.depth << " deep, " << c.compounds << " compounds, '" << c.combinator << "'";
    }
}

TEST(SelectorMatchTest, MatchesThatNeedBacktrackingAreStillFound) {
    struct Case {
        const char* html;
        const char* selector;
        bool matches;
    };
    const Case cases[] = {
        // The nearest b has no a above it at the child step; the farther one has.
        {"<a><b><b><c><p/></c></b></b></a>", "a > b c p", true},
        {"<a><b><x><b><c><p/></c></b></x></b></a>", "a > b > c p", false},
        {"<a><b/><c/><x/><p/></a>", "b + c ~ p", true},
        {"<a><b/><x/><c/><p/></a>", "b + c ~ p", false},
        {"<a><b><c/></b><x><p/></x></a>", "a b ~ x > p", true},
        {"<d><a/><b><c><p/></c></b></d>", "a ~ b c p", true},
        {"<d><b><c><p/></c></b></d>", "a ~ b c p", false},
        {"<a class='k'><a><p/></a></a>", "a.k a p", true},
        {"<a><a class='k'><p/></a></a>", "a.k a p", false},
        {"<a><b><p/></b></a>", "a :not(a b) p", false},
        {"<a><b><c><p/></c></b></a>", "a :not(a b) p", true},
    };
    for (const Case& c : cases) {
        auto dom = engine::Dom::Parse(std::string("<r>") + c.html + "</r>");
        engine::StyleSheet sheet = engine::ParseStyleSheet(std::string(c.selector) + " { x: y }");
        ASSERT_EQ(sheet.rules.size(), 1u) << c.selector;
        engine::SelectorMatcher matcher(*dom);
        EXPECT_EQ(matcher.matches(dom->findElement("p"), sheet.rules[0].selector), c.matches)
            << c.selector << " on " << c.html;
    }
}

}  // namespace
