// An HTML fragment laid out as one column and painted a slice at a time.

#include "engine/fragment_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/render/simple_host.h"

namespace {

using engine::Block;
using engine::FontSpec;
using engine::FragmentLayout;
using engine::FragmentOptions;
using engine::ItemLayout;

// One string per block, in block order; tests compare the whole vector, so an extra or missing
// block fails as well as wrong text.
std::vector<std::string> BlockTexts(const ItemLayout& item) {
    std::vector<std::string> texts;
    for (const Block& block : item.blocks) {
        texts.push_back(block.text);
    }
    return texts;
}

// The font of the run holding the first byte of `word` in the blocks' text.
const FontSpec* FontOf(const ItemLayout& item, const std::string& word) {
    // A run covers the byte offsets from start up to but not including end. The search is by
    // substring, and if the block holding the word has no run covering it, later blocks are still
    // searched.
    for (const Block& block : item.blocks) {
        const std::size_t at = block.text.find(word);
        if (at == std::string::npos) {
            continue;
        }
        for (const engine::InlineRun& run : block.runs) {
            if (run.start <= at && at < run.end) {
                return &item.fonts[run.font];
            }
        }
    }
    return nullptr;
}

// Words are joined by single spaces with none at the start, so Words(3) gives "word0 word1 word2".
std::string Words(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i ? " word" : "word") + std::to_string(i);
    }
    return text;
}

// Dark means every channel is below 128, so grey anti-aliased edges lighter than mid-grey do not
// count as ink.
bool IsDark(const unsigned char* bgr) {
    return bgr[0] < 128 && bgr[1] < 128 && bgr[2] < 128;
}

bool RowHasInk(const tqrender::BgrSurface& surface, int y) {
    for (int x = 0; x < surface.width(); ++x) {
        if (IsDark(surface.pixel(x, y))) {
            return true;
        }
    }
    return false;
}

TEST(FragmentLayoutTest, ElementsBecomeBlocksLinesAndStyledRuns) {
    FragmentLayout layout;
    layout.layOut(
        "<h1>Title</h1><p>Plain <b>strong</b> and <i>slanted</i> text.</p>"
        "<p>first<br>second</p><ul><li>apple</li><li>pear</li></ul><ol><li>one</li>"
        "<li>two</li></ol>",
        480, FragmentOptions());
    const ItemLayout& item = layout.layout();
    const std::vector<std::string> texts = BlockTexts(item);
    // The seven blocks are the heading, two paragraphs and four list items; the line break inside
    // the second paragraph does not start a block.
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[0], "Title");
    EXPECT_EQ(texts[1], "Plain strong and slanted text.");
    EXPECT_EQ(item.blocks[2].lineCount, 2u) << "a line break starts a new line";
    // A reverse search from position 0 checks only the start, so this asserts the text begins with
    // the bullet; likewise the second numbered item must begin with "2".
    EXPECT_EQ(texts[3].rfind("\u2022", 0), 0u) << texts[3];
    EXPECT_NE(texts[3].find("apple"), std::string::npos);
    EXPECT_EQ(texts[6].rfind("2", 0), 0u) << texts[6];

    const FontSpec* title = FontOf(item, "Title");
    const FontSpec* plain = FontOf(item, "Plain");
    const FontSpec* strong = FontOf(item, "strong");
    const FontSpec* slanted = FontOf(item, "slanted");
    ASSERT_TRUE(title && plain && strong && slanted);
    EXPECT_GT(title->size, plain->size * 1.5f);
    EXPECT_EQ(title->weight, 700);
    EXPECT_EQ(plain->weight, 400);
    EXPECT_FALSE(plain->italic);
    EXPECT_EQ(strong->weight, 700);
    EXPECT_TRUE(slanted->italic);
    // The list items' text is indented past their markers.
    EXPECT_GT(item.blocks[3].x, item.blocks[1].x);
}

TEST(FragmentLayoutTest, EntitiesAndStrayCharactersReadAsABrowserWould) {
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"Tom &amp; Jerry &lt;3 &gt; &quot;q&quot;", "Tom & Jerry <3 > \"q\""},
        {"caf&eacute; &mdash; &#8212; &#x263A; a&nbsp;b",
         "caf\u00e9 \u2014 \u2014 \u263a a\u00a0b"},
        {"Tom & Jerry < Spike", "Tom & Jerry < Spike"},
        // Not well-formed (an unclosed paragraph), so read by the lenient parser: UTF-8 stays.
        {"<p>Cr\u00e8me br\u00fbl\u00e9e", "Cr\u00e8me br\u00fbl\u00e9e"},
        {"<script>alert(1)</script><style>p{}</style>shown", "shown"},
    };
    // A fresh layout for each case keeps one case's blocks from carrying into the next, and each
    // input must give exactly one block.
    for (const Case& c : cases) {
        FragmentLayout layout;
        layout.layOut(c.html, 480, FragmentOptions());
        EXPECT_EQ(BlockTexts(layout.layout()), std::vector<std::string>{c.text}) << c.html;
    }
}

TEST(FragmentLayoutTest, TheFragmentsOwnStylesApplyAndNothingOutsideIsRead) {
    FragmentLayout layout;
    layout.layOut(
        "<style>.big { font-size: 32px }</style><link rel=\"stylesheet\" href=\"/etc/passwd\"/>"
        "<p class=\"big\">big</p><p style=\"font-weight: bold\">heavy</p>"
        "<p><img src=\"file:///etc/hostname\"/>after</p>",
        480, FragmentOptions());
    const ItemLayout& item = layout.layout();
    // Only this lookup is asserted before the dereferences, so a missing "heavy" run would crash
    // the test and not merely fail it.
    ASSERT_NE(FontOf(item, "big"), nullptr);
    EXPECT_EQ(FontOf(item, "big")->size, 32.0f);
    EXPECT_EQ(FontOf(item, "heavy")->weight, 700);
    EXPECT_TRUE(item.images.empty()) << "a picture of unknown size is left out, never fetched";
}

TEST(FragmentLayoutTest, ANarrowerWidthWrapsIntoMoreLinesWithinTheWidth) {
    FragmentOptions options;
    options.padding = 8;
    FragmentLayout layout;
    layout.layOut("<p>" + Words(120) + "</p>", 480, options);
    const int wide = layout.height();
    const std::size_t wideLines = layout.layout().lines.size();
    // The same layout object is laid out again at the narrower width, so the first layout's
    // results must be read before this call.
    layout.layOut("<p>" + Words(120) + "</p>", 240, options);
    EXPECT_EQ(layout.width(), 240);
    EXPECT_GT(layout.layout().lines.size(), wideLines);
    EXPECT_GT(layout.height(), wide);
    for (const engine::GlyphRun& run : layout.layout().glyphRuns) {
        // With 8 pixels of padding on each side, text may reach 240 − 16 = 224, plus half a pixel
        // for rounding of glyph positions.
        EXPECT_LE(run.x1, 240 - 2 * 8 + 0.5f);
    }
    // The height is the last line's bottom plus the padding above and below.
    const engine::Line& last = layout.layout().lines.back();
    EXPECT_EQ(layout.height(), static_cast<int>(std::ceil(last.top + last.height + 16)));
}

TEST(FragmentLayoutTest, EmptyTextHasNoHeightAndPaintsTheBackground) {
    FragmentLayout layout;
    layout.layOut("", 200, FragmentOptions());
    EXPECT_EQ(layout.height(), 0);
    tqrender::BgrSurface surface(200, 50);
    ASSERT_TRUE(layout.paint(0, 0, 0, 200, 50, &surface));
    // A blank fragment must still paint its whole slice, and the first byte of the centre pixel is
    // expected to be 255.
    EXPECT_EQ(surface.pixel(100, 25)[0], 255);
    EXPECT_FALSE(RowHasInk(surface, 25));
}

TEST(FragmentLayoutTest, ASliceShowsTheLinesOfItsRowsOnly) {
    FragmentLayout layout;
    layout.layOut(
        "<p>top</p><p style=\"margin-top: 400px\">middle</p><p style=\"margin-top: 400px\">end</p>",
        200, FragmentOptions());
    const ItemLayout& item = layout.layout();
    ASSERT_EQ(item.lines.size(), 3u);
    const engine::Line& middle = item.lines[1];
    const int middleBaseline = static_cast<int>(middle.top + middle.baseline);

    tqrender::BgrSurface surface(200, 100);
    // Rows 0-99 hold only the first line.
    ASSERT_TRUE(layout.paint(0, 0, 0, 200, 100, &surface));
    EXPECT_TRUE(
        RowHasInk(surface, static_cast<int>(item.lines[0].top + item.lines[0].baseline) - 3));
    EXPECT_FALSE(RowHasInk(surface, 60));
    // A slice starting 50 rows above the middle line shows it 50 rows down (ascenders above its
    // baseline), and nothing else.
    ASSERT_TRUE(layout.paint(middleBaseline - 50, 0, 0, 200, 100, &surface));
    EXPECT_TRUE(RowHasInk(surface, 50 - 3));
    // Rows 10 and 90 are 40 rows from the middle line's baseline and about 400 rows from the other
    // lines, so any ink there would be misplaced.
    EXPECT_FALSE(RowHasInk(surface, 10));
    EXPECT_FALSE(RowHasInk(surface, 90));
    // Past the flow's end only the background shows.
    ASSERT_TRUE(layout.paint(layout.height() + 10, 0, 0, 200, 100, &surface));
    for (int y = 0; y < 100; y += 9) {
        EXPECT_FALSE(RowHasInk(surface, y)) << y;
    }
}

TEST(FragmentLayoutTest, PaintRefusesWhatItCannotFill) {
    FragmentLayout layout;
    layout.layOut("text", 100, FragmentOptions());
    tqrender::BgrSurface surface(100, 40);
    // A zero width, a null surface, an unknown pixel layout and a surface that refuses are each a
    // reason to return false.
    EXPECT_FALSE(layout.paint(0, 0, 0, 0, 40, &surface));
    EXPECT_FALSE(layout.paint(0, 0, 0, 100, 40, nullptr));
    surface.pixelLayout = 7;
    EXPECT_FALSE(layout.paint(0, 0, 0, 100, 40, &surface));
    // pixelLayout is restored to 1 first so that only the refusal can cause the last failure.
    surface.pixelLayout = 1;
    surface.refuse = true;
    EXPECT_FALSE(layout.paint(0, 0, 0, 100, 40, &surface));
}

}  // namespace
