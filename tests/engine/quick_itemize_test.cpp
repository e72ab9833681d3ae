// Items made without Pango's itemizer must be Pango's own, field for field, or not made at all.

#include "engine/quick_itemize.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <string>
#include <vector>

#include "engine/text_context.h"

namespace {

// A byte range [start, end) of the text and one attribute to lay over it; `font` is read only for
// the Font kind, as a Pango font description string.
struct Span {
    int start, end;
    enum Kind { Font, Colour, Underline, Rise } kind;
    const char* font = nullptr;
};

// Builds the list in two steps: a "serif 16px" font over every byte, then one attribute per span
// in order. The caller owns the list and must unref it.
PangoAttrList* Attributes(const std::string& text, const std::vector<Span>& spans) {
    PangoAttrList* list = pango_attr_list_new();
    // Each attribute gets its byte range before insertion, because the list keeps it in order of
    // start index. The list then owns the attribute, so none is freed here.
    auto insert = [&](PangoAttribute* attribute, int start, int end) {
        attribute->start_index = static_cast<guint>(start);
        attribute->end_index = static_cast<guint>(end);
        pango_attr_list_insert(list, attribute);
    };
    PangoFontDescription* base = pango_font_description_from_string("serif 16px");
    insert(pango_attr_font_desc_new(base), 0, static_cast<int>(text.size()));
    // The font attribute keeps its own copy of the description, so the local one can be freed
    // right away.
    pango_font_description_free(base);
    for (const Span& span : spans) {
        switch (span.kind) {
            case Span::Font: {
                PangoFontDescription* font = pango_font_description_from_string(span.font);
                insert(pango_attr_font_desc_new(font), span.start, span.end);
                pango_font_description_free(font);
                break;
            }
            case Span::Colour:
                // Every Colour span is the same full-red foreground, so the overlapping spans 0–4
                // and 11–20 carry attributes that compare equal.
                insert(pango_attr_foreground_new(0xFFFF, 0, 0), span.start, span.end);
                break;
            case Span::Underline:
                insert(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), span.start, span.end);
                break;
            case Span::Rise:
                // Pango measures rise in Pango units, so this is 3 points.
                insert(pango_attr_rise_new(3 * PANGO_SCALE), span.start, span.end);
                break;
        }
    }
    return list;
}

// Walks both lists pair by pair with pango_attribute_equal. It is true only when the lists are the
// same length and every pair matches in order, so two null lists are equal.
bool SameAttributes(GSList* a, GSList* b) {
    for (; a && b; a = a->next, b = b->next) {
        if (!pango_attribute_equal(static_cast<PangoAttribute*>(a->data),
                                   static_cast<PangoAttribute*>(b->data))) {
            return false;
        }
    }
    return !a && !b;
}

// The ASSERT on length ends only this helper, not the calling test. It guarantees that the loop
// below sees every item of both lists.
void ExpectPangosItems(GList* quick, GList* pango) {
    ASSERT_EQ(g_list_length(quick), g_list_length(pango));
    for (; quick && pango; quick = quick->next, pango = pango->next) {
        const auto* q = static_cast<const PangoItem*>(quick->data);
        const auto* p = static_cast<const PangoItem*>(pango->data);
        EXPECT_EQ(q->offset, p->offset);
        EXPECT_EQ(q->length, p->length);
        EXPECT_EQ(q->num_chars, p->num_chars);
        // Fonts are compared by pointer. A quick item must carry the very PangoFont that Pango's
        // fontset picked, not an equal copy.
        EXPECT_EQ(q->analysis.font, p->analysis.font);
        EXPECT_EQ(q->analysis.level, p->analysis.level);
        EXPECT_EQ(q->analysis.gravity, p->analysis.gravity);
        // Pango marks its own items as carrying a character offset only Pango's layouts read
        // (items of its private, larger kind).
        constexpr guint8 kPrivateOffsetFlag = 1 << 7;
        // Only Pango's side is masked, so a quick item that set that bit itself would fail.
        EXPECT_EQ(q->analysis.flags, p->analysis.flags & ~kPrivateOffsetFlag);
        EXPECT_EQ(q->analysis.script, p->analysis.script);
        EXPECT_EQ(q->analysis.language, p->analysis.language);
        // Both engine fields are deprecated in Pango, and reading them would warn without this
        // guard.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        EXPECT_EQ(q->analysis.shape_engine, p->analysis.shape_engine);
        EXPECT_EQ(q->analysis.lang_engine, p->analysis.lang_engine);
        G_GNUC_END_IGNORE_DEPRECATIONS
        EXPECT_TRUE(SameAttributes(q->analysis.extra_attrs, p->analysis.extra_attrs));
    }
}

// Frees every item, then the list.
void FreeItems(GList* items) {
    g_list_free_full(items, reinterpret_cast<GDestroyNotify>(pango_item_free));
}

// The items the quick itemizer hands over, in a list as Pango's itemizer gives them; null when
// it handed none.
GList* QuickItems(engine::QuickItemizer& quick, PangoContext* pango, const std::string& text,
                  PangoAttrList* attributes) {
    // Prepending and then reversing builds the list in linear time, in the order items were handed
    // over. The EXPECT ties the return value to the callbacks: reporting success with no items
    // fails, and so does handing items over and then reporting failure.
    GList* items = nullptr;
    const bool made = quick.itemize(pango, text, attributes,
                                    [&](PangoItem* item) { items = g_list_prepend(items, item); });
    EXPECT_EQ(made, items != nullptr);
    return g_list_reverse(items);
}

TEST(QuickItemize, MakesPangosItemsForPlainLatinText) {
    const std::string moby = "Call me Ishmael. Some years ago\xE2\x80\x94never mind how long";
    const struct {
        const char* name;
        std::string text;
        std::vector<Span> spans;
    } cases[] = {
        {"one run", moby, {}},
        {"digits and punctuation alone", "1851. (12) \xE2\x80\x94 3:4", {}},
        {"quotes, dashes, ellipsis, accents",
         "\xE2\x80\x9CNay, sir,\xE2\x80\x9D said he\xE2\x80\x99s caf\xC3\xA9 \xE2\x80\x93 "
         "na\xC3\xAF"
         "ve\xE2\x80\xA6",
         {}},
        {"soft hyphen and no-break space", "whale\xC2\xADship and\xC2\xA0then", {}},
        {"spaces alone", "   ", {}},
        {"an italic word", moby, {{8, 15, Span::Font, "serif Italic 16px"}}},
        {"a bold word at the end",
         moby,
         {{38, static_cast<int>(moby.size()), Span::Font, "sans Bold 20px"}}},
        {"colour, underline and rise",
         moby,
         {{0, 4, Span::Colour},
          {5, 7, Span::Underline},
          {9, 12, Span::Rise},
          {11, 20, Span::Colour}}},
        {"touching equal attributes",
         moby,
         {{0, 4, Span::Font, "serif Italic 16px"}, {4, 9, Span::Font, "serif Italic 16px"}}},
    };
    engine::TextContext context;
    PangoContext* pango = context.pango();
    engine::QuickItemizer quick;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One list serves both passes and Pango's own itemizing, so every comparison sees the same
        // attributes.
        PangoAttrList* attributes = Attributes(c.text, c.spans);
        // Twice: the second time the fonts are remembered.
        for (int pass = 0; pass < 2; ++pass) {
            GList* made = QuickItems(quick, pango, c.text, attributes);
            // Failing here ends the whole test, since there would be nothing to compare.
            ASSERT_NE(made, nullptr);
            // Pango itemizes the whole text from offset 0 with a left-to-right base direction and
            // no cached iterator, which is the reference each quick item must equal.
            GList* expected =
                pango_itemize_with_base_dir(pango, PANGO_DIRECTION_LTR, c.text.data(), 0,
                                            static_cast<int>(c.text.size()), attributes, nullptr);
            ExpectPangosItems(made, expected);
            FreeItems(made);
            FreeItems(expected);
        }
        pango_attr_list_unref(attributes);
    }
}

TEST(QuickItemize, LeavesOtherTextToPango) {
    const char* others[] = {
        "",
        "Greek \xCE\xB1\xCE\xB2",  // another script
        "\xC2\xA7 12",             // upright in vertical text: Pango splits there
        "copyright \xC2\xA9",      // likewise
        "tab\there",               // a control character
        "emoji \xF0\x9F\x90\x8B",  // beyond the plane
        "broken \xE2\x80",         // not UTF-8
        "picture \xEF\xBF\xBC",    // an object replacement character
        "Hebrew \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
    };
    engine::TextContext context;
    engine::QuickItemizer quick;
    for (const char* text : others) {
        SCOPED_TRACE(text);
        PangoAttrList* attributes = Attributes(text, {});
        // Every text here must give back null, which QuickItems also checks against the return
        // value of itemize.
        EXPECT_EQ(QuickItems(quick, context.pango(), text, attributes), nullptr);
        pango_attr_list_unref(attributes);
    }
    // Attributes that change in the middle of a character, at the start or after stretches
    // that could be items: none is handed over.
    const std::string split = "abc caf\xC3\xA9";
    for (const std::vector<Span>& spans : std::vector<std::vector<Span>>{
             {{0, 8, Span::Colour}}, {{0, 3, Span::Colour}, {3, 8, Span::Underline}}}) {
        PangoAttrList* attributes = Attributes(split, spans);
        EXPECT_EQ(QuickItems(quick, context.pango(), split, attributes), nullptr);
        pango_attr_list_unref(attributes);
    }
}

}  // namespace
