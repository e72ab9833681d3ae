#include "engine/table_layout.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace engine {

namespace {

std::size_t CharLength(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

bool IsCollapsibleSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// A rough width of a cell's longest unbreakable word, in ems: words of alphabetic scripts
// do not break, ideographs break between any two.
float LongestWordEms(const Dom& dom, std::uint32_t cell) {
    int longest = 0, current = 0;
    // Nodes are numbered in document order: the cell's subtree ends where the next node
    // outside it begins.
    std::uint32_t end = kNoNode;
    for (std::uint32_t up = cell; up != kNoNode && end == kNoNode; up = dom.node(up).parent) {
        end = dom.nextSibling(up);
    }
    for (std::uint32_t id = cell + 1; id < dom.size() && id != end; ++id) {
        if (!dom.node(id).isText) {
            continue;
        }
        std::string_view text = dom.text(id);
        for (std::size_t i = 0; i < text.size();) {
            auto lead = static_cast<unsigned char>(text[i]);
            std::size_t length = CharLength(lead);
            bool wordChar = length == 2 || (length == 1 && !IsCollapsibleSpace(text[i]) &&
                                            text[i] != '-' && text[i] != '/');
            current = wordChar ? current + 1 : 0;
            longest = std::max(longest, current);
            i += length;
        }
        current = 0;
    }
    return static_cast<float>(longest) * 0.65f;
}

}  // namespace

std::uint32_t TableOf(const Dom& dom, std::uint32_t row) {
    std::uint32_t table = dom.node(row).parent;
    while (table != kNoNode && dom.name(table) != "table") {
        std::uint32_t parent = dom.node(table).parent;
        if (parent == kNoNode || dom.name(table) == "tr") {
            return kNoNode;
        }
        table = parent;
    }
    return table;
}

TableGrid PlaceCells(const Dom& dom, std::uint32_t table) {
    TableGrid grid;
    if (table == kNoNode) {
        return grid;
    }
    auto span = [&](std::uint32_t cell, const char* name) {
        const std::string* text = dom.attribute(cell, name);
        return text ? std::clamp(std::atoi(text->c_str()), 1, 64) : 1;
    };
    std::vector<int> coveredRows;  // rows still covered in each column, from above
    auto placeRow = [&](std::uint32_t tr) {
        auto& places = grid.cells[tr];
        int column = 0;
        for (std::uint32_t cell = dom.firstChild(tr); cell != kNoNode;
             cell = dom.nextSibling(cell)) {
            if (dom.node(cell).isText || (dom.name(cell) != "td" && dom.name(cell) != "th")) {
                continue;
            }
            while (column < static_cast<int>(coveredRows.size()) && coveredRows[column] > 0) {
                ++column;
            }
            int columns = span(cell, "colspan"), rows = span(cell, "rowspan");
            places.emplace_back(cell, CellPlace{column, columns});
            if (columns == 1) {
                if (static_cast<int>(grid.minEms.size()) <= column) {
                    grid.minEms.resize(static_cast<std::size_t>(column + 1), 0);
                }
                grid.minEms[column] = std::max(grid.minEms[column], LongestWordEms(dom, cell));
            }
            if (static_cast<int>(coveredRows.size()) < column + columns) {
                coveredRows.resize(static_cast<std::size_t>(column + columns), 0);
            }
            for (int c = column; c < column + columns; ++c) {
                coveredRows[c] = std::max(coveredRows[c], rows);
            }
            column += columns;
        }
        grid.columns = std::max(grid.columns, static_cast<int>(coveredRows.size()));
        for (int& covered : coveredRows) {
            covered = std::max(covered - 1, 0);
        }
    };
    for (std::uint32_t child = dom.firstChild(table); child != kNoNode;
         child = dom.nextSibling(child)) {
        if (dom.node(child).isText) {
            continue;
        }
        if (dom.name(child) == "tr") {
            placeRow(child);
            continue;
        }
        for (std::uint32_t tr = dom.firstChild(child); tr != kNoNode; tr = dom.nextSibling(tr)) {
            if (!dom.node(tr).isText && dom.name(tr) == "tr") {
                placeRow(tr);
            }
        }
    }
    return grid;
}

std::vector<float> ColumnWidths(const TableGrid& grid, int columns, float available,
                                float fontSize) {
    const auto count = static_cast<float>(columns);
    std::vector<float> widths(static_cast<std::size_t>(columns), available / count);
    float needed = 0;
    for (int c = 0; c < columns; ++c) {
        float ems = c < static_cast<int>(grid.minEms.size()) ? grid.minEms[c] : 0;
        widths[c] = (ems + 1) * fontSize;  // and an em for the cell's padding
        needed += widths[c];
    }
    for (float& column : widths) {
        column = needed <= available ? column + (available - needed) / count
                 : needed > 0        ? available * column / needed
                                     : available / count;
    }
    return widths;
}

}  // namespace engine
