// The layout cache's records: every kind, every field set to something other than its default,
// comes back from the cache file as it went in.

#include <gtest/gtest.h>

#include "engine/item_layout.h"
#include "engine/layout_serializer.h"

namespace {

using namespace engine;

// Builds an inline run over bytes start to end. Every other field gets one fixed value away from
// its default, so a field the serializer drops or swaps shows up as a mismatch in ExpectRun.
InlineRun Run(std::uint32_t start, std::uint32_t end) {
    InlineRun run;
    run.start = start;
    run.end = end;
    run.font = 1;
    run.underline = true;
    run.lineThrough = true;
    run.verticalAlign = VerticalAlign::Sub;
    run.color = 0x123456;
    run.boxWidth = 1.5f;
    run.boxHeight = 2.5f;
    run.letterSpacing = 0.25f;
    run.hyphensNone = true;
    return run;
}

// Checks a run that was read back against the fixed values Run sets. Start and end are passed in
// because the block's two run lists use different spans: 0 to 6 for the text and 0 to 3 for the
// first-line text.
void ExpectRun(const InlineRun& run, std::uint32_t start, std::uint32_t end) {
    EXPECT_EQ(run.start, start);
    EXPECT_EQ(run.end, end);
    EXPECT_EQ(run.font, 1);
    EXPECT_TRUE(run.underline);
    EXPECT_TRUE(run.lineThrough);
    EXPECT_EQ(run.verticalAlign, VerticalAlign::Sub);
    EXPECT_EQ(run.color, 0x123456u);
    EXPECT_EQ(run.boxWidth, 1.5f);
    EXPECT_EQ(run.boxHeight, 2.5f);
    EXPECT_EQ(run.letterSpacing, 0.25f);
    EXPECT_TRUE(run.hyphensNone);
}

// Builds one layout with at least one record of every kind the test reads back. Fields are set
// away from their defaults, so a field lost on writing or on reading fails the round trip.
ItemLayout EveryRecord() {
    ItemLayout item;
    // There are two fonts so the second can be checked by index, which shows that records after
    // the first are read from the right place.
    item.fonts = {{"serif", 16, false, 400}, {"Sans Bold", 21.5f, true, 700}};
    Block block;
    block.kind = BlockKind::Rule;
    block.text = "abcdef";
    block.runs = {Run(0, 6)};
    block.firstLineText = "abc";
    block.firstLineRuns = {Run(0, 3)};
    block.floatWidth = 7;
    block.floatLines = 3;
    block.font = 1;
    block.color = 0xABCDEF;
    block.x = 4;
    block.width = 300;
    block.textIndent = 12;
    block.lineHeight = 24;
    block.align = TextAlign::End;
    block.whiteSpace = WhiteSpace::PreLine;
    block.breakBefore = true;
    block.rtl = true;
    block.keepWithNext = true;
    block.firstLine = 0;
    block.lineCount = 1;
    // The edge initializer {2, 3.5f, 4.5f} reads back as byte 2, before 3.5 and after 4.5, as the
    // checks in the test expect.
    block.edges = {{2, 3.5f, 4.5f}};
    block.floatRight = 5;
    item.blocks = {block};
    Line line;
    line.top = 1;
    line.height = 2;
    line.baseline = 3;
    line.x = 4;
    line.block = 0;
    line.startByte = 1;
    line.endByte = 6;
    line.firstRun = 0;
    line.runCount = 1;
    item.lines = {line};
    item.screens = {{0, 1, 9}};
    Segment segment;
    segment.block = 0;
    segment.byte = 2;
    segment.node = 77;
    segment.domOffset = 5;
    segment.generated = true;
    segment.textNode = true;
    segment.nodeUnits = 11;
    item.segments = {segment};
    item.links = {{0, 1, 4, 88}};
    item.glyphFonts = {"DejaVu Serif 12", "Noto Sans"};
    GlyphRun glyphRun;
    glyphRun.first = 0;
    glyphRun.count = 2;
    glyphRun.font = 1;
    glyphRun.underline = true;
    glyphRun.lineThrough = true;
    glyphRun.color = 0x00FF00;
    // A negative rise checks that signed fields keep their sign through the file.
    glyphRun.rise = -2;
    glyphRun.x0 = 3;
    glyphRun.x1 = 30;
    item.glyphRuns = {glyphRun};
    Glyph first, second;
    first.id = 65;
    first.dx8 = 0;
    // This glyph pairs a large id with a negative dx8, so the checks below cover both ends of the
    // value ranges the glyph fields use.
    second.id = 0xFFFF;
    second.dx8 = -300;
    item.glyphs = {first, second};
    ImageBox image;
    image.block = 0;
    image.byte = 3;
    image.width = 40;
    image.height = 50;
    image.source = "images/a.png";
    image.alt = "A picture";
    item.images = {image};
    BoxDecoration box;
    box.top = 1;
    box.bottom = 2;
    box.x = 3;
    box.width = 4;
    // Each side gets its own border width and color: side 0 gets 1.0 and 0x010101, side 3 gets 4.0
    // and 0x040404. Sides swapped in the file would therefore fail the per-side checks.
    for (int side = 0; side < 4; ++side) {
        box.border[side] = 1.0f + side;
        box.borderColor[side] = 0x010101u * (side + 1);
        // Only side 0 is Dashed and the rest are Outset, so checking sides 0 and 3 catches the
        // first and last sides read in the wrong order.
        box.borderStyle[side] = side == 0 ? BorderStyle::Dashed : BorderStyle::Outset;
    }
    box.background = 0xFEDCBA;
    box.hasBackground = true;
    item.boxes = {box};
    item.hasBackground = true;
    item.bookFontFaces = true;
    item.background = 0x445566;
    return item;
}

// Serializes the layout, reads it back and compares field by field. Each size is asserted before
// indexing, so a short vector stops the test instead of indexing past its end.
TEST(LayoutSerializerTest, EveryRecordKindComesBackWhole) {
    const std::string bytes = SerializeLayout(EveryRecord());
    auto read = DeserializeLayout(bytes);
    // A failed read gives a value that tests false, and the assertion stops the test before it is
    // dereferenced.
    ASSERT_TRUE(read);
    const ItemLayout& item = *read;

    // Only the second font is checked field by field. The first font is covered only by the byte
    // comparison of the re-serialized layout at the end.
    ASSERT_EQ(item.fonts.size(), 2u);
    EXPECT_EQ(item.fonts[1].family, "Sans Bold");
    EXPECT_EQ(item.fonts[1].size, 21.5f);
    EXPECT_TRUE(item.fonts[1].italic);
    EXPECT_EQ(item.fonts[1].weight, 700);

    ASSERT_EQ(item.blocks.size(), 1u);
    const Block& block = item.blocks[0];
    EXPECT_EQ(block.kind, BlockKind::Rule);
    EXPECT_EQ(block.text, "abcdef");
    ASSERT_EQ(block.runs.size(), 1u);
    ExpectRun(block.runs[0], 0, 6);
    EXPECT_EQ(block.firstLineText, "abc");
    ASSERT_EQ(block.firstLineRuns.size(), 1u);
    ExpectRun(block.firstLineRuns[0], 0, 3);
    EXPECT_EQ(block.floatWidth, 7);
    EXPECT_EQ(block.floatLines, 3);
    EXPECT_EQ(block.font, 1);
    EXPECT_EQ(block.color, 0xABCDEFu);
    EXPECT_EQ(block.x, 4);
    EXPECT_EQ(block.width, 300);
    EXPECT_EQ(block.textIndent, 12);
    EXPECT_EQ(block.lineHeight, 24);
    EXPECT_EQ(block.align, TextAlign::End);
    EXPECT_EQ(block.whiteSpace, WhiteSpace::PreLine);
    EXPECT_TRUE(block.breakBefore);
    EXPECT_TRUE(block.rtl);
    EXPECT_TRUE(block.keepWithNext);
    EXPECT_EQ(block.firstLine, 0u);
    EXPECT_EQ(block.lineCount, 1u);
    ASSERT_EQ(block.edges.size(), 1u);
    EXPECT_EQ(block.edges[0].byte, 2u);
    EXPECT_EQ(block.edges[0].before, 3.5f);
    EXPECT_EQ(block.edges[0].after, 4.5f);
    EXPECT_EQ(block.floatRight, 5u);

    ASSERT_EQ(item.lines.size(), 1u);
    const Line& line = item.lines[0];
    EXPECT_EQ(line.top, 1);
    EXPECT_EQ(line.height, 2);
    EXPECT_EQ(line.baseline, 3);
    EXPECT_EQ(line.x, 4);
    EXPECT_EQ(line.startByte, 1u);
    EXPECT_EQ(line.endByte, 6u);
    EXPECT_EQ(line.runCount, 1u);

    // The screen initializer {0, 1, 9} in EveryRecord is expected back as endLine 1 and top 9.
    ASSERT_EQ(item.screens.size(), 1u);
    EXPECT_EQ(item.screens[0].endLine, 1u);
    EXPECT_EQ(item.screens[0].top, 9);

    ASSERT_EQ(item.segments.size(), 1u);
    const Segment& segment = item.segments[0];
    EXPECT_EQ(segment.byte, 2u);
    EXPECT_EQ(segment.node, 77u);
    EXPECT_EQ(segment.domOffset, 5u);
    EXPECT_TRUE(segment.generated);
    EXPECT_TRUE(segment.textNode);
    EXPECT_EQ(segment.nodeUnits, 11u);

    // The link initializer {0, 1, 4, 88} is expected back as startByte 1, endByte 4 and element
    // 88.
    ASSERT_EQ(item.links.size(), 1u);
    EXPECT_EQ(item.links[0].startByte, 1u);
    EXPECT_EQ(item.links[0].endByte, 4u);
    EXPECT_EQ(item.links[0].element, 88u);

    EXPECT_EQ(item.glyphFonts, (std::vector<std::string>{"DejaVu Serif 12", "Noto Sans"}));
    ASSERT_EQ(item.glyphRuns.size(), 1u);
    const GlyphRun& run = item.glyphRuns[0];
    EXPECT_EQ(run.count, 2u);
    EXPECT_EQ(run.font, 1);
    EXPECT_TRUE(run.underline);
    EXPECT_TRUE(run.lineThrough);
    EXPECT_EQ(run.color, 0x00FF00u);
    EXPECT_EQ(run.rise, -2);
    EXPECT_EQ(run.x0, 3);
    EXPECT_EQ(run.x1, 30);
    ASSERT_EQ(item.glyphs.size(), 2u);
    EXPECT_EQ(item.glyphs[1].id, 0xFFFF);
    EXPECT_EQ(item.glyphs[1].dx8, -300);

    ASSERT_EQ(item.images.size(), 1u);
    EXPECT_EQ(item.images[0].byte, 3u);
    EXPECT_EQ(item.images[0].width, 40);
    EXPECT_EQ(item.images[0].height, 50);
    EXPECT_EQ(item.images[0].source, "images/a.png");
    EXPECT_EQ(item.images[0].alt, "A picture");

    ASSERT_EQ(item.boxes.size(), 1u);
    const BoxDecoration& box = item.boxes[0];
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.bottom, 2);
    EXPECT_EQ(box.x, 3);
    EXPECT_EQ(box.width, 4);
    // Border widths and colors are checked on all four sides, since each side was given a value
    // different from the others.
    for (int side = 0; side < 4; ++side) {
        EXPECT_EQ(box.border[side], 1.0f + side);
        EXPECT_EQ(box.borderColor[side], 0x010101u * (side + 1));
    }
    EXPECT_EQ(box.borderStyle[0], BorderStyle::Dashed);
    EXPECT_EQ(box.borderStyle[3], BorderStyle::Outset);
    EXPECT_EQ(box.background, 0xFEDCBAu);
    EXPECT_TRUE(box.hasBackground);

    EXPECT_TRUE(item.hasBackground);
    EXPECT_TRUE(item.bookFontFaces);
    EXPECT_EQ(item.background, 0x445566u);
    // What was read writes the same bytes again.
    EXPECT_EQ(SerializeLayout(item), bytes);
}

// Any record cut short leaves a file that is refused, never a layout read in part.
TEST(LayoutSerializerTest, EveryShorterFileIsRefused) {
    // Every prefix is fed to the reader, from empty up to one byte short of the full file. Each
    // one must be refused, whichever record it cuts through.
    const std::string bytes = SerializeLayout(EveryRecord());
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // Streaming size into the failure message names the exact length that was wrongly
        // accepted.
        EXPECT_FALSE(DeserializeLayout(std::string_view(bytes).substr(0, size))) << size;
    }
}

}  // namespace
