#pragma once

// The min- and max-content widths of the blocks in table cells being measured. Cells are
// measured for their own table and again inside the measuring of every table around them, at
// another place and width each time: in tables nested a few hundred deep that made most of the
// layout's shaping. A block's widths follow only what the line breaker reads of it (its text,
// runs, fonts, indent, white space, direction, first line, inline edges and floated initial),
// never where it stands or how wide its box is, so a block measured again with all of that
// equal is taken from here: the widths are exactly those measuring it again gives.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/item_layout.h"
#include "engine/table_layout.h"

namespace engine {

class TextContext;

class BlockWidthMemo {
public:
    // Keeps blocks until they take `budget` bytes (their text, runs and edges, and the
    // memo's own bookkeeping); later blocks are measured each time.
    explicit BlockWidthMemo(std::size_t budget = kDefaultBudget);

    static constexpr std::size_t kDefaultBudget = 2u << 20;

    // MeasureBlock's widths of `block`. Its runs name fonts by their index in `item`'s list,
    // which only grows: one memo serves the layout of one item.
    IntrinsicWidths measure(TextContext& context, const ItemLayout& item, const Block& block);

    // How many blocks were measured rather than taken from the memo.
    std::size_t measured() const { return measured_; }

    std::size_t keptBytes() const { return keptBytes_; }

private:
    struct Kept {
        Block block;  // what the widths follow; its place and width left out
        IntrinsicWidths widths;
    };
    std::unordered_map<std::string, std::vector<Kept>> kept_;  // by the block's text
    std::size_t keptBytes_ = 0;
    std::size_t measured_ = 0;
    std::size_t budget_;
};

}  // namespace engine
