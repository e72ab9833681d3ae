// Breaking blocks into lines: widths, opportunities, forced breaks, alignment.

#include <gtest/gtest.h>

#include <string>

#include "engine/line_breaker.h"
#include "engine/text_context.h"

namespace {

using engine::BrokenLine;
using engine::CharBox;

struct Broken {
    std::vector<BrokenLine> lines;
    std::vector<std::vector<CharBox>> carets;
};

Broken Break(const std::string& text, float width, engine::TextAlign align,
             engine::WhiteSpace space = engine::WhiteSpace::Normal) {
    static engine::TextContext context;
    engine::ItemLayout item;
    item.fonts.push_back({"serif", 16, false, 400});
    engine::Block block;
    block.text = text;
    block.width = width;
    block.align = align;
    block.whiteSpace = space;
    engine::InlineRun run;
    run.end = static_cast<std::uint32_t>(text.size());
    block.runs.push_back(run);
    Broken broken;
    engine::BreakBlock(context, item, block, broken.lines, nullptr, &broken.carets);
    return broken;
}

float RightEdge(const std::vector<CharBox>& boxes, const std::string& text) {
    float right = 0;
    for (const CharBox& box : boxes) {
        if (text[box.byte] != ' ') {
            right = std::max(right, box.x1);
        }
    }
    return right;
}

TEST(LineBreakerTest, LinesFitAndBreakBetweenWords) {
    std::string text;
    for (int i = 0; i < 60; ++i) {
        text += "word" + std::to_string(i) + " ";
    }
    Broken broken = Break(text, 200, engine::TextAlign::Start);
    ASSERT_GT(broken.lines.size(), 5u);
    std::uint32_t expected = 0;
    for (std::size_t i = 0; i < broken.lines.size(); ++i) {
        const BrokenLine& line = broken.lines[i];
        EXPECT_EQ(line.startByte, expected);  // every byte on exactly one line
        expected = line.endByte;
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
    text.pop_back();
    Broken broken = Break(text, 220, engine::TextAlign::Justify);
    ASSERT_GT(broken.lines.size(), 2u);
    for (std::size_t i = 0; i + 1 < broken.lines.size(); ++i) {
        EXPECT_NEAR(RightEdge(broken.carets[i], text), 220, 1.0) << i;
    }
    EXPECT_LT(RightEdge(broken.carets.back(), text), 219);
}

TEST(LineBreakerTest, CentredAndRightAlignedLinesMoveRight) {
    Broken centred = Break("short", 300, engine::TextAlign::Center);
    Broken right = Break("short", 300, engine::TextAlign::Right);
    ASSERT_EQ(centred.lines.size(), 1u);
    float width = RightEdge(centred.carets[0], "short") - centred.lines[0].x;
    EXPECT_NEAR(centred.lines[0].x, (300 - width) / 2, 1.0);
    EXPECT_NEAR(RightEdge(right.carets[0], "short"), 300, 1.0);
}

TEST(LineBreakerTest, ForcedBreaksAndOverlongWords) {
    Broken forced = Break("one\u2028two", 500, engine::TextAlign::Start);
    ASSERT_EQ(forced.lines.size(), 2u);
    EXPECT_EQ(forced.lines[1].startByte, 6u);  // after the 3-byte separator

    std::string word(200, 'x');
    Broken cut = Break(word, 100, engine::TextAlign::Start);
    EXPECT_GT(cut.lines.size(), 5u);

    Broken pre = Break("a b c d e f g h i j k l m n o p", 20, engine::TextAlign::Start,
                       engine::WhiteSpace::Pre);
    EXPECT_EQ(pre.lines.size(), 1u);  // preformatted text does not wrap
}

TEST(LineBreakerTest, BreakOpportunitiesOfPlainAndOtherText) {
    auto starts = [](const Broken& broken, const std::string& text) {
        std::vector<std::string> out;
        for (const BrokenLine& line : broken.lines) {
            out.push_back(text.substr(line.startByte, 2));
        }
        return out;
    };
    // Hyphens and em dashes offer breaks after them; no-break spaces glue.
    std::string hyphen = "aaaaaaaaaa-bbbbbbbbbb";
    EXPECT_EQ(starts(Break(hyphen, 110, engine::TextAlign::Start), hyphen),
              (std::vector<std::string>{"aa", "bb"}));
    std::string dash = "aaaaaaaaaa\u2014bbbbbbbbbb";
    EXPECT_EQ(starts(Break(dash, 110, engine::TextAlign::Start), dash).size(), 2u);
    std::string glued = "aa\u00A0bb cc\u00A0dd";
    EXPECT_EQ(starts(Break(glued, 50, engine::TextAlign::Start), glued),
              (std::vector<std::string>{"aa", "cc"}));
    // Japanese breaks between characters through the full analysis.
    std::string japanese;
    for (int i = 0; i < 20; ++i) {
        japanese += "\u65E5\u672C";
    }
    EXPECT_GT(Break(japanese, 100, engine::TextAlign::Start).lines.size(), 3u);
}

}  // namespace
