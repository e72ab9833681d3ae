#pragma once

// Tables: where each cell of a table stands in its grid (columns and rows spanned, the columns
// taken by cells spanning rows from above left free), what each cell needs across, and how the
// row's width is shared among the columns, as CSS's automatic table layout does.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/dom.h"
#include "engine/item_layout.h"

namespace engine {

class TextContext;

struct CellPlace {
    int column = 0;
    int span = 1;
    int rowSpan = 1;  // never beyond the last row of its row group
};

// What a cell or a column needs across, border box included: its widest unbreakable stretch
// (min-content), its content on unbroken lines (max-content), and a width the book set in
// pixels or as a percentage of the table, -1 when none. `padding` is the part of `min` that is
// the cell's side padding.
struct WidthNeed {
    float min = 0, max = 0;
    float fixed = -1;
    float percent = -1;
    float padding = 0;
};

struct TableGrid {
    int columns = 0;
    std::vector<std::uint32_t> rows;  // the tr elements, in order
    std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, CellPlace>>> cells;  // by row
    std::vector<WidthNeed> needs;  // by column, once measured
    bool measured = false;
    float fixedWidth = -1;  // the table's own width, px or percent, -1 for auto
    float percentWidth = -1;
    // How far right of where they would start its columns stand: a table narrower than its
    // container, moved by its auto side margins.
    float offset = 0;
};

// The table element a row belongs to (through a row group), kNoNode when there is none.
std::uint32_t TableOf(const Dom& dom, std::uint32_t row);

// The places of every cell of `table`'s rows, in the rows directly inside it or in its row
// groups.
TableGrid PlaceCells(const Dom& dom, std::uint32_t table);

// The widest unbreakable stretch of a block's text and its widest line when only forced
// breaks end lines, in pixels (the first line's indent included).
struct IntrinsicWidths {
    float min = 0, max = 0;
};
IntrinsicWidths MeasureBlock(TextContext& context, const ItemLayout& item, const Block& block);

// Column needs from the needs of the cells placed in them: a cell spanning columns spreads
// what its columns lack among them, in the proportions of their max-content widths.
std::vector<WidthNeed> ColumnNeeds(int columns,
                                   const std::vector<std::pair<CellPlace, WidthNeed>>& cells);

// The widths of the columns within `available` pixels. A table without a width of its own
// takes its columns' max-content widths when they fit (`width` < 0); one with a width takes
// that (at most `available`). Columns with percentages and fixed widths get them first, then
// the others grow from min-content towards max-content in proportion to what they lack.
// When even the min-content widths do not fit, the cells' side padding gives way first (the
// share of it kept goes to `paddingKept`); then the widest columns shrink to a common cap so
// that only the longest words break. Empty when that cap would be below `narrowest` (the
// caller then stacks the cells).
std::vector<float> DistributeColumns(const std::vector<WidthNeed>& columns, float available,
                                     float width, float narrowest, float* paddingKept = nullptr);

}  // namespace engine
