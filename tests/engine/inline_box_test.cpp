// Inline boxes on their lines: the room an inline element's padding, border and margin take,
// and text floated to the right edge, found by taps and ranges where it is drawn.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/css.h"
#include "engine/dom.h"
#include "engine/layout_builder.h"
#include "engine/line_breaker.h"
#include "engine/style.h"
#include "engine/text_context.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/laid_out_item.h"
#include "tools/render/simple_host.h"

namespace {

struct Laid : tqtest::LaidOutItem {
    explicit Laid(const std::string& body, float width = 300)
        : LaidOutItem("<html><body style=\"margin: 0\">" + body + "</body></html>", "", width,
                      600) {}
    // Where each character of block `index` stands, by line.
    std::vector<std::vector<engine::CharBox>> carets(std::size_t index = 0) const {
        std::vector<engine::BrokenLine> lines;
        std::vector<std::vector<engine::CharBox>> boxes;
        engine::BreakBlock(tqtest::SharedTextContext(), layout, layout.blocks.at(index), lines,
                           nullptr, &boxes);
        return boxes;
    }
};

const engine::CharBox* CharAt(const std::vector<std::vector<engine::CharBox>>& lines,
                              const engine::Block& block, char c) {
    for (const auto& line : lines) {
        for (const engine::CharBox& box : line) {
            if (block.text[box.byte] == c) {
                return &box;
            }
        }
    }
    return nullptr;
}

TEST(InlineBoxTest, PaddingBorderAndMarginTakeRoomOnTheLine) {
    const std::string frame = "border: 1px solid gray; padding: 0 6px; margin: 0 3px";
    Laid plain("<p>aa <span>bb</span> cc</p>");
    Laid framed("<p>aa <span style=\"" + frame + "\">bb</span> cc</p>");
    ASSERT_EQ(framed.layout.blocks.size(), 1u);
    const engine::Block& block = framed.layout.blocks[0];
    auto before = plain.carets();
    auto after = framed.carets();
    // The text after the box moves right by both sides: 2 x (3 + 1 + 6) pixels.
    EXPECT_NEAR(CharAt(after, block, 'c')->x0 - CharAt(before, block, 'c')->x0, 20, 0.5);
    // The frame stands between the spaces beside it, never over them.
    ASSERT_EQ(framed.layout.boxes.size(), 1u);
    const engine::BoxDecoration& box = framed.layout.boxes[0];
    const float left = block.x + after[0][2].x1;   // the space after "aa"
    const float right = block.x + after[0][5].x0;  // the space after "bb"
    EXPECT_NEAR(box.x, left + 3, 0.5);             // its margin outside the border
    EXPECT_NEAR(box.x + box.width, right - 3, 0.5);
    // The first "b" holds the left side: it starts where it did and is 10 pixels wider.
    const engine::CharBox* plainB = CharAt(before, block, 'b');
    const engine::CharBox* framedB = CharAt(after, block, 'b');
    EXPECT_NEAR(framedB->x0, plainB->x0, 0.5);
    EXPECT_NEAR((framedB->x1 - framedB->x0) - (plainB->x1 - plainB->x0), 10, 0.5);

    // The line breaker counts the room: text that just fits plainly wraps when framed.
    const float width = CharAt(before, block, 'c')->x0 +
                        2 * (CharAt(before, block, 'c')->x1 - CharAt(before, block, 'c')->x0);
    Laid fits("<p>aa <span>bb</span> cc</p>", width + 2);
    Laid wraps("<p>aa <span style=\"" + frame + "\">bb</span> cc</p>", width + 2);
    EXPECT_EQ(fits.layout.blocks[0].lineCount, 1u);
    EXPECT_EQ(wraps.layout.blocks[0].lineCount, 2u);
}

const char kUrl[] = "file:///books/inline.epub";

TEST(InlineBoxTest, TapsAndRangesFindRightFloatedTextWhereItIsDrawn) {
    tqrender::SimpleHost host;
    host.setUserStyleSheet("@page { margin: 0 }");  // taps counted from the screen's edge
    host.addResource(kUrl, "application/epub+zip",
                     enginetest::BuildBook({{"OEBPS/c1.xhtml",
                                             "<p style=\"margin: 0\">And went on<span "
                                             "style=\"float: right\">20</span></p>"}}));
    ASSERT_TRUE(host.open(kUrl));
    EngineRenderer* renderer = host.renderer();
    renderer->setFontSize(16);
    renderer->setViewport(300, 400, true);
    // Find the line and the number's box by taps along the line's middle.
    EngineLocation* hit = nullptr;
    double y = -1;
    for (int probe = 0; probe < 100 && y < 0; ++probe) {
        if (renderer->hitTest(5, probe, 6, &hit) == dpdoc::HK_TEXT) {
            y = probe + 4;
        }
        if (hit) {
            hit->release();
            hit = nullptr;
        }
    }
    ASSERT_GE(y, 0);
    std::string rightmost;
    double rightmostX = 0;
    for (double x = 0; x < 300; x += 1) {
        if (renderer->hitTest(x, y, 6, &hit) == dpdoc::HK_TEXT && hit) {
            rightmost = hit->getBookmark().str();
            rightmostX = x;
        }
        if (hit) {
            hit->release();
            hit = nullptr;
        }
    }
    // The last character found, at the right edge, is the number's "0" (the span's text).
    EXPECT_GT(rightmostX, 285);
    EXPECT_EQ(rightmost, "OEBPS/c1.xhtml#point(/1/2/1/2/1:1)");
    // Where the number would stand unfloated, after the text, there is nothing.
    EXPECT_EQ(renderer->hitTest(150, y, 6, &hit), dpdoc::HK_NONE);
    EXPECT_EQ(hit, nullptr);
    // A range over the number is drawn at the right edge.
    EngineDocument* document = host.document();
    EngineLocation* begin =
        document->getLocationFromBookmark(EngineString("OEBPS/c1.xhtml#point(/1/2/1/2/1:0)"));
    EngineLocation* end =
        document->getLocationFromBookmark(EngineString("OEBPS/c1.xhtml#point(/1/2/1/2/1:2)"));
    ASSERT_TRUE(begin && end);
    EngineRange* range = renderer->createRange(begin, end);
    ASSERT_EQ(range->getBoxCount(), 1);
    double x0, y0, x1, y1;
    ASSERT_TRUE(range->getBox(0, &x0, &y0, &x1, &y1, nullptr));
    EXPECT_GT(x0, 270);
    range->release();
    begin->release();
    end->release();
}

}  // namespace
