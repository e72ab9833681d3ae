#pragma once

// Tables: where each cell of a table stands in its grid (columns and rows spanned, the columns
// taken by cells spanning rows from above left free), and how wide each column is laid out.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/dom.h"

namespace engine {

struct CellPlace {
    int column = 0;
    int span = 1;
};

struct TableGrid {
    int columns = 0;
    std::vector<float> minEms;  // by column: its longest word, in ems
    std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, CellPlace>>> cells;  // by row
};

// The table element a row belongs to (through a row group), kNoNode when there is none.
std::uint32_t TableOf(const Dom& dom, std::uint32_t row);

// The places of every cell of `table`'s rows, in the rows directly inside it or in its row
// groups.
TableGrid PlaceCells(const Dom& dom, std::uint32_t table);

// The widths of `columns` columns sharing `available` pixels: as wide as their longest words
// where the row has room for them all, the rest shared equally; in the proportions of those
// words otherwise.
std::vector<float> ColumnWidths(const TableGrid& grid, int columns, float available,
                                float fontSize);

}  // namespace engine
