// Inline boxes on their lines: the room an inline element's padding, border and margin take,
// and text floated to the right edge, found by taps and ranges where it is drawn.

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(InlineBoxTest, EveryFramedElementHasABoxOnEachLineItReaches) {
    // Many framed links inside a framed span over many lines, with a right-to-left stretch
    // whose characters are drawn in the other order.
    std::string body = "<p><span style=\"border: 1px solid red\">";
    for (int i = 0; i < 400; ++i) {
        body += "<a href=\"#x\" style=\"border: 2px solid blue\">w" + std::to_string(i) + "</a> ";
        if (i == 200) {
            body += "<bdo dir=\"rtl\">abc def ghi</bdo> ";
        }
    }
    Laid laid(body + "end</span></p>");
    ASSERT_EQ(laid.layout.blocks.size(), 1u);
    const engine::Block& block = laid.layout.blocks[0];
    const auto lines = laid.carets();
    ASSERT_EQ(lines.size(), block.lineCount);
    ASSERT_GT(lines.size(), 20u);
    ASSERT_EQ(laid.layout.links.size(), 400u);
    // Where the characters of [start, end) stand on each line: the left of the leftmost and the
    // right of the rightmost.
    auto reach = [&](const std::vector<engine::CharBox>& line, std::uint32_t start,
                     std::uint32_t end) {
        float x0 = 1e9f, x1 = -1e9f;
        for (const engine::CharBox& box : line) {
            if (box.byte >= start && box.byte < end) {
                x0 = std::min(x0, box.x0);
                x1 = std::max(x1, box.x1);
            }
        }
        return std::make_pair(x0, x1);
    };
    const auto& boxes = laid.layout.boxes;
    std::size_t next = 0;
    // The span first: a box on every line, open where it goes on.
    for (std::size_t l = 0; l < lines.size(); ++l, ++next) {
        ASSERT_LT(next, boxes.size());
        const auto [x0, x1] = reach(lines[l], 0, static_cast<std::uint32_t>(block.text.size()));
        EXPECT_NEAR(boxes[next].x, block.x + x0, 0.01) << l;
        EXPECT_NEAR(boxes[next].width, x1 - x0, 0.01) << l;
        EXPECT_EQ(boxes[next].border[3] > 0, l == 0) << l;
        EXPECT_EQ(boxes[next].border[1] > 0, l + 1 == lines.size()) << l;
    }
    // Then each link, in the document's order, around its own characters.
    for (const engine::LinkSpan& link : laid.layout.links) {
        int found = 0;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            const auto [x0, x1] = reach(lines[l], link.startByte, link.endByte);
            if (x1 < x0) {
                continue;
            }
            ++found;
            ASSERT_LT(next, boxes.size());
            EXPECT_NEAR(boxes[next].x, block.x + x0, 0.01) << link.startByte;
            EXPECT_NEAR(boxes[next].width, x1 - x0, 0.01) << link.startByte;
            EXPECT_EQ(boxes[next].border[0], 2);
            ++next;
        }
        EXPECT_EQ(found, 1) << link.startByte;
    }
    EXPECT_EQ(next, boxes.size());
}

const char kUrl[] = "file:///books/inline.epub";

// A block inside a framed inline element ends the line its frame began on, and with it that
// frame's entry: closing the element must not write through where the entry was (it wrote past
// the end of the frames, or onto a frame of the text after the block).
TEST(InlineBoxTest, ABlockInsideAFramedElementLeavesTheOtherFramesAsTheyAre) {
    Laid laid(
        "<p><span style=\"border: 1px solid red\">a<div>b <span style=\"border: 3px solid "
        "blue\">c</span></div>d</span> e</p>");
    ASSERT_GE(laid.layout.blocks.size(), 2u);
    bool inner = false;
    for (const engine::BoxDecoration& box : laid.layout.boxes) {
        inner = inner || box.border[0] == 3;
        EXPECT_TRUE(box.border[0] == 1 || box.border[0] == 3) << box.border[0];
    }
    EXPECT_TRUE(inner) << "the frame inside the block is drawn";
}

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
