// The shaped-word cache against Pango shaping each item whole: the same glyphs whatever the
// cache keeps, drops or confuses by hash.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <pango/pango.h>

#include "engine/shape_cache.h"
#include "engine/text_context.h"

namespace {

std::uint64_t SameHashForAll(const char*, std::size_t, std::uint64_t) {
    return 42;
}

// Words of plain glyphs, ligatures (explicit clusters), characters of two and three bytes,
// a combining mark, a word longer than an entry can hold and a character no font has.
std::string SampleText() {
    std::string text =
        "  Call me Ishmael. Some years ago, never mind how long precisely, having little or no "
        "money in my purse; the fine office of the flow, caf\xC3\xA9 na\xC3\xAFve "
        "\xE2\x80\x9Cquoted\xE2\x80\x9D whale\xE2\x80\x99s cafe\xCC\x81 and \xEE\x80\x80 ";
    text += std::string(300, 'w') + " the whale, the whale.  ";
    return text + text;
}

struct Case {
    const char* name;
    std::size_t byteLimit;
    engine::ShapeCache::Hash hash;
    int shapeFlags;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class ShapeCacheTest : public testing::TestWithParam<Case> {};

TEST_P(ShapeCacheTest, ShapesEveryItemAsPangoDoesWholeAndKeepsItsBound) {
    const Case& c = GetParam();
    engine::TextContext context;
    const std::string text = SampleText();
    PangoAttrList* attributes = pango_attr_list_new();
    PangoFontDescription* description = pango_font_description_from_string("serif 13px");
    pango_attr_list_insert(attributes, pango_attr_font_desc_new(description));
    pango_font_description_free(description);
    GList* items = pango_itemize(context.pango(), text.data(), 0, static_cast<int>(text.size()),
                                 attributes, nullptr);
    engine::ShapeCache cache(c.byteLimit, c.hash);
    PangoGlyphString* whole = pango_glyph_string_new();
    PangoGlyphString* cached = pango_glyph_string_new();
    // The second pass takes what the first kept; the third starts again after a clear.
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        if (pass == 2) {
            cache.clear();
            EXPECT_EQ(cache.bytes(), 0u);
        }
        for (GList* node = items; node; node = node->next) {
            auto* item = static_cast<PangoItem*>(node->data);
            pango_shape_with_flags(text.data() + item->offset, item->length, text.data(),
                                   static_cast<int>(text.size()), &item->analysis, whole,
                                   static_cast<PangoShapeFlags>(c.shapeFlags));
            cache.shape(text.data(), static_cast<int>(text.size()), item, c.shapeFlags, cached);
            ASSERT_EQ(cached->num_glyphs, whole->num_glyphs) << item->offset;
            for (int g = 0; g < whole->num_glyphs; ++g) {
                const PangoGlyphInfo& got = cached->glyphs[g];
                const PangoGlyphInfo& want = whole->glyphs[g];
                SCOPED_TRACE(testing::Message() << "item at " << item->offset << ", glyph " << g);
                ASSERT_EQ(got.glyph, want.glyph);
                EXPECT_EQ(got.geometry.width, want.geometry.width);
                EXPECT_EQ(got.geometry.x_offset, want.geometry.x_offset);
                EXPECT_EQ(got.geometry.y_offset, want.geometry.y_offset);
                EXPECT_EQ(got.attr.is_cluster_start, want.attr.is_cluster_start);
                EXPECT_EQ(got.attr.is_color, want.attr.is_color);
                EXPECT_EQ(cached->log_clusters[g], whole->log_clusters[g]);
            }
        }
        EXPECT_LE(cache.bytes(), c.byteLimit);
    }
    if (c.byteLimit >= 64 * 1024) {
        EXPECT_GT(cache.words(), 30u);  // it kept the text's words, not just its first few
    }
    pango_glyph_string_free(whole);
    pango_glyph_string_free(cached);
    g_list_free_full(items, reinterpret_cast<GDestroyNotify>(pango_item_free));
    pango_attr_list_unref(attributes);
}

INSTANTIATE_TEST_SUITE_P(
    Caches, ShapeCacheTest,
    testing::Values(Case{"Rounded", 64 * 1024, nullptr, PANGO_SHAPE_ROUND_POSITIONS},
                    Case{"Unrounded", 64 * 1024, nullptr, PANGO_SHAPE_NONE},
                    Case{"AllHashesEqual", 64 * 1024, SameHashForAll, PANGO_SHAPE_ROUND_POSITIONS},
                    Case{"AllHashesEqualUnrounded", 64 * 1024, SameHashForAll, PANGO_SHAPE_NONE},
                    Case{"Small", 700, nullptr, PANGO_SHAPE_ROUND_POSITIONS},
                    Case{"Tiny", 100, nullptr, PANGO_SHAPE_NONE},
                    Case{"None", 0, nullptr, PANGO_SHAPE_ROUND_POSITIONS}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ShapeCacheTest, ALongWordLeavesNoLargeBuffersBehind) {
    engine::TextContext context;
    engine::ShapeCache cache;
    PangoAttrList* attributes = pango_attr_list_new();
    PangoGlyphString* glyphs = pango_glyph_string_new();
    for (const std::string& text : {std::string(300000, 'x'), std::string("a few words ")}) {
        GList* items = pango_itemize(context.pango(), text.data(), 0, static_cast<int>(text.size()),
                                     attributes, nullptr);
        for (GList* node = items; node; node = node->next) {
            cache.shape(text.data(), static_cast<int>(text.size()),
                        static_cast<PangoItem*>(node->data), PANGO_SHAPE_ROUND_POSITIONS, glyphs);
        }
        g_list_free_full(items, reinterpret_cast<GDestroyNotify>(pango_item_free));
        EXPECT_LT(cache.scratchBytes(), 256u * 1024) << text.size();
    }
    pango_glyph_string_free(glyphs);
    pango_attr_list_unref(attributes);
}

// Shapes `text` through the context's own word cache; the number of words it holds after.
std::size_t ShapeThrough(engine::TextContext& context, const std::string& text) {
    PangoAttrList* attributes = pango_attr_list_new();
    GList* items = pango_itemize(context.pango(), text.data(), 0, static_cast<int>(text.size()),
                                 attributes, nullptr);
    PangoGlyphString* glyphs = pango_glyph_string_new();
    for (GList* node = items; node; node = node->next) {
        context.shapeCache()->shape(text.data(), static_cast<int>(text.size()),
                                    static_cast<PangoItem*>(node->data),
                                    PANGO_SHAPE_ROUND_POSITIONS, glyphs);
    }
    pango_glyph_string_free(glyphs);
    g_list_free_full(items, reinterpret_cast<GDestroyNotify>(pango_item_free));
    pango_attr_list_unref(attributes);
    return context.shapeCache()->words();
}

// A context that lasts leaves its words to the next one with its font map (a book opened after
// another shapes the words they share once), unless they fill half the cache: the next book
// would find no room for its own.
TEST(ShapeCacheTest, AKeptContextLeavesItsWordsToTheNextWhileTheyLeaveRoom) {
    std::size_t words = 0;
    {
        engine::TextContext first;
        words = ShapeThrough(first, SampleText());
        ASSERT_GT(words, 10u);
    }
    {
        engine::TextContext second;
        EXPECT_EQ(second.shapeCache()->words(), words);
        // A page of distinct words fills the cache past half.
        std::string many;
        for (int i = 0; second.shapeCache()->bytes() <= engine::ShapeCache::kDefaultByteLimit / 2;
             i += 1000) {
            many.clear();
            for (int word = i; word < i + 1000; ++word) {
                many += "w" + std::to_string(word) + " ";
            }
            ShapeThrough(second, many);
        }
    }
    {
        engine::TextContext third;
        EXPECT_EQ(third.shapeCache()->words(), 0u);
    }
    // A context with a map of its own leaves nothing to the next.
    {
        engine::TextContext own(engine::TextContext::FontMap::Own);
        ShapeThrough(own, SampleText());
    }
    EXPECT_EQ(engine::TextContext().shapeCache()->words(), 0u);
}

// A context makes its font map when first asked (making one starts fontconfig): one that never
// was leaves what is kept alone, even when it ends after the context that took it.
TEST(ShapeCacheTest, AContextThatNeverShapedLeavesTheKeptFontsAlone) {
    std::size_t words = 0;
    {
        engine::TextContext first;
        words = ShapeThrough(first, SampleText());
        ASSERT_GT(words, 10u);
    }
    {
        auto taker = std::make_unique<engine::TextContext>();
        engine::TextContext unused;  // nothing kept left for it
        EXPECT_EQ(unused.shapeCache()->words(), 0u);
        taker.reset();
    }
    engine::TextContext next;
    EXPECT_EQ(next.shapeCache()->words(), words);
}

}  // namespace
