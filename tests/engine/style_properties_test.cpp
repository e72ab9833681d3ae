// The table of CSS properties: what the parser's warnings call known is what the cascade
// applies, and each property's inherited flag is what the cascade does.

#include <gtest/gtest.h>

#include <functional>

#include "engine/css.h"
#include "engine/dom.h"
#include "engine/style.h"
#include "engine/style_properties.h"

namespace {

using engine::ComputedStyle;

// Each name here must be both in the table and reported known. The list includes a shorthand, a
// vendor-prefixed alias and legacy properties.
TEST(StylePropertiesTest, KnownIsWhatTheTableHolds) {
    for (const char* name : {"display", "margin-left", "border-top-color", "font", "hyphens",
                             "-webkit-hyphens", "caption-side", "orphans", "clip"}) {
        EXPECT_NE(engine::FindProperty(name), nullptr) << name;
        EXPECT_TRUE(engine::IsKnownProperty(name)) << name;
    }
    // Vendor extensions and the font-variant family are ignored knowingly.
    EXPECT_TRUE(engine::IsKnownProperty("-ah-margin-start"));
    EXPECT_TRUE(engine::IsKnownProperty("font-variant-ligatures"));
    // The logical-margin name, border-image, a misspelling and the empty string must all be absent
    // from the table and reported unknown.
    for (const char* name : {"margin-inline-start", "border-image", "colour", ""}) {
        EXPECT_EQ(engine::FindProperty(name), nullptr) << name;
        EXPECT_FALSE(engine::IsKnownProperty(name)) << name;
    }
}

// An unknown property is neither reported known nor applied: margin-block-end once set the
// left margin through a prefix match.
TEST(StylePropertiesTest, AnUnknownPropertyChangesNothing) {
    // The same style serves as both parent and target. margin[3] is the one that margin-left sets,
    // so it is the slot that a wrong prefix match would change.
    ComputedStyle style;
    const engine::PropertyScale scale{16, 96, 400, false};
    engine::ApplyProperty({"margin-block-end", "40px", false}, style, style, scale);
    EXPECT_EQ(style.margin[3], 0.0f);
    engine::ApplyProperty({"margin-left", "40px", false}, style, style, scale);
    EXPECT_EQ(style.margin[3], 40.0f);
}

// Each row: a declaration given to a parent, and what of a child shows it.
struct InheritanceRow {
    const char* property;
    const char* value;
    std::function<std::string(const ComputedStyle&)> shown;
};

// std::to_string prints six decimals, so a colour, flag, enum or length always yields the same
// text for the same value.
std::string Number(double value) {
    return std::to_string(value);
}

TEST(StylePropertiesTest, TheInheritedFlagIsWhatTheCascadeDoes) {
    const InheritanceRow rows[] = {
        {"color", "#123456", [](const ComputedStyle& s) { return Number(s.color); }},
        {"font-style", "italic", [](const ComputedStyle& s) { return Number(s.italic); }},
        {"font-weight", "bold", [](const ComputedStyle& s) { return Number(s.weight); }},
        {"text-align", "center",
         [](const ComputedStyle& s) { return Number(static_cast<int>(s.align)); }},
        {"letter-spacing", "2px", [](const ComputedStyle& s) { return Number(s.letterSpacing); }},
        {"hyphens", "none", [](const ComputedStyle& s) { return Number(s.hyphensNone); }},
        {"direction", "rtl",
         [](const ComputedStyle& s) { return Number(static_cast<int>(s.direction)); }},
        {"quotes", "'a' 'b'", [](const ComputedStyle& s) { return s.quotes; }},
        {"margin-top", "30px", [](const ComputedStyle& s) { return Number(s.margin[0]); }},
        {"padding", "7px", [](const ComputedStyle& s) { return Number(s.padding[1]); }},
        {"border-left", "3px solid red",
         [](const ComputedStyle& s) { return Number(s.border[3]); }},
        {"background-color", "#00ff00",
         [](const ComputedStyle& s) { return Number(s.hasBackground); }},
        {"width", "100px", [](const ComputedStyle& s) { return Number(s.width); }},
        {"float", "left",
         [](const ComputedStyle& s) { return Number(static_cast<int>(s.floating)); }},
        {"vertical-align", "super",
         [](const ComputedStyle& s) { return Number(static_cast<int>(s.verticalAlign)); }},
        {"unicode-bidi", "isolate",
         [](const ComputedStyle& s) { return Number(static_cast<int>(s.unicodeBidi)); }},
        {"content", "'x'", [](const ComputedStyle& s) { return s.content; }},
    };
    auto dom = engine::Dom::Parse("<html><body><div><span>t</span></div></body></html>");
    const std::uint32_t div = dom->findElement("div");
    const std::uint32_t span = dom->findElement("span");
    for (const InheritanceRow& row : rows) {
        SCOPED_TRACE(row.property);
        const engine::CssProperty* property = engine::FindProperty(row.property);
        ASSERT_NE(property, nullptr);
        // Each row gets a new resolver, so no earlier row's sheet is still applied.
        engine::StyleResolver resolver(16, 96, 400);
        const ComputedStyle root = resolver.initial();
        // Computed before the sheet is added: this is what the child shows with no declaration at
        // all.
        ComputedStyle plain = resolver.compute(*dom, span, resolver.compute(*dom, div, root));
        engine::StyleSheet sheet =
            engine::ParseStyleSheet(std::string("div { ") + row.property + ": " + row.value + " }");
        resolver.addSheet(&sheet, engine::StyleOrigin::Book);
        const ComputedStyle parent = resolver.compute(*dom, div, root);
        const ComputedStyle child = resolver.compute(*dom, span, parent);
        // If the declaration left the parent looking like the default, the child could not show
        // whether it inherited.
        ASSERT_NE(row.shown(parent), row.shown(plain)) << "the declaration takes no effect";
        // The child matches the parent exactly when the table marks the property inherited. For a
        // property that is not inherited, the child must fall back from the parent's value.
        EXPECT_EQ(row.shown(child) == row.shown(parent), property->inherited);
    }
}

}  // namespace
