#pragma once

// Between DOM positions and places in a laid-out document (a block and a byte of its text),
// and from there to lines and screens.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/dom.h"
#include "engine/item_layout.h"
#include "engine/position.h"

namespace engine {

struct FlowPoint {
    std::uint32_t block = 0;
    std::uint32_t byte = 0;
    friend bool operator<(const FlowPoint& a, const FlowPoint& b) {
        return a.block != b.block ? a.block < b.block : a.byte < b.byte;
    }
};

// Notes in the layout's segments what positions need of their nodes, so that a layout read
// from the cache maps positions without its document parsed. Part of every layout.
void NoteSegmentNodes(ItemLayout& layout, const Dom& dom);

// The place of a position; the beginning for Begin, past the last block for End. A node that
// shows nothing maps to the next thing shown after it.
FlowPoint FlowPointOf(const ItemLayout& layout, const Position& position);
// The position of a place (item given by the caller).
Position PositionOf(const ItemLayout& layout, std::uint32_t item, const FlowPoint& point);
// The position just after the character before `point` (the end of a span).
Position EndPositionOf(const ItemLayout& layout, std::uint32_t item, const FlowPoint& point);
// The same for callers holding the document: the layout knows what it needs of it.
inline FlowPoint FlowPointOf(const ItemLayout& layout, const Dom&, const Position& position) {
    return FlowPointOf(layout, position);
}
inline Position PositionOf(const ItemLayout& layout, const Dom&, std::uint32_t item,
                           const FlowPoint& point) {
    return PositionOf(layout, item, point);
}
inline Position EndPositionOf(const ItemLayout& layout, const Dom&, std::uint32_t item,
                              const FlowPoint& point) {
    return EndPositionOf(layout, item, point);
}
// The byte ranges of a block's text that the layout generated (list markers, ::before and
// ::after content, separators): not the book's text, never part of a selection.
std::vector<std::pair<std::uint32_t, std::uint32_t>> GeneratedSpans(const ItemLayout& layout,
                                                                    std::uint32_t block);
// The line holding the place (the last line when past the end); 0 without lines.
std::uint32_t LineOf(const ItemLayout& layout, const FlowPoint& point);
// The screen holding the line.
std::uint32_t ScreenOfLine(const ItemLayout& layout, std::uint32_t line);
// The position that starts a screen: the beginning of the document for the first screen.
Position ScreenStart(const ItemLayout& layout, std::uint32_t item, std::uint32_t screen);
// The screen a position is on.
std::uint32_t ScreenOf(const ItemLayout& layout, const Position& position);

}  // namespace engine
