#include "engine/table_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>

#include "engine/line_breaker.h"

namespace engine {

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
    auto isRow = [&](std::uint32_t node) {
        return !dom.node(node).isText && dom.name(node) == "tr";
    };
    std::vector<int> coveredRows;  // rows still covered in each column, from above
    // `rowsLeft`: the rows of the group from this one on; a cell spans no further.
    auto placeRow = [&](std::uint32_t tr, int rowsLeft) {
        grid.rows.push_back(tr);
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
            int columns = span(cell, "colspan"), rows = std::min(span(cell, "rowspan"), rowsLeft);
            places.emplace_back(cell, CellPlace{column, columns, rows});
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
    // Rows directly in the table make one group between row groups.
    auto placeGroup = [&](std::uint32_t first, std::uint32_t parentOfRows) {
        int count = 0;
        for (std::uint32_t tr = first; tr != kNoNode; tr = dom.nextSibling(tr)) {
            if (isRow(tr)) {
                ++count;
            } else if (parentOfRows == table && !dom.node(tr).isText) {
                break;
            }
        }
        std::uint32_t tr = first;
        for (int placed = 0; tr != kNoNode && placed < count; tr = dom.nextSibling(tr)) {
            if (isRow(tr)) {
                placeRow(tr, count - placed++);
            }
        }
        coveredRows.clear();  // a cell never spans into the next group
        return tr;
    };
    for (std::uint32_t child = dom.firstChild(table); child != kNoNode;) {
        if (dom.node(child).isText) {
            child = dom.nextSibling(child);
        } else if (isRow(child)) {
            child = placeGroup(child, table);
        } else {
            placeGroup(dom.firstChild(child), child);
            child = dom.nextSibling(child);
        }
    }
    return grid;
}

namespace {

// Room for the hyphen a soft hyphen shows at the end of a line: a little more than a hyphen is
// wide in the text's font.
float HyphenAllowance(const ItemLayout& item, const Block& block, std::uint32_t byte) {
    float size = item.fonts[block.font].size;
    for (const InlineRun& run : block.runs) {
        if (run.start <= byte && byte < run.end) {
            size = item.fonts[run.font].size;
        }
    }
    return size * 0.5f;
}

}  // namespace

IntrinsicWidths MeasureBlock(TextContext& context, const ItemLayout& item, const Block& block) {
    IntrinsicWidths widths;
    Block unbroken = block;
    unbroken.width = 1e7f;  // only forced breaks end a line
    unbroken.align = TextAlign::Start;
    unbroken.floatRight = 0;  // floated text stands beside the rest
    std::vector<BrokenLine> lines;
    std::vector<std::vector<CharBox>> carets;
    BreakBlock(context, item, unbroken, lines, nullptr, &carets);
    const bool wraps =
        block.whiteSpace != WhiteSpace::Pre && block.whiteSpace != WhiteSpace::NoWrap;
    for (std::size_t l = 0; l < carets.size(); ++l) {
        float stretch = 0, stretchInk = 0;  // the stretch so far, and up to its last non-space
        float lineInk = 0;
        std::uint32_t previous = 0;
        bool first = true;
        for (const CharBox& box : carets[l]) {
            const bool space = box.byte < block.text.size() && block.text[box.byte] == ' ';
            if (box.lineBreak && wraps && !first) {
                // A line broken at a soft hyphen shows a hyphen, which must fit too.
                const float hyphen = block.text.compare(previous, 2, "\u00AD") == 0
                                         ? HyphenAllowance(item, block, previous)
                                         : 0;
                widths.min = std::max(widths.min, stretchInk + hyphen);
                stretch = stretchInk = 0;
            }
            first = false;
            previous = box.byte;
            stretch += box.x1 - box.x0;
            if (!space) {
                stretchInk = stretch;
                lineInk = box.x1;
            }
        }
        widths.min = std::max(widths.min, stretchInk);
        widths.max = std::max(widths.max, lineInk);
    }
    if (!wraps) {
        widths.min = widths.max;
    } else if (block.textIndent > 0 && !carets.empty()) {
        // The first stretch stands after the indent; counting the indent with the widest is
        // the safe side.
        widths.min += block.textIndent;
    }
    return widths;
}

std::vector<WidthNeed> ColumnNeeds(int columns,
                                   const std::vector<std::pair<CellPlace, WidthNeed>>& cells) {
    std::vector<WidthNeed> needs(static_cast<std::size_t>(std::max(columns, 0)));
    std::vector<bool> padded(needs.size(), false);
    std::vector<std::size_t> order(cells.size());
    std::iota(order.begin(), order.end(), 0);
    // Single columns first: a spanning cell only adds what its columns still lack.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return cells[a].first.span < cells[b].first.span;
    });
    for (std::size_t index : order) {
        const auto& [place, need] = cells[index];
        const int first = std::clamp(place.column, 0, columns);
        const int end = std::clamp(place.column + place.span, first, columns);
        if (first == end) {
            continue;
        }
        if (end - first == 1) {
            WidthNeed& column = needs[first];
            // The padding a column can give up is the least any of its cells has.
            column.padding = padded[first] ? std::min(column.padding, need.padding) : need.padding;
            padded[first] = true;
            column.min = std::max(column.min, need.min);
            column.max = std::max({column.max, need.max, column.min});
            column.fixed = std::max(column.fixed, need.fixed);
            column.percent = std::max(column.percent, need.percent);
            continue;
        }
        float min = 0, max = 0;
        for (int c = first; c < end; ++c) {
            min += needs[c].min;
            max += needs[c].max;
        }
        const auto count = static_cast<float>(end - first);
        // What the spanned columns lack goes to them as their max-content widths share it
        // (equally when they have none).
        auto spread = [&](float lacking, float WidthNeed::*field) {
            for (int c = first; c < end; ++c) {
                float share = max > 0 ? needs[c].max / max : 1 / count;
                needs[c].*field += lacking * share;
            }
        };
        const float wantMax = std::max(need.max, need.fixed);
        if (need.min > min) {
            spread(need.min - min, &WidthNeed::min);
        }
        if (wantMax > max) {
            spread(wantMax - max, &WidthNeed::max);
        }
        for (int c = first; c < end; ++c) {
            needs[c].max = std::max(needs[c].max, needs[c].min);
        }
    }
    return needs;
}

std::vector<float> DistributeColumns(const std::vector<WidthNeed>& columns, float available,
                                     float width, float narrowest, float* paddingKept) {
    const std::size_t count = columns.size();
    std::vector<float> widths(count, 0);
    if (paddingKept) {
        *paddingKept = 1;
    }
    if (count == 0 || available <= 0) {
        return {};
    }
    float minSum = 0, paddingSum = 0;
    for (const WidthNeed& column : columns) {
        minSum += column.min;
        paddingSum += std::clamp(column.padding, 0.0f, column.min);
    }
    if (minSum > available) {
        // Padding gives way before any word is cut: only as much of it as the words need.
        const float excess = minSum - available;
        const float kept = paddingSum > excess ? 1 - excess / paddingSum : 0.0f;
        if (paddingKept) {
            *paddingKept = kept;
        }
        std::vector<float> mins;  // by column, with the padding that gave way
        for (const WidthNeed& column : columns) {
            mins.push_back(column.min - std::clamp(column.padding, 0.0f, column.min) * (1 - kept));
        }
        if (kept > 0) {
            return mins;  // every word whole
        }
        // The smallest cap on the widest columns that makes the rest fit: only words longer
        // than it break, everything else keeps its width.
        std::vector<float> ascending = mins;
        std::sort(ascending.begin(), ascending.end());
        float below = 0, cap = 0;
        for (std::size_t i = 0; i < count; ++i) {
            cap = (available - below) / static_cast<float>(count - i);
            if (cap <= ascending[i]) {
                break;
            }
            below += ascending[i];
        }
        if (cap < narrowest) {
            return {};
        }
        for (std::size_t c = 0; c < count; ++c) {
            widths[c] = std::min(mins[c], cap);
        }
        return widths;
    }
    // What each column grows towards: a percentage of the table, a width of its own, or its
    // max-content width.
    std::vector<float> target(count);
    float targetSum = 0;
    for (std::size_t c = 0; c < count; ++c) {
        const WidthNeed& column = columns[c];
        target[c] = column.percent > 0 ? available * column.percent / 100
                    : column.fixed > 0 ? column.fixed
                                       : column.max;
        target[c] = std::max(target[c], column.min);
        targetSum += target[c];
        widths[c] = column.min;
    }
    const float table =
        std::max(minSum, std::min(available, width > 0 ? width : std::max(targetSum, minSum)));
    float left = table - minSum;
    // Percentages first, then fixed widths, then the rest.
    for (int pass = 0; pass < 3 && left > 0; ++pass) {
        float lacking = 0;
        auto inPass = [&](std::size_t c) {
            const WidthNeed& column = columns[c];
            int kind = column.percent > 0 ? 0 : column.fixed > 0 ? 1 : 2;
            return kind == pass;
        };
        for (std::size_t c = 0; c < count; ++c) {
            if (inPass(c)) {
                lacking += target[c] - widths[c];
            }
        }
        if (lacking <= 0) {
            continue;
        }
        const float share = std::min(1.0f, left / lacking);
        for (std::size_t c = 0; c < count; ++c) {
            if (inPass(c)) {
                widths[c] += (target[c] - widths[c]) * share;
            }
        }
        left -= lacking * share;
    }
    if (left > 0.01f) {
        // A table wider than its columns want: the auto columns take the rest as their
        // widths share it, or every column when all have widths of their own.
        float autoSum = 0;
        for (std::size_t c = 0; c < count; ++c) {
            if (columns[c].percent <= 0 && columns[c].fixed <= 0) {
                autoSum += widths[c];
            }
        }
        float sum = autoSum > 0 ? autoSum : std::accumulate(widths.begin(), widths.end(), 0.0f);
        for (std::size_t c = 0; c < count; ++c) {
            const bool takes =
                autoSum > 0 ? columns[c].percent <= 0 && columns[c].fixed <= 0 : true;
            if (takes) {
                widths[c] += sum > 0 ? left * widths[c] / sum : left / static_cast<float>(count);
            }
        }
    }
    return widths;
}

}  // namespace engine
