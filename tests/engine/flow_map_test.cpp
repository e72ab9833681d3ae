// A layout read back from the cache maps positions and screens as the one laid out did, with
// no document at hand.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/dom.h"
#include "engine/flow_map.h"
#include "engine/layout_builder.h"
#include "engine/layout_serializer.h"
#include "engine/style.h"
#include "engine/text_context.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/laid_out_item.h"

namespace {

using engine::FlowPoint;
using engine::ItemLayout;
using engine::Position;

// Serializes the layout and reads it back, then compares each screen start, and each position for
// every byte of the first blocks, against the layout as built. The DOM is used only to check
// offsets.
TEST(FlowMapTest, ALayoutReadBackMapsPositionsWithoutItsDocument) {
    // An uppercased sharp s shows as two letters: offsets must stay within the node's text.
    const tqtest::LaidOutItem item(enginetest::Xhtml(
        "<p>Stra\u00dfe <span style=\"text-transform: uppercase\">gro\u00dfe</span> "
        "\U0001F40B <img src=\"x.png\"/> end</p><ol><li>item</li></ol>" +
        enginetest::Words(900)));
    const ItemLayout& laidOut = item.layout;
    auto read = engine::DeserializeLayout(engine::SerializeLayout(laidOut));
    ASSERT_TRUE(read);
    // The 900 words make more than three screens, so the screen mapping is tested beyond the first
    // page.
    ASSERT_GT(read->screens.size(), 3u);

    int wrongScreens = 0;
    for (std::uint32_t screen = 0; screen < read->screens.size(); ++screen) {
        Position start = engine::ScreenStart(*read, 0, screen);
        // A screen counts as wrong if its start differs from the laid-out one or if ScreenOf does
        // not map that start back to the same screen.
        wrongScreens += !(start == engine::ScreenStart(laidOut, 0, screen)) ||
                        engine::ScreenOf(*read, start) != screen;
    }
    EXPECT_EQ(wrongScreens, 0);
    int wrongPlaces = 0, pastTheNode = 0;
    // Covers every byte offset of the first three blocks, including the offset one past the last
    // byte.
    for (std::uint32_t block = 0; block < 3 && block < read->blocks.size(); ++block) {
        const auto size = static_cast<std::uint32_t>(read->blocks[block].text.size());
        for (std::uint32_t byte = 0; byte <= size; ++byte) {
            const FlowPoint point{block, byte};
            Position position = engine::PositionOf(*read, 0, point);
            Position end = engine::EndPositionOf(*read, 0, point);
            wrongPlaces += !(position == engine::PositionOf(laidOut, 0, point)) ||
                           !(end == engine::EndPositionOf(laidOut, 0, point));
            for (const Position& at : {position, end}) {
                // Any node position on a text node must have an offset no greater than that node's
                // utf16Length, even where uppercasing has made the shown text longer.
                pastTheNode += at.kind == Position::Kind::Node && item.dom->node(at.node).isText &&
                               at.offset > item.dom->node(at.node).utf16Length;
            }
        }
    }
    EXPECT_EQ(wrongPlaces, 0);
    EXPECT_EQ(pastTheNode, 0);
}

}  // namespace
