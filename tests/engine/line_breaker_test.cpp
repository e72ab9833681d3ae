// Breaking blocks into lines: widths, opportunities, forced breaks, alignment.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <pango/pango.h>

#include "engine/line_breaker.h"
#include "engine/shape_cache.h"
#include "engine/text_context.h"

namespace {

using engine::BrokenLine;
using engine::CharBox;

// Checks engine::BreakBlock by breaking single-run blocks and reading back each line's byte span
// and position, and the per-character caret boxes it can report. Break builds a one-font block
// from text, width, alignment, white-space mode and options, and hands carets back indexed by
// line. BoxAt finds a byte's box and RightEdge finds a line's ink edge; the glyph tests instead
// pass a GlyphSink that collects glyph runs. The second group checks that engine::ShapeCache,
// whether enabled on a TextContext or used directly, yields the same lines and glyphs as shaping
// without it.
struct Broken {
    std::vector<BrokenLine> lines;
    std::vector<std::vector<CharBox>> carets;
};

struct Options {
    bool rtl = false;
    bool hyphensNone = false;
    float indent = 0;
};

Broken Break(const std::string& text, float width, engine::TextAlign align,
             engine::WhiteSpace space = engine::WhiteSpace::Normal, Options options = {}) {
    // One TextContext, static, serves every Break call in the process.
    static engine::TextContext context;
    engine::ItemLayout item;
    item.fonts.push_back({"serif", 16, false, 400});
    engine::Block block;
    block.text = text;
    block.width = width;
    block.align = align;
    block.whiteSpace = space;
    block.rtl = options.rtl;
    block.textIndent = options.indent;
    engine::InlineRun run;
    // A single run spans the whole text; its start keeps its default.
    run.end = static_cast<std::uint32_t>(text.size());
    run.hyphensNone = options.hyphensNone;
    block.runs.push_back(run);
    Broken broken;
    // A null glyph sink and a carets vector mean only layout and caret boxes are produced, one
    // caret list per broken line.
    engine::BreakBlock(context, item, block, broken.lines, nullptr, &broken.carets);
    return broken;
}

float RightEdge(const std::vector<CharBox>& boxes, const std::string& text) {
    float right = 0;
    for (const CharBox& box : boxes) {
        // Boxes of spaces are skipped so trailing spaces do not count as the edge; box.byte must
        // index into text, and a line of only spaces gives 0.
        if (text[box.byte] != ' ') {
            right = std::max(right, box.x1);
        }
    }
    return right;
}

TEST(LineBreakerTest, LinesFitAndBreakBetweenWords) {
    std::string text;
    for (int i = 0; i < 60; ++i) {
        // Sixty words of the form "wordN " with a trailing space, so every break falls after a
        // space.
        text += "word" + std::to_string(i) + " ";
    }
    Broken broken = Break(text, 200, engine::TextAlign::Start);
    ASSERT_GT(broken.lines.size(), 5u);
    std::uint32_t expected = 0;
    for (std::size_t i = 0; i < broken.lines.size(); ++i) {
        const BrokenLine& line = broken.lines[i];
        EXPECT_EQ(line.startByte, expected);  // every byte on exactly one line
        expected = line.endByte;
        // The half pixel allows for rounding in glyph positions.
        EXPECT_LE(RightEdge(broken.carets[i], text), 200.5f);
        EXPECT_TRUE(line.startByte == 0 || text[line.startByte - 1] == ' ');
        EXPECT_GT(line.ascent, 0);
    }
    EXPECT_EQ(expected, text.size());
}

TEST(LineBreakerTest, JustifiedLinesReachTheRightEdgeButTheLastDoesNot) {
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "justify" + std::to_string(i) + " ";
    }
    // Dropping the trailing space makes the last line end on a word, so its ink edge is
    // meaningful.
    text.pop_back();
    Broken broken = Break(text, 220, engine::TextAlign::Justify);
    ASSERT_GT(broken.lines.size(), 2u);
    for (std::size_t i = 0; i + 1 < broken.lines.size(); ++i) {
        // Every line but the last is stretched to the 220-pixel width, within a pixel.
        EXPECT_NEAR(RightEdge(broken.carets[i], text), 220, 1.0) << i;
    }
    EXPECT_LT(RightEdge(broken.carets.back(), text), 219);
}

TEST(LineBreakerTest, JustifiedJapaneseStretchesBetweenCharactersNotAtItsOneSpace) {
    // A single ASCII space sits amid 48 characters with no spaces; spreading all of a line's slack
    // into that one space would make its box very wide.
    std::string text = "(1) ";
    for (int i = 0; i < 12; ++i) {
        text += "\u3067\u3059\u8868\u793A";  // Japanese, written without spaces
    }
    Broken broken = Break(text, 232, engine::TextAlign::Justify);
    ASSERT_GT(broken.lines.size(), 2u);
    EXPECT_NEAR(RightEdge(broken.carets[0], text), 232, 1.0);
    float widest = 0;
    for (const CharBox& box : broken.carets[0]) {
        // Testing the first byte picks out the ASCII space; lead bytes of the multi-byte
        // characters are never a space.
        if (text[box.byte] == ' ') {
            EXPECT_LT(box.x1 - box.x0, 12);  // not the whole line's slack
        }
        widest = std::max(widest, box.x1 - box.x0);
    }
    EXPECT_LT(widest, 24);
}

TEST(LineBreakerTest, CentredAndRightAlignedLinesMoveRight) {
    Broken centred = Break("short", 300, engine::TextAlign::Center);
    Broken right = Break("short", 300, engine::TextAlign::Right);
    ASSERT_EQ(centred.lines.size(), 1u);
    // The ink width is the right edge minus the line's x, so centring puts x at half the free
    // space.
    float width = RightEdge(centred.carets[0], "short") - centred.lines[0].x;
    EXPECT_NEAR(centred.lines[0].x, (300 - width) / 2, 1.0);
    EXPECT_NEAR(RightEdge(right.carets[0], "short"), 300, 1.0);
}

TEST(LineBreakerTest, ForcedBreaksAndOverlongWords) {
    Broken forced = Break("one\u2028two", 500, engine::TextAlign::Start);
    ASSERT_EQ(forced.lines.size(), 2u);
    // "one" takes bytes 0-2, and the line separator takes three bytes in UTF-8, 3-5.
    EXPECT_EQ(forced.lines[1].startByte, 6u);  // after the 3-byte separator

    std::string word(200, 'x');
    // A 200-letter word with no break opportunity in 100 pixels must still be cut, here into more
    // than five lines.
    Broken cut = Break(word, 100, engine::TextAlign::Start);
    EXPECT_GT(cut.lines.size(), 5u);

    Broken pre = Break("a b c d e f g h i j k l m n o p", 20, engine::TextAlign::Start,
                       engine::WhiteSpace::Pre);
    EXPECT_EQ(pre.lines.size(), 1u);  // preformatted text does not wrap
}

TEST(LineBreakerTest, BreakOpportunitiesOfPlainAndOtherText) {
    // Records the first two bytes of each line to show where breaks fell.
    auto starts = [](const Broken& broken, const std::string& text) {
        std::vector<std::string> out;
        for (const BrokenLine& line : broken.lines) {
            out.push_back(text.substr(line.startByte, 2));
        }
        return out;
    };
    // Hyphens and em dashes offer breaks after them; no-break spaces glue.
    std::string hyphen = "aaaaaaaaaa-bbbbbbbbbb";
    // Ten a's, a hyphen and ten b's do not fit in 110 pixels; the break goes after the hyphen, so
    // the second line starts with "bb".
    EXPECT_EQ(starts(Break(hyphen, 110, engine::TextAlign::Start), hyphen),
              (std::vector<std::string>{"aa", "bb"}));
    std::string dash = "aaaaaaaaaa\u2014bbbbbbbbbb";
    EXPECT_EQ(starts(Break(dash, 110, engine::TextAlign::Start), dash).size(), 2u);
    std::string glued = "aa\u00A0bb cc\u00A0dd";
    // The no-break space takes two bytes and glues its neighbours, so the only break is at the
    // ordinary space.
    EXPECT_EQ(starts(Break(glued, 50, engine::TextAlign::Start), glued),
              (std::vector<std::string>{"aa", "cc"}));
    // Japanese breaks between characters through the full analysis.
    std::string japanese;
    for (int i = 0; i < 20; ++i) {
        japanese += "\u65E5\u672C";
    }
    // Forty CJK characters with no spaces must still wrap in 100 pixels.
    EXPECT_GT(Break(japanese, 100, engine::TextAlign::Start).lines.size(), 3u);
}

const CharBox& BoxAt(const Broken& broken, std::uint32_t byte) {
    for (const auto& line : broken.carets) {
        for (const CharBox& box : line) {
            if (box.byte == byte) {
                return box;
            }
        }
    }
    // On a miss a non-fatal failure is recorded and a default box returned, so the calling test
    // keeps running.
    static const CharBox kNone;
    ADD_FAILURE() << "no box for byte " << byte;
    return kNone;
}

TEST(LineBreakerTest, SoftHyphensBreakWithAVisibleHyphenOnlyWhereTheLineEnds) {
    const std::string text = "aaaa extra\u00ADordinary";
    // "aaaa " takes bytes 0-4 and "extra" 5-9; the soft hyphen takes two bytes, 10-11, so
    // "ordinary" begins at 12.
    const std::uint32_t shy = 10, after = 12;  // bytes of the soft hyphen and of "ordinary"
    Broken whole = Break(text, 1000, engine::TextAlign::Start);
    ASSERT_EQ(whole.lines.size(), 1u);
    EXPECT_EQ(BoxAt(whole, shy).x1 - BoxAt(whole, shy).x0, 0) << "invisible inside a line";
    // The x where "ordinary" starts in the unbroken line is the reference for the widths below.
    const float ordinary = BoxAt(whole, after).x0;

    // Room for "extra-" but not for the whole word: the line ends at the soft hyphen, which
    // shows as a hyphen beyond the "a" before it.
    Broken hyphenated = Break(text, ordinary + 12, engine::TextAlign::Start);
    ASSERT_EQ(hyphenated.lines.size(), 2u);
    // The first line takes the soft hyphen's bytes, ending at 12 where "ordinary" begins.
    EXPECT_EQ(hyphenated.lines[0].endByte, after);
    const CharBox& hyphen = BoxAt(hyphenated, shy);
    EXPECT_GT(hyphen.x1 - hyphen.x0, 2);
    EXPECT_LE(hyphen.x1, ordinary + 12.5f);
    // The shown hyphen starts where the preceding "a", byte 9, ends.
    EXPECT_NEAR(hyphen.x0, BoxAt(hyphenated, shy - 1).x1, 0.5);

    struct Case {
        const char* name;
        float width;
        Options options;
        std::uint32_t firstLineEnd;
        bool hyphenShown;  // on a later line
    };
    // With one pixel past "extra", a hyphen no longer fits, so the first line ends after "aaaa "
    // at byte 5. A later line still breaks at the soft hyphen. With hyphens: none the same width
    // breaks at the space, and the soft hyphen stays invisible.
    const Case cases[] = {
        {"no room for the hyphen: the break goes back to the space", ordinary + 1, {}, 5, true},
        {"hyphens: none ignores soft hyphens", ordinary + 12, {false, true, 0}, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Broken broken =
            Break(text, c.width, engine::TextAlign::Start, engine::WhiteSpace::Normal, c.options);
        ASSERT_GE(broken.lines.size(), 2u);
        EXPECT_EQ(broken.lines[0].endByte, c.firstLineEnd);
        EXPECT_EQ(BoxAt(broken, shy).x1 - BoxAt(broken, shy).x0 > 0, c.hyphenShown);
    }

    // The hyphen is drawn: one more glyph on the first line than without it.
    auto glyphsOnFirstLine = [&](float width) {
        // A separate static context keeps this lambda independent of Break's.
        static engine::TextContext context;
        engine::ItemLayout item;
        item.fonts.push_back({"serif", 16, false, 400});
        engine::Block block;
        block.text = text;
        block.width = width;
        block.runs.push_back({});
        block.runs.back().end = static_cast<std::uint32_t>(text.size());
        std::vector<engine::GlyphRun> runs;
        std::vector<engine::Glyph> glyphs;
        // Every font maps to index 0; only glyph counts matter here.
        engine::GlyphSink sink{[](PangoFont*) { return std::uint16_t{0}; }, &runs, &glyphs};
        std::vector<BrokenLine> lines;
        engine::BreakBlock(context, item, block, lines, &sink, nullptr);
        std::uint32_t count = 0;
        // A line's glyph runs are the runCount runs from firstRun on, and their counts are summed.
        for (std::uint32_t r = lines[0].firstRun; r < lines[0].firstRun + lines[0].runCount; ++r) {
            count += runs[r].count;
        }
        return count;
    };
    EXPECT_EQ(glyphsOnFirstLine(ordinary + 12), 11u);  // "aaaa extra" and the hyphen

    // Text the quick Latin analysis does not know goes to Pango's, with the same result.
    const std::string cyrillic =
        "\u0441\u043B\u043E\u0432\u043E \u043F\u0440\u0438\u00AD"
        "\u043C\u0435\u0440\u043D\u043E\u0435";
    // Each Cyrillic letter takes two bytes: "слово" and the space fill bytes 0-10, "при" 11-16,
    // the soft hyphen 17-18, the rest from 19.
    const std::uint32_t cyrillicShy = 17, cyrillicAfter = 19;
    Broken wide = Break(cyrillic, 1000, engine::TextAlign::Start);
    // The width is again 12 pixels past where the word's second part starts on the unbroken line,
    // as in the Latin case.
    Broken narrow = Break(cyrillic, BoxAt(wide, cyrillicAfter).x0 + 12, engine::TextAlign::Start);
    ASSERT_EQ(narrow.lines.size(), 2u);
    EXPECT_EQ(narrow.lines[0].endByte, cyrillicAfter);
    EXPECT_GT(BoxAt(narrow, cyrillicShy).x1 - BoxAt(narrow, cyrillicShy).x0, 2);
}

TEST(LineBreakerTest, RightToLeftParagraphsRunFromTheRight) {
    // Hebrew words with a Latin word and a number inside.
    const std::string text = "\u05D0\u05D1\u05D2 abc \u05D3\u05D4 123";
    // Hebrew letters take two bytes each: alef at 0, "abc" at 7-9, dalet at 11, the digits 1 to 3
    // at 16-18.
    const std::uint32_t alef = 0, a = 7, c = 9, dalet = 11, one = 16, three = 18;
    Options rtl{true, false, 0};
    Broken broken = Break(text, 300, engine::TextAlign::Start, engine::WhiteSpace::Normal, rtl);
    ASSERT_EQ(broken.lines.size(), 1u);
    // With rtl set and start alignment, the first logical character touches the right edge of the
    // 300-pixel block.
    EXPECT_NEAR(BoxAt(broken, alef).x1, 300, 1.0) << "the first character at the right";
    EXPECT_LT(BoxAt(broken, a).x0, BoxAt(broken, c).x0) << "Latin still reads left to right";
    // Visual order runs leftward: the first Hebrew word, then "abc", then the second Hebrew word,
    // then "123" leftmost.
    EXPECT_LT(BoxAt(broken, c).x1, BoxAt(broken, alef).x0);
    EXPECT_LT(BoxAt(broken, dalet).x1, BoxAt(broken, a).x0);
    EXPECT_LT(BoxAt(broken, one).x0, BoxAt(broken, three).x0) << "numbers too";
    EXPECT_LT(BoxAt(broken, three).x1, BoxAt(broken, dalet).x0);

    // The indent is at the right; end alignment is the left.
    Broken indented =
        Break(text, 300, engine::TextAlign::Start, engine::WhiteSpace::Normal, {true, false, 20});
    // A 20-pixel indent in a right-to-left block is taken from the right edge, 300 - 20 = 280.
    EXPECT_NEAR(BoxAt(indented, alef).x1, 280, 1.0);
    Broken end = Break(text, 300, engine::TextAlign::End, engine::WhiteSpace::Normal, rtl);
    // For right-to-left text, end alignment and left alignment both put the line at x 0.
    EXPECT_NEAR(end.lines[0].x, 0, 0.5);
    Broken left = Break("abc", 300, engine::TextAlign::Left, engine::WhiteSpace::Normal, rtl);
    EXPECT_NEAR(left.lines[0].x, 0, 0.5);

    // Lines break in logical order; each starts at the right, the last of a justified
    // paragraph too.
    std::string words;
    for (int i = 0; i < 30; ++i) {
        words += "\u05E9\u05DC\u05D5\u05DD ";
    }
    words.pop_back();
    Broken wrapped = Break(words, 150, engine::TextAlign::Justify, engine::WhiteSpace::Normal, rtl);
    ASSERT_GT(wrapped.lines.size(), 3u);
    for (const BrokenLine& line : wrapped.lines) {
        // Each line's first logical byte must sit at the right edge, the unstretched last line
        // included.
        EXPECT_NEAR(BoxAt(wrapped, line.startByte).x1, 150, 1.0);
    }
    // The last line's x stays above 1, so it is not pulled to the left edge.
    EXPECT_GT(wrapped.lines.back().x, 1);
}

}  // namespace

namespace {

struct Recorded {
    std::vector<BrokenLine> lines;
    std::vector<engine::GlyphRun> runs;
    std::vector<engine::Glyph> glyphs;
};

// Breaks text justified at 300 pixels with a plain run over all of it and a second, underlined run
// over bytes 30-90 that uses the second font. Glyph runs and glyphs go to the returned record.
Recorded BreakRecorded(engine::TextContext& context, const std::string& text) {
    engine::ItemLayout item;
    item.fonts.push_back({"serif", 16, false, 400});
    item.fonts.push_back({"serif", 16, true, 700});
    engine::Block block;
    block.text = text;
    block.width = 300;
    block.align = engine::TextAlign::Justify;
    engine::InlineRun plain;
    plain.end = static_cast<std::uint32_t>(text.size());
    block.runs.push_back(plain);
    engine::InlineRun bold = plain;
    bold.font = 1;
    bold.start = 30;
    bold.end = 90;
    bold.underline = true;
    block.runs.push_back(bold);
    Recorded recorded;
    std::vector<PangoFont*> fonts;
    engine::GlyphSink sink;
    // Numbers each distinct PangoFont in order of first use, so results from different contexts
    // compare equal when fonts appear in the same order.
    sink.fontIndex = [&](PangoFont* font) {
        auto found = std::find(fonts.begin(), fonts.end(), font);
        if (found == fonts.end()) {
            fonts.push_back(font);
            return static_cast<std::uint16_t>(fonts.size() - 1);
        }
        return static_cast<std::uint16_t>(found - fonts.begin());
    };
    sink.runs = &recorded.runs;
    sink.glyphs = &recorded.glyphs;
    engine::BreakBlock(context, item, block, recorded.lines, &sink, nullptr);
    return recorded;
}

// The passage begins and ends with two spaces, so joined copies meet at runs of four spaces.
const char kRepeated[] =
    "  Call me Ishmael. Some years ago, never mind how long precisely, having little or no "
    "money in my purse, and nothing particular to interest me on shore, I thought I would "
    "sail about a little and see the watery part of the world.  ";

TEST(LineBreakerTest, TheShapeCacheChangesNoLineAndNoGlyph) {
    std::string text;
    for (int i = 0; i < 6; ++i) {
        text += kRepeated;
    }
    engine::TextContext plain;
    // Two contexts that differ only in the shape cache; cached is reused across both passes.
    engine::TextContext cached;
    cached.useShapeCache(true);
    const Recorded expected = BreakRecorded(plain, text);
    ASSERT_GT(expected.lines.size(), 10u);
    // The second time every word comes from the cache.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const Recorded got = BreakRecorded(cached, text);
        ASSERT_EQ(got.lines.size(), expected.lines.size());
        for (std::size_t i = 0; i < got.lines.size(); ++i) {
            EXPECT_EQ(got.lines[i].startByte, expected.lines[i].startByte);
            EXPECT_EQ(got.lines[i].endByte, expected.lines[i].endByte);
            EXPECT_FLOAT_EQ(got.lines[i].x, expected.lines[i].x);
        }
        ASSERT_EQ(got.runs.size(), expected.runs.size());
        for (std::size_t i = 0; i < got.runs.size(); ++i) {
            EXPECT_EQ(got.runs[i].font, expected.runs[i].font);
            EXPECT_FLOAT_EQ(got.runs[i].x1, expected.runs[i].x1);
        }
        ASSERT_EQ(got.glyphs.size(), expected.glyphs.size());
        for (std::size_t i = 0; i < got.glyphs.size(); ++i) {
            EXPECT_EQ(got.glyphs[i].id, expected.glyphs[i].id) << i;
            // Glyph ids and the dx8 advances must match exactly, not just line breaks.
            EXPECT_EQ(got.glyphs[i].dx8, expected.glyphs[i].dx8) << i;
        }
    }
    // The cache must have stored something, so the passes did go through it.
    EXPECT_GT(cached.shapeCache()->bytes(), 0u);
}

// A cache too small for the text keeps only some of its words and must still give every item
// exactly the glyphs Pango gives it whole.
TEST(LineBreakerTest, ASmallShapeCacheShapesItemsAsPangoDoes) {
    engine::TextContext context;
    PangoContext* pango = context.pango();
    // Repeated words and runs of doubled spaces between two copies of the passage exceed the
    // 1024-byte cache, so it must evict.
    const std::string text = std::string(kRepeated) + "  the  whale,  the whale " + kRepeated;
    PangoAttrList* attributes = pango_attr_list_new();
    PangoFontDescription* description = pango_font_description_from_string("serif 13px");
    // The font-description attribute copies the description, so the description is freed at once
    // and the attribute list owns the attribute.
    pango_attr_list_insert(attributes, pango_attr_font_desc_new(description));
    pango_font_description_free(description);
    GList* items =
        pango_itemize(pango, text.data(), 0, static_cast<int>(text.size()), attributes, nullptr);
    engine::ShapeCache cache(1024);
    PangoGlyphString* whole = pango_glyph_string_new();
    PangoGlyphString* cached = pango_glyph_string_new();
    int shapedItems = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (GList* node = items; node; node = node->next) {
            auto* item = static_cast<PangoItem*>(node->data);
            // Each item must be one the cache accepts; otherwise the comparison would not exercise
            // it.
            ASSERT_TRUE(engine::ShapeCache::Suits(item));
            pango_shape_with_flags(text.data() + item->offset, item->length, text.data(),
                                   static_cast<int>(text.size()), &item->analysis, whole,
                                   PANGO_SHAPE_NONE);
            // Each item is shaped twice, once by Pango directly into whole and once through the
            // cache into cached, and the two must agree glyph by glyph.
            cache.shape(text.data(), static_cast<int>(text.size()), item, PANGO_SHAPE_NONE, cached);
            ASSERT_EQ(cached->num_glyphs, whole->num_glyphs);
            for (int g = 0; g < whole->num_glyphs; ++g) {
                EXPECT_EQ(cached->glyphs[g].glyph, whole->glyphs[g].glyph) << g;
                EXPECT_EQ(cached->glyphs[g].geometry.width, whole->glyphs[g].geometry.width) << g;
                EXPECT_EQ(cached->glyphs[g].geometry.x_offset, whole->glyphs[g].geometry.x_offset);
                EXPECT_EQ(cached->log_clusters[g], whole->log_clusters[g]) << g;
                EXPECT_EQ(cached->glyphs[g].attr.is_cluster_start,
                          whole->glyphs[g].attr.is_cluster_start);
            }
            ++shapedItems;
        }
        // After each pass the cache stays within its 1024-byte limit.
        EXPECT_LE(cache.bytes(), 1024u);
    }
    EXPECT_GT(shapedItems, 0);
    pango_glyph_string_free(whole);
    pango_glyph_string_free(cached);
    // Items and the attribute list are freed only after both passes, since each pass reuses the
    // same items.
    g_list_free_full(items, reinterpret_cast<GDestroyNotify>(pango_item_free));
    pango_attr_list_unref(attributes);
}

}  // namespace
