/*
 * Converts between DOM positions (a node plus a UTF-16 offset) and flow points (a block index plus
 * a UTF-8 byte offset into the block's laid-out text), and maps flow points to lines and screens.
 * Segments map runs of block text back to nodes. Each starts domOffset units into its node, and
 * its text runs to the next segment of the same block or to the block's end. The lookups need
 * segments sorted both by node and by (block, byte), and NoteSegmentNodes must run against the
 * item's Dom before textNode and nodeUnits are used. A four-byte UTF-8 sequence counts as two
 * UTF-16 units, and any other as one.
 */
#include "engine/flow_map.h"

#include <algorithm>

#include "platform/base/text.h"

namespace engine {

namespace {

// Where the segment's text ends in its block.
std::uint32_t SegmentEnd(const ItemLayout& layout, std::size_t index) {
    // For example, segments at bytes 0 and 12 of a 40-byte block end at 12 and 40.
    const Segment& segment = layout.segments[index];
    if (index + 1 < layout.segments.size() && layout.segments[index + 1].block == segment.block) {
        return layout.segments[index + 1].byte;
    }
    return static_cast<std::uint32_t>(layout.blocks[segment.block].text.size());
}

}  // namespace

void NoteSegmentNodes(ItemLayout& layout, const Dom& dom) {
    for (Segment& segment : layout.segments) {
        // A node index outside the Dom counts as a non-text node with 0 units.
        segment.textNode = segment.node < dom.size() && dom.node(segment.node).isText;
        segment.nodeUnits = segment.textNode ? dom.node(segment.node).utf16Length : 0;
    }
}

FlowPoint FlowPointOf(const ItemLayout& layout, const Position& position) {
    if (layout.blocks.empty() || position.kind == Position::Kind::Begin) {
        return {0, 0};
    }
    FlowPoint end{static_cast<std::uint32_t>(layout.blocks.size() - 1),
                  static_cast<std::uint32_t>(layout.blocks.back().text.size())};
    if (position.kind == Position::Kind::End) {
        return end;
    }
    const auto& segments = layout.segments;
    // Finds the first segment of the node or of a later one; when there is none, the position lies
    // past the flow and maps to its end.
    auto it = std::lower_bound(segments.begin(), segments.end(), position.node,
                               [](const Segment& s, std::uint32_t node) { return s.node < node; });
    if (it == segments.end()) {
        return end;
    }
    // When the node has no segment of its own, or is not text, the start of the segment found
    // stands in for the position.
    if (it->node != position.node || !it->textNode) {
        return {it->block, it->byte};
    }
    // Takes the last segment of the node that starts at or before the offset, then walks whole
    // characters until the offset is reached. For example, with domOffset 5, offset 7 and text
    // "é😀", "é" brings it to 6 and the emoji to 8, so the byte moves 6 past the segment start. An
    // offset inside a surrogate pair therefore lands after the whole character.
    auto best = it;
    while (best + 1 != segments.end() && (best + 1)->node == position.node &&
           (best + 1)->domOffset <= position.offset) {
        ++best;
    }
    std::size_t index = static_cast<std::size_t>(best - segments.begin());
    const std::string& blockText = layout.blocks[best->block].text;
    std::uint32_t limit = SegmentEnd(layout, index);
    std::uint32_t byte = best->byte;
    std::uint32_t units = best->domOffset;
    while (byte < limit && units < position.offset) {
        std::size_t length =
            platform::Utf8SequenceLength(static_cast<unsigned char>(blockText[byte]));
        units += length == 4 ? 2 : 1;
        byte += static_cast<std::uint32_t>(length);
    }
    return {best->block, std::min(byte, limit)};
}

namespace {

// The position of a place and the segment whose node it names (null for the beginning).
std::pair<Position, const Segment*> PlaceOf(const ItemLayout& layout, std::uint32_t item,
                                            const FlowPoint& point) {
    const auto& segments = layout.segments;
    // upper_bound followed by one step back gives the last segment starting at or before the
    // point.
    auto it = std::upper_bound(segments.begin(), segments.end(), point,
                               [](const FlowPoint& p, const Segment& s) {
                                   return p < FlowPoint{s.block, s.byte};
                               });
    if (it == segments.begin()) {
        if (segments.empty()) {
            return {Position::Begin(item), nullptr};
        }
        return {Position::At(item, segments.front().node, 0), &segments.front()};
    }
    --it;
    // Generated text, non-text nodes, and points in a block after the segment's own all map to the
    // segment's node. Only generated text in the same block keeps domOffset; the others use 0.
    if (it->generated || !it->textNode || it->block != point.block) {
        // Generated text stands at its element's place (::after at the end of its last node).
        return {Position::At(item, it->node,
                             it->generated && it->block == point.block ? it->domOffset : 0),
                &*it};
    }
    std::size_t index = static_cast<std::size_t>(it - segments.begin());
    const std::string& text = layout.blocks[it->block].text;
    // Counts units from the segment start up to the point, clipped at the segment end, then clamps
    // the count to the node's length.
    std::uint32_t limit = std::min(point.byte, SegmentEnd(layout, index));
    std::uint32_t units = it->domOffset;
    for (std::uint32_t byte = it->byte; byte < limit;) {
        std::size_t length = platform::Utf8SequenceLength(static_cast<unsigned char>(text[byte]));
        units += length == 4 ? 2 : 1;
        byte += static_cast<std::uint32_t>(length);
    }
    units = std::min(units, it->nodeUnits);
    return {Position::At(item, it->node, units), &*it};
}

}  // namespace

Position PositionOf(const ItemLayout& layout, std::uint32_t item, const FlowPoint& point) {
    return PlaceOf(layout, item, point).first;
}

// Gives the place just after the character that ends at the point. It steps back over continuation
// bytes to that character's lead byte, takes its position, and adds 1 or 2 units, capped at the
// node's length. For example, a 4-byte character at bytes 6..9 and a point at byte 10 give the
// position of byte 6 plus 2.
Position EndPositionOf(const ItemLayout& layout, std::uint32_t item, const FlowPoint& point) {
    if (point.byte == 0) {
        return PositionOf(layout, item, point);
    }
    const std::string& text = layout.blocks[point.block].text;
    std::uint32_t previous = point.byte - 1;
    while (previous > 0 && (static_cast<unsigned char>(text[previous]) & 0xC0) == 0x80) {
        --previous;
    }
    auto [start, segment] = PlaceOf(layout, item, {point.block, previous});
    if (start.kind == Position::Kind::Node && segment && segment->textNode) {
        std::size_t length =
            platform::Utf8SequenceLength(static_cast<unsigned char>(text[previous]));
        start.offset =
            std::min<std::uint32_t>(start.offset + (length == 4 ? 2 : 1), segment->nodeUnits);
    }
    return start;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> GeneratedSpans(const ItemLayout& layout,
                                                                    std::uint32_t block) {
    // Returns the [begin, end) byte ranges of generated segments in the block; lower_bound relies
    // on the segments being sorted by block.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    const auto& segments = layout.segments;
    auto it = std::lower_bound(segments.begin(), segments.end(), block,
                               [](const Segment& s, std::uint32_t b) { return s.block < b; });
    for (; it != segments.end() && it->block == block; ++it) {
        if (it->generated) {
            spans.emplace_back(it->byte,
                               SegmentEnd(layout, static_cast<std::size_t>(it - segments.begin())));
        }
    }
    return spans;
}

// Returns the block's last line whose startByte is at or before the byte, and the block's first
// line otherwise. A block index past the end gives the last line, and no lines at all give 0.
std::uint32_t LineOf(const ItemLayout& layout, const FlowPoint& point) {
    if (layout.lines.empty()) {
        return 0;
    }
    if (point.block >= layout.blocks.size()) {
        return static_cast<std::uint32_t>(layout.lines.size() - 1);
    }
    const Block& block = layout.blocks[point.block];
    std::uint32_t line = block.firstLine;
    for (std::uint32_t i = block.firstLine + 1; i < block.firstLine + block.lineCount; ++i) {
        if (layout.lines[i].startByte <= point.byte) {
            line = i;
        }
    }
    return line;
}

std::uint32_t ScreenOfLine(const ItemLayout& layout, std::uint32_t line) {
    // Finds the last screen whose firstLine is at or before the line; a line before the first
    // screen gives 0.
    auto it = std::upper_bound(layout.screens.begin(), layout.screens.end(), line,
                               [](std::uint32_t l, const Screen& s) { return l < s.firstLine; });
    if (it == layout.screens.begin()) {
        return 0;
    }
    return static_cast<std::uint32_t>(it - layout.screens.begin() - 1);
}

Position ScreenStart(const ItemLayout& layout, std::uint32_t item, std::uint32_t screen) {
    // Screen 0, a screen out of range, and a layout without lines all give the item's beginning.
    if (screen == 0 || screen >= layout.screens.size() || layout.lines.empty()) {
        return Position::Begin(item);
    }
    const Line& line = layout.lines[layout.screens[screen].firstLine];
    return PositionOf(layout, item, {line.block, line.startByte});
}

// Begin and node positions go through FlowPointOf, LineOf and ScreenOfLine in turn; End goes
// straight to the last screen.
std::uint32_t ScreenOf(const ItemLayout& layout, const Position& position) {
    if (layout.screens.empty()) {
        return 0;
    }
    if (position.kind == Position::Kind::End) {
        return static_cast<std::uint32_t>(layout.screens.size() - 1);
    }
    return ScreenOfLine(layout, LineOf(layout, FlowPointOf(layout, position)));
}

}  // namespace engine
