// Tables and inline boxes: columns measured from their cells' words, cells spanning rows, the
// room an inline element's padding and border take on its line.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/block_width_memo.h"
#include "engine/css.h"
#include "engine/dom.h"
#include "engine/layout_builder.h"
#include "engine/style.h"
#include "engine/table_layout.h"
#include "engine/text_context.h"
#include "tests/support/laid_out_item.h"

namespace {

using engine::CellPlace;
using engine::WidthNeed;

struct Laid : tqtest::LaidOutItem {
    explicit Laid(const std::string& body, float width = 300, float height = 600)
        : LaidOutItem("<html><body style=\"margin: 0\">" + body + "</body></html>", "", width,
                      height) {}
    // The first block whose text starts with `text`.
    const engine::Block* block(const std::string& text) const {
        for (const engine::Block& b : layout.blocks) {
            if (b.text.rfind(text, 0) == 0) {
                return &b;
            }
        }
        return nullptr;
    }
};

// Every line of a block starts at its beginning or after a space: no word was cut.
bool NoWordCut(const engine::ItemLayout& layout, const engine::Block& block) {
    for (std::uint32_t l = block.firstLine; l < block.firstLine + block.lineCount; ++l) {
        const std::uint32_t start = layout.lines[l].startByte;
        const bool afterSoftHyphen = start >= 2 && block.text.compare(start - 2, 2, "\u00AD") == 0;
        if (start > 0 && block.text[start - 1] != ' ' && !afterSoftHyphen) {
            return false;
        }
    }
    return true;
}

// The box painted around the block's cell.
const engine::BoxDecoration* BoxOf(const engine::ItemLayout& layout, const engine::Block& block) {
    const engine::Line& line = layout.lines[block.firstLine];
    for (const engine::BoxDecoration& box : layout.boxes) {
        if (box.x <= block.x && box.x + box.width >= block.x + block.width - 0.01f &&
            box.top <= line.top && box.bottom >= line.top + line.height) {
            return &box;
        }
    }
    return nullptr;
}

TEST(TableLayoutTest, ColumnsShareTheWidthAsAutomaticTableLayoutDoes) {
    auto need = [](float min, float max, float fixed = -1, float percent = -1) {
        return WidthNeed{min, max, fixed, percent, 0};
    };
    auto padded = [](float min, float max, float padding) {
        return WidthNeed{min, max, -1, -1, padding};
    };
    struct Case {
        const char* what;
        std::vector<WidthNeed> columns;
        float available, width, narrowest;
        std::vector<float> expected;  // empty: the cells stack
        float paddingKept = 1;
    } cases[] = {
        {"room for every max-content width: the table shrinks to them",
         {need(10, 40), need(20, 60)},
         300,
         -1,
         0,
         {40, 60}},
        {"a table with a width gives the rest to its columns as they are wide",
         {need(10, 40), need(20, 60)},
         300,
         200,
         0,
         {80, 120}},
        {"between min- and max-content, each grows by its share of what it lacks",
         {need(10, 40), need(20, 120)},
         100,
         -1,
         0,
         {10 + 30 * 70 / 130.0f, 20 + 100 * 70 / 130.0f}},
        {"a percentage and a fixed width come first",
         {need(10, 200, -1, 50), need(10, 200, 60), need(10, 200)},
         300,
         300,
         0,
         {150, 60, 90}},
        {"min-content too wide: only the widest columns narrow, to a common cap",
         {need(50, 60), need(200, 300), need(100, 120)},
         300,
         -1,
         48,
         {50, 150, 100},
         0},
        {"a cap below the narrowest a column may be stacks the cells",
         {need(50, 60), need(200, 300), need(100, 120)},
         300,
         -1,
         160,
         {}},
        {"padding gives way before words break, as little as the words need",
         {padded(50, 60, 20), padded(100, 120, 20)},
         130,
         -1,
         48,
         {40, 90},
         0.5f},
        {"then the widest columns narrow",
         {padded(50, 60, 10), padded(200, 300, 10), padded(100, 120, 10)},
         300,
         -1,
         48,
         {40, 170, 90},
         0},
    };
    for (const Case& c : cases) {
        float kept = -1;
        std::vector<float> widths =
            engine::DistributeColumns(c.columns, c.available, c.width, c.narrowest, &kept);
        ASSERT_EQ(widths.size(), c.expected.size()) << c.what;
        if (!widths.empty()) {
            EXPECT_NEAR(kept, c.paddingKept, 0.01) << c.what;
        }
        for (std::size_t i = 0; i < widths.size(); ++i) {
            EXPECT_NEAR(widths[i], c.expected[i], 0.01) << c.what << ", column " << i;
        }
    }
    // A cell spanning two columns gives them what they lack, as their max-content widths
    // share it.
    auto needs = engine::ColumnNeeds(2, {{CellPlace{0, 2, 1}, need(120, 300)},
                                         {CellPlace{0, 1, 1}, need(20, 100)},
                                         {CellPlace{1, 1, 1}, need(40, 100)}});
    ASSERT_EQ(needs.size(), 2u);
    EXPECT_NEAR(needs[0].min, 50, 0.01);
    EXPECT_NEAR(needs[1].min, 70, 0.01);
    EXPECT_NEAR(needs[0].max + needs[1].max, 300, 0.01);
}

TEST(TableLayoutTest, MinAndMaxContentOfABlock) {
    auto measure = [](const std::string& paragraph) {
        Laid laid(paragraph, 600);
        return engine::MeasureBlock(tqtest::SharedTextContext(), laid.layout,
                                    laid.layout.blocks.at(0));
    };
    const auto both = measure("<p>Incomprehensibilities everywhere</p>");
    const auto longWord = measure("<p>Incomprehensibilities</p>");
    const auto shortWord = measure("<p>everywhere</p>");
    EXPECT_NEAR(both.min, longWord.max, 0.5);
    EXPECT_GT(both.max, longWord.max + shortWord.max);
    EXPECT_NEAR(longWord.min, longWord.max, 0.01);
    // Nothing breaks in white-space: nowrap.
    const auto nowrap =
        measure("<p style=\"white-space: nowrap\">Incomprehensibilities everywhere</p>");
    EXPECT_NEAR(nowrap.min, nowrap.max, 0.01);
    // A soft hyphen breaks the word, with room for the hyphen it then shows.
    const auto soft = measure("<p>Incomprehen\u00ADsibilities</p>");
    const auto hyphenated = measure("<p>Incomprehen-</p>");
    EXPECT_GE(soft.min, hyphenated.max);
    EXPECT_LT(soft.min, longWord.max);
}

TEST(TableLayoutTest, ABlockMeasuredAgainTakesItsWidthsFromTheMemo) {
    Laid laid("<p>Incomprehensibilities everywhere</p><p><b>Bold</b></p>", 600);
    const engine::Block& base = laid.layout.blocks.at(0);
    const engine::Block* bold = laid.block("Bold");
    ASSERT_TRUE(bold);
    engine::TextContext& context = tqtest::SharedTextContext();
    engine::BlockWidthMemo memo;
    auto same = [](engine::IntrinsicWidths a, engine::IntrinsicWidths b) {
        return a.min == b.min && a.max == b.max;
    };
    const engine::IntrinsicWidths plain = memo.measure(context, laid.layout, base);
    EXPECT_TRUE(same(plain, engine::MeasureBlock(context, laid.layout, base)));
    // Elsewhere and in another width, the same block measures the same.
    engine::Block moved = base;
    moved.x += 37;
    moved.width /= 3;
    moved.align = engine::TextAlign::Center;
    EXPECT_TRUE(same(memo.measure(context, laid.layout, moved), plain));
    EXPECT_EQ(memo.measured(), 1u);
    // A block of the same text that measures otherwise is measured, each change on its own.
    struct Change {
        const char* what;
        std::function<void(engine::Block&)> make;
    };
    const Change changes[] = {
        {"indent", [](engine::Block& b) { b.textIndent = 30; }},
        {"no wrapping", [](engine::Block& b) { b.whiteSpace = engine::WhiteSpace::NoWrap; }},
        {"letter spacing", [](engine::Block& b) { b.runs.at(0).letterSpacing = 2; }},
        {"font of a run", [&](engine::Block& b) { b.runs.at(0).font = bold->runs.at(0).font; }},
        {"an inline box's side",
         [](engine::Block& b) {
             b.edges.push_back({0, 40, 0});
         }},
        {"its first line's own text",
         [&](engine::Block& b) {
             b.firstLineText = b.text;
             b.firstLineRuns = b.runs;
             b.firstLineRuns.at(0).font = bold->runs.at(0).font;
         }},
    };
    std::size_t measured = memo.measured();
    for (const Change& change : changes) {
        engine::Block changed = base;
        change.make(changed);
        const engine::IntrinsicWidths widths = memo.measure(context, laid.layout, changed);
        EXPECT_TRUE(same(widths, engine::MeasureBlock(context, laid.layout, changed)))
            << change.what;
        EXPECT_FALSE(same(widths, plain)) << change.what;
        EXPECT_EQ(memo.measured(), ++measured) << change.what;
        EXPECT_TRUE(same(memo.measure(context, laid.layout, changed), widths)) << change.what;
        EXPECT_EQ(memo.measured(), measured) << change.what;
    }
    EXPECT_LE(memo.keptBytes(), engine::BlockWidthMemo::kDefaultBudget);
    // Past its budget it keeps nothing more: the block is measured each time.
    engine::BlockWidthMemo full(1);
    for (int time = 0; time < 2; ++time) {
        EXPECT_TRUE(same(full.measure(context, laid.layout, base), plain));
    }
    EXPECT_EQ(full.measured(), 2u);
    EXPECT_EQ(full.keptBytes(), 0u);
}

TEST(TableLayoutTest, ColumnsFollowTheirMeasuredWords) {
    // A header of five long words, as wide as the page can hold without cutting one.
    const std::string header =
        "<table><tr><th>Item</th><th>Paperwhite</th><th>Readium</th><th>Previewer</th>"
        "<th>Editions</th></tr><tr><td>a b</td><td>c</td><td>d</td><td>e</td><td>f</td></tr>"
        "</table>";
    Laid fits(header, 480);
    for (const char* word : {"Item", "Paperwhite", "Readium", "Previewer", "Editions"}) {
        const engine::Block* cell = fits.block(word);
        ASSERT_TRUE(cell) << word;
        EXPECT_EQ(cell->lineCount, 1u) << word;
    }
    // The column of a long word is wider than one of short words, and the short words'
    // column is no wider than they are.
    const engine::Block* longWord = fits.block("Paperwhite");
    const engine::Block* shortWords = fits.block("a b");
    EXPECT_GT(longWord->width, shortWords->width * 2);
    // Too narrow for every word: only the longest is cut, the others stay whole.
    Laid tight(
        "<table><tr><th>Item</th><th>Incomprehensibilities</th><th>Readium</th><th>Editions</th>"
        "</tr></table>",
        360);
    for (const char* word : {"Item", "Readium", "Editions"}) {
        ASSERT_TRUE(tight.block(word)) << word;
        EXPECT_EQ(tight.block(word)->lineCount, 1u) << word;
    }
    EXPECT_GT(tight.block("Incomprehensibilities")->lineCount, 1u);
    // Wide side padding gives way so that the words fit whole, and only as much as needed.
    const std::string padded =
        "<table><tr><td style=\"padding: 0 1em\">Item</td><td style=\"padding: 0 1em\">"
        "Paperwhite</td><td style=\"padding: 0 1em\">Readium</td></tr></table>";
    Laid roomy(padded, 600);
    auto inset = [](const Laid& laid) {  // Item's right padding, the gap, Paperwhite's left
        return laid.block("Paperwhite")->x - laid.block("Item")->x - laid.block("Item")->width;
    };
    const engine::Block* readium = roomy.block("Readium");
    ASSERT_TRUE(readium);
    Laid narrow(padded, readium->x + readium->width - 20);
    for (const char* word : {"Item", "Paperwhite", "Readium"}) {
        ASSERT_TRUE(narrow.block(word)) << word;
        EXPECT_EQ(narrow.block(word)->lineCount, 1u) << word;
    }
    EXPECT_LT(inset(narrow), inset(roomy) - 3);
    EXPECT_GT(inset(narrow), 8 + 2);  // some padding stays beside the half-em gap
    // Words wrap between themselves before any is cut: a column of short words next to one
    // long word.
    Laid wrapping(
        "<table><tr><td>one two three four five six seven</td><td>Incomprehensibilities</td>"
        "</tr></table>",
        240);
    EXPECT_EQ(wrapping.block("Incomprehensibilities")->lineCount, 1u);
    EXPECT_TRUE(NoWordCut(wrapping.layout, *wrapping.block("one")));
    // A soft hyphen is where a long word may break, its hyphen counted in the column's width.
    Laid hyphenated(
        "<table><tr><td>one two three four five six seven eight nine</td>"
        "<td>Incomprehen\u00ADsibilities</td></tr></table>",
        200);
    const engine::Block* soft = hyphenated.block("Incomprehen");
    ASSERT_TRUE(soft);
    EXPECT_EQ(soft->lineCount, 2u);
    EXPECT_TRUE(NoWordCut(hyphenated.layout, *soft));
    EXPECT_TRUE(NoWordCut(hyphenated.layout, *hyphenated.block("one")));
}

TEST(TableLayoutTest, WidthsTheBookGivesAreHonoured) {
    // Bordered cells meet: a column's width is the distance between its cell and the next.
    const std::string border = "border: 1px solid black";
    Laid percent(
        "<table style=\"width: 100%; border-collapse: collapse\"><tr><td style=\"width: 25%; " +
            border + "\">a</td><td style=\"" + border + "\">b</td></tr></table>",
        400);
    const engine::Block* a = percent.block("a");
    const engine::Block* b = percent.block("b");
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(b->x - a->x, 100, 0.5);  // a quarter of the table's 400px
    // The width attributes: a cell's width is its content's, its padding and border besides.
    Laid attributes(
        "<table width=\"300\" style=\"border-collapse: collapse\"><tr><td width=\"200\" style=\"" +
            border + "\">a</td><td style=\"" + border + "\">b</td></tr></table>",
        400);
    a = attributes.block("a");
    b = attributes.block("b");
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(b->x - a->x, 200 + 2 * 3.2 + 2, 0.5);
    EXPECT_LT(b->x + b->width, 310);
    // Widths given to columns: a col in a colgroup, and a col's width attribute.
    for (const std::string& columns :
         {std::string("<colgroup><col style=\"width: 25%\"/><col/></colgroup>"),
          std::string("<col width=\"100\"/>")}) {
        Laid cols("<table style=\"width: 100%; border-collapse: collapse\">" + columns +
                      "<tr><td style=\"" + border + "\">a</td><td style=\"" + border +
                      "\">b</td></tr></table>",
                  400);
        a = cols.block("a");
        b = cols.block("b");
        ASSERT_TRUE(a && b) << columns;
        EXPECT_NEAR(b->x - a->x, 100, 0.5) << columns;
    }
    // More columns than can hold their words: stacked, each cell a block across the page.
    std::string row;
    for (int i = 0; i < 8; ++i) {
        row += "<td>Unbreakable" + std::to_string(i) + "</td>";
    }
    Laid stacked("<table><tr>" + row + "</tr></table>", 300);
    const engine::Block* first = stacked.block("Unbreakable0");
    const engine::Block* second = stacked.block("Unbreakable1");
    ASSERT_TRUE(first && second);
    EXPECT_GT(first->width, 250);
    EXPECT_GT(stacked.layout.lines[second->firstLine].top,
              stacked.layout.lines[first->firstLine].top);
}

TEST(TableLayoutTest, CellsSpanningRowsReachTheBottomOfTheirLastRow) {
    const std::string cell = "style=\"border: 1px solid black; padding: 2px\"";
    auto table = [&](const std::string& spanning, const std::string& below) {
        return "<table style=\"width: 100%; border-collapse: collapse\"><tr><td rowspan=\"2\" " +
               cell + ">" + spanning + "</td><td " + cell + ">top</td></tr><tr><td " + cell + ">" +
               below + "</td></tr><tr><td " + cell + ">after</td><td " + cell +
               ">row</td></tr></table>";
    };
    // The rows are taller than the spanning cell's text: its box is their sum.
    Laid tall(table("span", "one two three four five six seven eight nine ten eleven twelve"), 200);
    const engine::Block* span = tall.block("span");
    const engine::Block* top = tall.block("top");
    const engine::Block* below = tall.block("one");
    ASSERT_TRUE(span && top && below);
    ASSERT_GT(below->lineCount, 2u);
    const engine::BoxDecoration* spanBox = BoxOf(tall.layout, *span);
    const engine::BoxDecoration* topBox = BoxOf(tall.layout, *top);
    const engine::BoxDecoration* belowBox = BoxOf(tall.layout, *below);
    ASSERT_TRUE(spanBox && topBox && belowBox);
    EXPECT_FLOAT_EQ(spanBox->top, topBox->top);
    EXPECT_FLOAT_EQ(spanBox->bottom, belowBox->bottom);
    EXPECT_NEAR(spanBox->bottom - spanBox->top,
                (topBox->bottom - topBox->top) + (belowBox->bottom - belowBox->top), 0.01);
    // Its text stays at the top, beside the first row's.
    EXPECT_FLOAT_EQ(tall.layout.lines[span->firstLine].top, tall.layout.lines[top->firstLine].top);
    // The next row starts below both.
    const engine::Block* after = tall.block("after");
    EXPECT_GE(tall.layout.lines[after->firstLine].top, spanBox->bottom);

    // A spanning cell taller than its rows makes the last of them taller, not the first.
    Laid deep(table("one two three four five six seven eight nine ten eleven twelve", "low"), 200);
    span = deep.block("one");
    top = deep.block("top");
    below = deep.block("low");
    ASSERT_TRUE(span && top && below);
    spanBox = BoxOf(deep.layout, *span);
    topBox = BoxOf(deep.layout, *top);
    belowBox = BoxOf(deep.layout, *below);
    ASSERT_TRUE(spanBox && topBox && belowBox);
    const engine::Line& lastLine = deep.layout.lines[span->firstLine + span->lineCount - 1];
    EXPECT_GE(spanBox->bottom, lastLine.top + lastLine.height);
    EXPECT_FLOAT_EQ(spanBox->bottom, belowBox->bottom);
    EXPECT_FLOAT_EQ(topBox->bottom, belowBox->top);
    EXPECT_LT(topBox->bottom - topBox->top, (spanBox->bottom - spanBox->top) / 2);
    // The rows it spans go to one screen together.
    Laid paged("<p>" + std::string(40, 'x') + "</p>" +
                   table("one two three four five six seven eight nine ten eleven", "low"),
               150);
    span = paged.block("one");
    below = paged.block("low");
    ASSERT_TRUE(span && below);
    auto screenOf = [&](std::uint32_t line) {
        for (std::size_t s = 0; s < paged.layout.screens.size(); ++s) {
            if (line < paged.layout.screens[s].endLine) {
                return s;
            }
        }
        return paged.layout.screens.size();
    };
    EXPECT_EQ(screenOf(span->firstLine), screenOf(below->firstLine));
}

TEST(TableLayoutTest, ATableBorderAttributeFramesTheTableAndEachCell) {
    Laid framed("<table border=\"1\"><tr><td>a</td><td>b</td></tr></table>");
    ASSERT_EQ(framed.layout.boxes.size(), 3u);  // the table, then its two cells
    const auto& boxes = framed.layout.boxes;
    for (int side = 0; side < 4; ++side) {
        EXPECT_EQ(boxes[0].borderStyle[side], engine::BorderStyle::Outset) << side;
        for (std::size_t cell : {1u, 2u}) {
            EXPECT_EQ(boxes[cell].borderStyle[side], engine::BorderStyle::Inset) << cell << side;
            EXPECT_GT(boxes[cell].border[side], 0) << cell << side;
        }
    }
    // Each cell's frame holds its text.
    EXPECT_LE(boxes[1].x, framed.block("a")->x);
    EXPECT_LE(boxes[1].x + boxes[1].width, boxes[2].x);
    EXPECT_LE(boxes[2].x, framed.block("b")->x);
    Laid plain("<table border=\"0\"><tr><td>a</td><td>b</td></tr></table>");
    EXPECT_TRUE(plain.layout.boxes.empty());
}

TEST(TableLayoutTest, BorderedCellsThatMeetShowOneLine) {
    const std::string cell = "style=\"border: 1px solid black\"";
    Laid grid("<table style=\"border-collapse: collapse\"><tr><td " + cell + ">a</td><td " + cell +
              ">b</td></tr><tr><td " + cell + ">c</td><td " + cell +
              ">d</td></tr><tr><td>e</td><td " + cell + " rowspan=\"2\">f</td></tr><tr><td " +
              cell + ">g</td></tr></table>");
    auto borders = [&](const char* text) {
        const engine::BoxDecoration* box = BoxOf(grid.layout, *grid.block(text));
        if (!box) {
            return std::string("no box");
        }
        std::string out;
        for (float width : box->border) {
            out += width > 0 ? "1" : "0";
        }
        return out;  // top, right, bottom, left
    };
    EXPECT_EQ(borders("a"), "1111");
    EXPECT_EQ(borders("b"), "1110");  // a draws the line between them
    EXPECT_EQ(borders("c"), "0111");  // a draws the line above
    EXPECT_EQ(borders("d"), "0110");
    EXPECT_EQ(borders("f"), "0111");  // e has no border to share
    EXPECT_EQ(borders("g"), "1011");  // nothing above it, f's line beside it
}

TEST(TableLayoutTest, CellsSitInTallerRowsAsVerticalAlignAsks) {
    Laid row(
        "<table style=\"width: 100%; border-spacing: 8px\"><tr><td>one two three four five six "
        "seven eight nine ten "
        "eleven twelve thirteen</td><td>up</td><td style=\"vertical-align: middle\">mid</td>"
        "<td style=\"vertical-align: bottom\">low</td></tr></table>",
        300);
    const engine::Block* tall = row.block("one");
    ASSERT_TRUE(tall && row.block("up") && row.block("mid") && row.block("low"));
    ASSERT_GT(tall->lineCount, 3u);
    auto top = [&](const char* text) { return row.layout.lines[row.block(text)->firstLine].top; };
    const engine::Line& last = row.layout.lines[tall->firstLine + tall->lineCount - 1];
    const engine::Line& low = row.layout.lines[row.block("low")->firstLine];
    EXPECT_FLOAT_EQ(top("up"), top("one"));  // top, as cells start unless asked otherwise
    EXPECT_NEAR(low.top + low.height, last.top + last.height, 0.5);
    EXPECT_NEAR(top("mid") - top("one"), (low.top - top("one")) / 2, 0.5);
}

TEST(TableLayoutTest, ACaptionStandsAboveTheRowsAtTheTablesWidth) {
    Laid table(
        "<table><caption>Cap</caption><tr><td>aa</td><td>bb</td></tr>"
        "<tr><td>cc</td><td>dd</td></tr></table>");
    const engine::Block* caption = table.block("Cap");
    const engine::Block* last = table.block("bb");
    ASSERT_TRUE(caption && table.block("aa") && last);
    EXPECT_LT(table.layout.lines[caption->firstLine].top,
              table.layout.lines[table.block("aa")->firstLine].top);
    // The columns take far less than the 300 px available; the caption spans them only.
    const float tableRight = last->x + last->width;
    EXPECT_LT(tableRight, 150);
    EXPECT_NEAR(caption->x, table.block("aa")->x - 3.2f, 0.5);  // the cell's padding
    EXPECT_NEAR(caption->x + caption->width, tableRight + 3.2f, 0.5);

    // Never narrower than its longest word.
    Laid narrow(
        "<table><caption>Incomprehensibilities</caption><tr><td>a</td><td>b</td></tr>"
        "</table>");
    const engine::Block* word = narrow.block("Incomprehensibilities");
    ASSERT_TRUE(word);
    EXPECT_EQ(word->lineCount, 1u);
    EXPECT_TRUE(NoWordCut(narrow.layout, *word));
}

TEST(TableLayoutTest, ACaptionAtTheBottomGoesBelowTheRowsWhenTheTableFitsAScreen) {
    const std::string table =
        "<table style=\"caption-side: bottom\"><caption>Cap</caption><tr><td>aa</td><td>bb</td>"
        "</tr><tr><td>cc</td><td>dd</td></tr></table><p>after</p>";
    Laid fits(table);
    auto top = [](const Laid& laid, const char* text) {
        return laid.layout.lines[laid.block(text)->firstLine].top;
    };
    ASSERT_TRUE(fits.block("Cap") && fits.block("aa") && fits.block("dd") && fits.block("after"));
    EXPECT_NEAR(top(fits, "aa"), 1.6f, 0.5);  // the rows start where the table does
    EXPECT_GT(top(fits, "Cap"), top(fits, "dd"));
    EXPECT_LT(top(fits, "Cap"), top(fits, "after"));
    // Still first in the flow (positions keep the document's order), and on one screen.
    EXPECT_LT(fits.block("Cap")->firstLine, fits.block("aa")->firstLine);

    // A table taller than most of a screen keeps its caption above.
    Laid tall(table, 300, 60);
    ASSERT_TRUE(tall.block("Cap") && tall.block("aa"));
    EXPECT_LT(top(tall, "Cap"), top(tall, "aa"));
}

TEST(TableLayoutTest, CellAndRowHeightsAreMinimums) {
    auto rowHeight = [](const std::string& row) {
        Laid table("<table style=\"border-collapse: collapse\">" + row +
                   "<tr><td>next</td><td>row</td></tr></table>");
        const engine::Block* first = table.block("a");
        const engine::Block* next = table.block("next");
        EXPECT_TRUE(first && next);
        return first && next ? table.layout.lines[next->firstLine].top -
                                   table.layout.lines[first->firstLine].top
                             : 0.0f;
    };
    const float natural = rowHeight("<tr><td>a</td><td>b</td></tr>");
    EXPECT_LT(natural, 40);
    // 80 px of content and the cell's 2+2 px of padding.
    EXPECT_NEAR(rowHeight("<tr><td style=\"height: 80px; padding: 2px\">a</td><td>b</td></tr>"), 84,
                0.5);
    EXPECT_NEAR(rowHeight("<tr style=\"height: 60px\"><td>a</td><td>b</td></tr>"), 60, 0.5);
    // A cell spanning two rows makes the second as tall as its height asks.
    Laid spanning(
        "<table style=\"border-collapse: collapse\"><tr><td rowspan=\"2\" style=\"height: "
        "100px; padding: 0; background: #eee\">a</td><td>b</td></tr><tr><td>c</td></tr>"
        "<tr><td>next</td><td>row</td></tr></table>");
    ASSERT_TRUE(spanning.block("a") && spanning.block("next"));
    EXPECT_NEAR(spanning.layout.lines[spanning.block("next")->firstLine].top -
                    spanning.layout.lines[spanning.block("a")->firstLine].top,
                100 + 1.6, 0.5);  // "next" below its own 0.1em of padding
    // Less than the content needs changes nothing.
    EXPECT_NEAR(rowHeight("<tr><td style=\"height: 2px\">a</td><td>b</td></tr>"), natural, 0.01);
}

TEST(TableLayoutTest, SeparatedRowsStandTheirVerticalSpacingApart) {
    auto gaps = [](const char* table) {
        const std::string cell = "<td style=\"background: #eeeeee\">";
        Laid laid(std::string("<table style=\"") + table + "\"><tr>" + cell + "a</td>" + cell +
                  "b</td></tr><tr>" + cell + "c</td>" + cell + "d</td></tr></table>");
        const engine::BoxDecoration* a = BoxOf(laid.layout, *laid.block("a"));
        const engine::BoxDecoration* b = BoxOf(laid.layout, *laid.block("b"));
        const engine::BoxDecoration* c = BoxOf(laid.layout, *laid.block("c"));
        EXPECT_TRUE(a && b && c);
        return a && b && c ? std::make_pair(b->x - (a->x + a->width), c->top - a->bottom)
                           : std::make_pair(-1.0f, -1.0f);
    };
    EXPECT_EQ(gaps("border-spacing: 4px 10px"), std::make_pair(4.0f, 10.0f));
    EXPECT_EQ(gaps("border-spacing: 6px"), std::make_pair(6.0f, 6.0f));
    EXPECT_EQ(gaps(""), std::make_pair(2.0f, 2.0f));  // as browsers' default
    EXPECT_EQ(gaps("border-collapse: collapse; border-spacing: 6px"), std::make_pair(0.0f, 0.0f));
}

}  // namespace
