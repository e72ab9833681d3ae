// Numbers no sensible book holds but a hostile or broken one may: list numbers at the ends of
// int, lengths of 1e30px on inline boxes. Layout holds them to sane ranges (the sanitizer run
// stops at any overflow or out-of-range conversion on the way).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/css.h"
#include "engine/dom.h"
#include "engine/layout_builder.h"
#include "engine/line_breaker.h"
#include "engine/style.h"
#include "engine/text_context.h"
#include "tests/support/laid_out_item.h"

namespace {

// Lays out the body on a 480x800 item, then runs each block through the line breaker. The broken
// lines and carets are thrown away, because the point is that every value passes through the
// breaker. The DOM is handed out through `dom` before the layout is moved out.
engine::ItemLayout LayOut(const std::string& body, std::unique_ptr<engine::Dom>& dom) {
    tqtest::LaidOutItem item("<html><body>" + body + "</body></html>", "", 480, 800);
    for (const engine::Block& block : item.layout.blocks) {
        std::vector<engine::BrokenLine> lines;
        std::vector<std::vector<engine::CharBox>> carets;
        engine::BreakBlock(tqtest::SharedTextContext(), item.layout, block, lines, nullptr,
                           &carets);
    }
    dom = std::move(item.dom);
    return std::move(item.layout);
}

// The match is by substring, so an expected "8" is found in any block whose text contains an 8.
bool AnyBlockHolds(const engine::ItemLayout& layout, const std::string& text) {
    for (const engine::Block& block : layout.blocks) {
        if (block.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The expected numbers hold the start within bounds. A start of 2147483647, or one longer than any
// int, gives 1000000001 for the second item. A start of -2147483648 gives -999999999. The start "
// 7x" reads as 7, so its second item is 8.
TEST(ExtremeValuesTest, ListNumbersAtTheEndsOfIntCountOnWithoutOverflow) {
    const struct {
        const char* list;
        const char* expected;  // the second item's number
    } cases[] = {
        {"<ol start=\"2147483647\"><li>a</li><li>b</li></ol>", "1000000001"},
        {"<ol start=\"99999999999999999999999\"><li>a</li><li>b</li></ol>", "1000000001"},
        {"<ol start=\"-2147483648\"><li>a</li><li>b</li></ol>", "-999999999"},
        {"<ol><li value=\"2147483647\">a</li><li>b</li></ol>", "1000000001"},
        {"<ol start=\" 7x\"><li>a</li><li>b</li></ol>", "8"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<engine::Dom> dom;
        const engine::ItemLayout layout = LayOut(c.list, dom);
        EXPECT_TRUE(AnyBlockHolds(layout, c.expected)) << c.list;
    }
}

TEST(ExtremeValuesTest, HugeInlineLengthsAreHeldOnTheLine) {
    // As the line breaker gets them, whatever the style sheet reader lets through.
    static engine::TextContext context;
    // 3.4e38f is close to the largest finite float, and ±1e30f lies far beyond any screen.
    for (float pixels : {1e30f, -1e30f, 3.4e38f}) {
        engine::ItemLayout item;
        item.fonts.push_back({"serif", 16, false, 400});
        engine::Block block;
        block.text = "Before padded after";
        block.width = 300;
        engine::InlineRun run;
        // One run covers the whole text, and it carries the huge letter spacing.
        run.end = static_cast<std::uint32_t>(block.text.size());
        run.letterSpacing = pixels;
        block.runs.push_back(run);
        // An edge at byte 7, where "padded" begins, with both of its lengths set to the huge
        // value.
        block.edges.push_back({7, pixels, pixels});
        std::vector<engine::BrokenLine> lines;
        std::vector<std::vector<engine::CharBox>> carets;
        engine::BreakBlock(context, item, block, lines, nullptr, &carets);
        EXPECT_FALSE(lines.empty()) << pixels;
    }

    // 1e30 written out as a "1" followed by thirty zeros, so that the reader meets it without an
    // exponent.
    const std::string huge = "1" + std::string(30, '0') + "px";
    for (const std::string& length : {std::string("1e30px"), std::string("-1e30px"),
                                      std::string("3.4e38px"), huge, "-" + huge}) {
        const std::string l = length;
        // Each length goes on inline padding, margin, border, letter-spacing and a superscript's
        // font size, and on a block's padding, margin and text-indent.
        const std::string body = "<p>Before <span style=\"padding: " + l +
                                 "\">padded</span> <span style=\"margin: " + l +
                                 "\">spaced</span> <span style=\"border: " + l +
                                 " solid red\">framed</span> <span style=\"letter-spacing: " + l +
                                 "\">letters</span> <sup style=\"font-size: " + l +
                                 "\">up</sup> after.</p>"
                                 "<p style=\"padding: " +
                                 l + "; margin: " + l + "; text-indent: " + l +
                                 "\">A block with the same.</p>";
        std::unique_ptr<engine::Dom> dom;
        const engine::ItemLayout layout = LayOut(body, dom);
        // The only check is that layout still yields blocks. Any overflow along the way is left
        // for the sanitizer run to stop.
        EXPECT_FALSE(layout.blocks.empty()) << length;
    }
}

}  // namespace
