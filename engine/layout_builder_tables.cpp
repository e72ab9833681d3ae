/*
 * Lays out HTML tables row by row, as columns side by side when at least two columns fit and
 * otherwise by leaving the caller to stack the cells. tableGrid builds each table's cell placement
 * once; measureTable then walks every row's cells in measuring mode to learn each column's least
 * and widest need, and tableColumns turns those needs into column widths. layRow places one row's
 * cells at those widths, carries cells that span rows in TableState::open until their last row,
 * and records the line ranges in rows_ for keeping together on a screen. Side margins, captions
 * and collapsed borders are adjusted around these same grids and states.
 */
#include "engine/layout_builder_impl.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace engine {

// Shifts an already opened table box, and the grid's columns, sideways for auto side margins; the
// bits 8 and 2 of autoMargins are read as left and right auto.
void LayoutBuilder::placeTable(std::uint32_t table, const ComputedStyle& style, std::size_t box) {
    const bool autoLeft = style.autoMargins & 8, autoRight = style.autoMargins & 2;
    // With neither auto margin nor a box to move there is nothing to shift.
    if (!autoLeft && !autoRight && box == kNoBox) {
        return;
    }
    TableGrid& grid = tableGrid(table);
    const Container inner = stack_.back().container;
    if (grid.rows.empty()) {
        return;
    }
    // Measuring here, with no row given, covers every row of the table.
    if (!grid.measured) {
        measureTable(grid, table, kNoNode, style, inner.width);
    }
    const TableColumns layout =
        grid.columns >= 2 ? tableColumns(grid, grid.columns, style, inner.width) : TableColumns{};
    if (layout.widths.empty()) {
        return;  // its cells are stacked across the whole width
    }
    // The table's used width is the columns plus one gap between each pair; free is what the
    // container has left, never negative.
    float width = layout.gap * static_cast<float>(layout.widths.size() - 1);
    for (float column : layout.widths) {
        width += column;
    }
    const float free = std::max(inner.width - width, 0.0f);
    // The columns stand at the table's start, the right for a right-to-left table.
    const bool rtl = style.direction == Direction::Rtl;
    // Example with free = 100: both margins auto give 50, only the left gives 100, only the right
    // gives 0; without auto margins a right-to-left table goes to 100 and a left-to-right one to
    // 0.
    const float toLeft = autoLeft && autoRight ? free / 2
                         : autoLeft            ? free
                         : autoRight           ? 0
                         : rtl                 ? free
                                               : 0;
    // grid.offset is relative to where layRow already puts the columns: a right-to-left table is
    // mirrored to the right edge there, so its offset subtracts free again (0 when no margin is
    // auto, -100 for a right auto margin with free = 100).
    grid.offset = toLeft - (rtl ? free : 0);
    // The box is moved by toLeft and narrowed by free, kept at least 1 wide.
    if (box != kNoBox) {  // measuring the cells may have moved the boxes: found again
        item_.boxes[box].x += toLeft;
        item_.boxes[box].width = std::max(item_.boxes[box].width - free, 1.0f);
    }
}

// Places one table row's cells side by side and returns true; false means nothing was placed and
// the caller lays the row out some other way. On success cursor_ stands at the row's bottom.
bool LayoutBuilder::layRow(std::uint32_t node, const ComputedStyle& style, Container inner) {
    // Tall rows are remembered separately for measuring passes (index 0) and real layout (index
    // 1), so a measuring failure does not stop the real layout from trying.
    std::map<std::uint32_t, TallRow>& stacked = stackedRows_[measuring_ ? 0 : 1];
    if (auto found = stacked.find(node);
        found != stacked.end() &&
        (inner.width <= found->second.widest || found->second.tries >= kTallRowTries)) {
        // Also gives up once a row has failed kTallRowTries times.
        return false;  // too tall at this width or a wider one: narrower it is taller still
    }
    // A row with no enclosing table uses a grid local to this call, so nothing about it is kept
    // between rows.
    const std::uint32_t table = TableOf(dom_, node);
    TableGrid stray;  // a row outside a table is a table of its own
    TableGrid& grid = table == kNoNode ? stray : tableGrid(table);
    std::vector<std::uint32_t> cells;
    std::vector<ComputedStyle> cellStyles;
    std::vector<CellPlace> places;
    rowCells(grid, node, style, cells, cellStyles, places);
    // The column count is the largest of the grid's count, this row's cell count and the furthest
    // column any cell's span reaches.
    int columns = std::max(grid.columns, static_cast<int>(cells.size()));
    for (const CellPlace& place : places) {
        columns = std::max(columns, place.column + place.span);
    }
    // One column is no table worth laying out side by side.
    if (cells.empty() || columns < 2) {
        return false;
    }
    if (!grid.measured) {
        measureTable(grid, table, node, style, inner.width);
    }
    const TableColumns layout = tableColumns(grid, columns, style, inner.width);
    const std::vector<float>& widths = layout.widths;
    const float gap = layout.gap;
    if (widths.empty()) {
        return false;
    }
    // paddingKept is the fraction of side padding the column distribution could afford; left and
    // right padding (sides 1 and 3) and their percent forms (entries 5 and 7) shrink by it.
    if (layout.paddingKept < 1) {
        // The cells' side padding gave way so that their words stay whole.
        for (ComputedStyle& cellStyle : cellStyles) {
            for (int side : {1, 3}) {
                cellStyle.padding[side] *= layout.paddingKept;
                cellStyle.percent[4 + side] *= layout.paddingKept;
            }
        }
    }
    // Left edge of a column: inner.x plus every earlier column and its gap; columnX(columns) is
    // the table's right edge plus one gap.
    auto columnX = [&](int column) {
        float x = inner.x;
        for (int c = 0; c < column; ++c) {
            x += widths[c] + gap;
        }
        return x;
    };
    // rowIndex is the row's place in grid.rows, or rows.size() when the row is not among them, as
    // for a stray row.
    const auto rowIndex = static_cast<std::uint32_t>(
        std::find(grid.rows.begin(), grid.rows.end(), node) - grid.rows.begin());
    // The snapshot taken after flushing lets a row that proves too tall be undone entirely.
    flush();
    Snapshot before = snapshot();
    cursor_ += pendingMargin_;
    pendingMargin_ = 0;
    // Only separated borders add vertical spacing, and never above the first row.
    if (!style.borderCollapse && rowIndex > 0 && rowIndex < grid.rows.size()) {
        cursor_ += spacing(style, 1);  // separated rows stand apart as their cells do
    }
    const float top = cursor_;
    // A row's own height is the least it takes.
    float bottom = top + std::min(std::max(style.height, 0.0f), params_.contentHeight * 0.8f);
    std::vector<PlacedCell> placedCells;
    std::vector<SpanningCell> spans;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const ComputedStyle& cellStyle = cellStyles[i];
        // A cell with a background or any border gets a box from walkBlock, which will be the next
        // box appended; firstBox skips it so that vertical alignment moves the content but not the
        // cell's own box.
        const bool decorated = cellStyle.hasBackground || cellStyle.border[0] > 0 ||
                               cellStyle.border[2] > 0 || cellStyle.border[1] > 0 ||
                               cellStyle.border[3] > 0;
        const std::size_t box = decorated ? item_.boxes.size() : kNoBox;  // about to open
        PlacedCell placed;
        placed.firstLine = static_cast<std::uint32_t>(item_.lines.size());
        placed.firstBox = item_.boxes.size() + (decorated ? 1 : 0);
        placed.align = cellStyle.verticalAlign;
        // Every cell starts at the row's top; only the first inherits a pending page break from
        // before the row.
        cursor_ = top;
        pendingMargin_ = 0;
        pendingBreak_ = i == 0 && before.pendingBreak;
        // Spans are clamped into the column count. Example with widths [100, 200], gap 4, inner.x
        // 10: column 1 starts at 114, columnX(2) is 318, so the cell is 318 - 4 - 114 = 200 wide.
        const int first = std::min(places[i].column, columns - 1);
        const int last = std::min(first + places[i].span, columns);
        placed.firstColumn = first;
        placed.endColumn = last;
        placed.box = box;
        Container cell{columnX(first), columnX(last) - gap - columnX(first)};
        if (style.direction == Direction::Rtl) {
            // A right-to-left table's first column is at the right.
            cell.x = inner.x + inner.x + inner.width - cell.x - cell.width;
        }
        cell.x += grid.offset;  // where its side margins put the table
        walkBlock(cells[i], cellStyle, cell, true);
        flush();
        placed.endLine = static_cast<std::uint32_t>(item_.lines.size());
        placed.endBox = item_.boxes.size();
        placed.contentBottom = cursor_;
        // A cell's own height is the least it takes (its padding and borders besides, as
        // any box's are).
        float leastBottom = top;
        // The least height adds top and bottom borders and padding to the cell's height, clamped
        // like the row's.
        if (cellStyle.height > 0) {
            const float least = cellStyle.border[0] + cellStyle.padding[0] + cellStyle.height +
                                cellStyle.padding[2] + cellStyle.border[2];
            leastBottom = top + std::min(least, params_.contentHeight * 0.8f);
        }
        // Spanning cells are only carried over inside a real table, since a stray grid is not kept
        // for the following rows.
        if (places[i].rowSpan > 1 && table != kNoNode) {
            // Its content stands in the rows it spans: it does not make this one taller.
            spans.push_back({rowIndex + static_cast<std::uint32_t>(places[i].rowSpan) - 1, top,
                             placed, leastBottom});
        } else {
            bottom = std::max({bottom, cursor_, leastBottom});
            placedCells.push_back(placed);
        }
    }
    // This creates the table's state on first use; its open list holds cells spanning down from
    // earlier rows.
    TableState& state = tables_[table];
    std::vector<SpanningCell>& open = state.open;
    float contentBottom = bottom;
    for (const SpanningCell& span : spans) {
        contentBottom = std::max(contentBottom, span.cell.contentBottom);
    }
    pendingMargin_ = 0;
    pendingBreak_ = false;
    // A row whose content, spanning cells included, exceeds 80% of a screen is undone; the width
    // it failed at is remembered so that layRow later refuses it at that width or narrower.
    if (contentBottom - top > params_.contentHeight * 0.8f) {
        restore(before);
        tables_.erase(table);  // the rows below stand on their own
        TallRow& tall = stacked[node];
        tall.widest = std::max(tall.widest, inner.width);
        ++tall.tries;
        return false;
    }
    // A row ending cells that span rows is as tall as they need.
    for (const SpanningCell& span : open) {
        // Spans that end at or before this row make it tall enough to hold them.
        if (span.endRow <= rowIndex) {
            bottom = std::max({bottom, span.cell.contentBottom, span.leastBottom});
        }
    }
    // Collapsing runs before this row's spans join open, so collapseBorders can tell cells coming
    // down from above apart from this row's own.
    if (style.borderCollapse) {
        collapseBorders(state, placedCells, spans, columns, style.direction == Direction::Rtl);
    }
    for (const SpanningCell& span : spans) {
        open.push_back(span);
    }
    // The row's lines are recorded as one range for rows_.
    if (item_.lines.size() > before.lines) {
        rows_.emplace_back(static_cast<std::uint32_t>(before.lines),
                           static_cast<std::uint32_t>(item_.lines.size()));
    }
    // The bottom borders the next row meets: none under cells that go on into it.
    std::vector<float> edgeBelow(static_cast<std::size_t>(columns), 0);
    std::vector<std::size_t> boxBelow(static_cast<std::size_t>(columns), kNoBox);
    auto edgeUnder = [&](const PlacedCell& cell, bool endsHere) {
        for (int c = cell.firstColumn; c < cell.endColumn; ++c) {
            edgeBelow[c] = endsHere && cell.box != kNoBox ? item_.boxes[cell.box].border[2] : 0;
            boxBelow[c] = endsHere ? cell.box : kNoBox;
        }
    };
    // Each cell's box stretches to the row's bottom before its content is aligned within it.
    for (const PlacedCell& cell : placedCells) {
        if (cell.box != kNoBox) {
            item_.boxes[cell.box].bottom = bottom;  // every cell as tall as its row
        }
        alignInRow(cell, bottom);
        edgeUnder(cell, true);
    }
    const auto endLine = static_cast<std::uint32_t>(item_.lines.size());
    // Every open span's box is stretched to this row's bottom, whether or not it ends here, so its
    // box grows row by row.
    for (auto it = open.begin(); it != open.end();) {
        if (it->cell.box != kNoBox && it->cell.box < item_.boxes.size()) {
            item_.boxes[it->cell.box].bottom = bottom;  // down to the last row it reached
        }
        edgeUnder(it->cell, it->endRow <= rowIndex);
        if (it->endRow > rowIndex) {
            ++it;
            continue;
        }
        // The rows a cell spans go to one screen when they fit on one.
        if (bottom - it->top <= params_.contentHeight * 0.8f && endLine > it->cell.firstLine) {
            // The range runs from the span's first line to this row's end, covering all the rows
            // it spans; it is recorded only when their height fits within 80% of a screen.
            rows_.emplace_back(it->cell.firstLine, endLine);
        }
        alignInRow(it->cell, bottom);
        it = open.erase(it);
    }
    state.edgeBelow = std::move(edgeBelow);
    state.boxBelow = std::move(boxBelow);
    // The next row starts at this row's bottom.
    cursor_ = bottom;
    return true;
}

// Removes duplicate borders where collapsed cells meet, keeping the wider one; border indices are
// top 0, right 1, bottom 2, left 3.
void LayoutBuilder::collapseBorders(const TableState& state, const std::vector<PlacedCell>& row,
                                    const std::vector<SpanningCell>& spans, int columns, bool rtl) {
    std::vector<std::size_t> boxAt(static_cast<std::size_t>(columns), kNoBox);
    std::vector<const PlacedCell*> cells;
    // aboveAt maps each column to a span coming down from an earlier row; boxAt then adds this
    // row's cells and new spans over it.
    for (const SpanningCell& span : state.open) {
        for (int c = span.cell.firstColumn; c < span.cell.endColumn && c < columns; ++c) {
            boxAt[c] = span.cell.box;
        }
    }
    const std::vector<std::size_t> aboveAt = boxAt;
    for (const PlacedCell& cell : row) {
        cells.push_back(&cell);
    }
    for (const SpanningCell& span : spans) {
        cells.push_back(&span.cell);
    }
    for (const PlacedCell* cell : cells) {
        for (int c = cell->firstColumn; c < cell->endColumn; ++c) {
            boxAt[c] = cell->box;
        }
    }
    const auto above = static_cast<int>(state.edgeBelow.size());
    for (const PlacedCell* cell : cells) {
        if (cell->box == kNoBox) {
            continue;
        }
        BoxDecoration& box = item_.boxes[cell->box];
        // A top border is dropped when every column above already has a bottom border at least as
        // wide; any column outside the previous row's width keeps it.
        bool under = box.border[0] > 0;
        for (int c = cell->firstColumn; c < cell->endColumn; ++c) {
            under = under && c < above && state.edgeBelow[c] >= box.border[0];
        }
        if (under) {
            box.border[0] = 0;
        } else if (box.border[0] > 0) {
            // The narrower bottom borders of the cells just above give way, where those
            // cells stand over this one alone.
            for (int c = cell->firstColumn; c < cell->endColumn && c < above; ++c) {
                const std::size_t over = state.boxBelow[c];
                if (over == kNoBox || state.edgeBelow[c] >= box.border[0]) {
                    continue;
                }
                // The cell above loses its bottom border only if none of its columns lie outside
                // this cell; otherwise it would lose the border over a neighbour too.
                bool within = true;
                for (int other = 0; other < above; ++other) {
                    within = within && (state.boxBelow[other] != over ||
                                        (other >= cell->firstColumn && other < cell->endColumn));
                }
                if (within) {
                    item_.boxes[over].border[2] = 0;
                }
            }
        }
        // before and after give the box in the column just outside the cell on each side, kNoBox
        // at the table's edges.
        auto before = [&](const std::vector<std::size_t>& at) {
            return cell->firstColumn > 0 ? at[cell->firstColumn - 1] : kNoBox;
        };
        auto after = [&](const std::vector<std::size_t>& at) {
            return cell->endColumn < columns ? at[cell->endColumn] : kNoBox;
        };
        // In a right-to-left table the column after the cell stands to its left on screen.
        const std::size_t left = rtl ? after(boxAt) : before(boxAt);
        if (left != kNoBox && box.border[3] > 0) {
            // The wider of two meeting vertical borders wins; on a tie this cell drops its own.
            // The neighbour's right border is dropped only when it belongs to this row, not to a
            // span from above.
            if (item_.boxes[left].border[1] >= box.border[3]) {
                box.border[3] = 0;
            } else if (left != (rtl ? after(aboveAt) : before(aboveAt))) {
                item_.boxes[left].border[1] = 0;  // a cell of this row only
            }
        }
        // A cell spanning down from above already drew its left border beside this one.
        const std::size_t right = rtl ? before(aboveAt) : after(aboveAt);
        if (right != kNoBox && box.border[1] > 0 && item_.boxes[right].border[3] >= box.border[1]) {
            box.border[1] = 0;
        }
    }
}

// Moves a middle or bottom aligned cell's lines and inner boxes down within its row. Example:
// bottom 200 and content bottom 150 shift a middle cell by 25 and a bottom cell by 50.
void LayoutBuilder::alignInRow(const PlacedCell& cell, float bottom) {
    const float room = bottom - cell.contentBottom;
    // Rooms under 0.01 are treated as none, so rounding leaves cells alone.
    if (room <= 0.01f ||
        (cell.align != VerticalAlign::Middle && cell.align != VerticalAlign::Bottom)) {
        return;
    }
    const float shift = cell.align == VerticalAlign::Middle ? room / 2 : room;
    for (std::uint32_t l = cell.firstLine; l < cell.endLine && l < item_.lines.size(); ++l) {
        item_.lines[l].top += shift;
    }
    for (std::size_t b = cell.firstBox; b < cell.endBox && b < item_.boxes.size(); ++b) {
        item_.boxes[b].top += shift;
        item_.boxes[b].bottom += shift;
    }
}

// Border spacing along an axis (0 across, 1 down); a negative value means none was given and 2 CSS
// pixels are used, 4 at 192 dpi.
float LayoutBuilder::spacing(const ComputedStyle& style, int axis) const {
    return style.borderSpacing[axis] >= 0 ? style.borderSpacing[axis] : 2 * params_.dpi / 96;
}

// Turns a grid's measured column needs into widths that fit width; an empty result means the
// columns do not fit.
LayoutBuilder::TableColumns LayoutBuilder::tableColumns(const TableGrid& grid, int columns,
                                                        const ComputedStyle& style,
                                                        float width) const {
    TableColumns result;
    // Collapsed borders meet; separated cells stand their spacing apart.
    result.gap = style.borderCollapse ? 0 : spacing(style, 0);
    const auto count = static_cast<float>(columns);
    // Gaps between columns come out of the width first: three columns with gap 2 in 300 leave 296.
    const float available = width - result.gap * (count - 1);
    std::vector<WidthNeed> needs = grid.needs;
    // Columns no cell measured get default needs.
    needs.resize(static_cast<std::size_t>(columns));
    // The table's own width, percent first, then fixed, else -1; the gaps are also taken out of it
    // before distribution.
    const float tableWidth = grid.percentWidth > 0 ? width * grid.percentWidth / 100
                             : grid.fixedWidth > 0 ? grid.fixedWidth
                                                   : -1;
    // Narrower than three ems a column holds a few letters a line: stacked cells read
    // better than that.
    result.widths = DistributeColumns(needs, available, tableWidth - result.gap * (count - 1),
                                      style.fontSize * 3, &result.paddingKept);
    return result;
}

// Moves a caption drawn before its table's rows to below them, by swapping the two vertical ranges
// of lines and boxes.
void LayoutBuilder::moveCaptionBelow(const CaptionBelow& caption) {
    const float rowsBottom = cursor_;
    const std::size_t endLine = item_.lines.size();
    // Nothing moves when no rows followed the caption or when caption and rows together exceed 80%
    // of a screen.
    if (endLine <= caption.endLine || rowsBottom - caption.top > params_.contentHeight * 0.8f) {
        return;
    }
    for (std::size_t l = caption.firstLine; l < caption.endLine; ++l) {
        // A forced break inside the caption, after its first line, keeps it where it is.
        if (item_.blocks[item_.lines[l].block].breakBefore && l > caption.firstLine) {
            return;
        }
    }
    // The caption's own top, below the margin it opened with.
    float top = caption.bottom;
    if (caption.endLine > caption.firstLine) {
        top = std::min(top, item_.lines[caption.firstLine].top);
    }
    if (caption.endBox > caption.firstBox) {
        top = std::min(top, item_.boxes[caption.firstBox].top);
    }
    // Example: caption from 100 to 130 and rows ending at 300 move the caption down by 170, to
    // 270..300, and the rows up by 30, to 100..270.
    const float up = caption.bottom - top, down = rowsBottom - caption.bottom;
    auto shift = [&](std::size_t fromLine, std::size_t toLine, std::size_t fromBox,
                     std::size_t toBox, float by) {
        for (std::size_t l = fromLine; l < toLine; ++l) {
            item_.lines[l].top += by;
        }
        for (std::size_t b = fromBox; b < toBox; ++b) {
            item_.boxes[b].top += by;
            item_.boxes[b].bottom += by;
        }
    };
    shift(caption.firstLine, caption.endLine, caption.firstBox, caption.endBox, down);
    shift(caption.endLine, endLine, caption.endBox, item_.boxes.size(), -up);
    // Caption and rows are recorded as one range for rows_.
    rows_.emplace_back(static_cast<std::uint32_t>(caption.firstLine),
                       static_cast<std::uint32_t>(endLine));
}

// Lays a caption out at the table's width and horizontal place rather than the container's, when
// the table's columns fit side by side.
void LayoutBuilder::walkCaption(std::uint32_t caption, std::uint32_t table,
                                const ComputedStyle& tableStyle, const ComputedStyle& style) {
    Container within = stack_.back().container;
    TableGrid& grid = tableGrid(table);
    if (!grid.rows.empty()) {
        if (!grid.measured) {
            measureTable(grid, table, kNoNode, tableStyle, within.width);  // every row
        }
        const TableColumns layout = grid.columns >= 2
                                        ? tableColumns(grid, grid.columns, tableStyle, within.width)
                                        : TableColumns{};
        if (!layout.widths.empty()) {
            float width = layout.gap * static_cast<float>(layout.widths.size() - 1);
            for (float column : layout.widths) {
                width += column;
            }
            // Never narrower than the caption's longest word.
            width = std::min(std::max(width, measureCell(caption, style, within.width).min),
                             within.width);
            // A right-to-left table's caption aligns to the right, then follows the table's
            // side-margin offset.
            if (tableStyle.direction == Direction::Rtl) {
                within.x += within.width - width;
            }
            within.x += grid.offset;
            within.width = width;
        }
    }
    walkBlock(caption, style, within, true);
}

// Collects a row's element children, skipping hidden ones, with their styles and grid places,
// appending to the three output vectors in step.
void LayoutBuilder::rowCells(const TableGrid& grid, std::uint32_t row,
                             const ComputedStyle& rowStyle, std::vector<std::uint32_t>& cells,
                             std::vector<ComputedStyle>& styles, std::vector<CellPlace>& places) {
    auto placed = grid.cells.find(row);
    for (std::uint32_t child = dom_.firstChild(row); child != kNoNode;
         child = dom_.nextSibling(child)) {
        if (dom_.node(child).isText) {
            continue;
        }
        ComputedStyle cellStyle = styles_.compute(resolver_, dom_, child, rowStyle);
        if (cellStyle.display == Display::None) {
            continue;
        }
        // Without a place in the grid a cell takes the next column by count, spanning one column
        // and one row; when the grid lists the cell more than once, the last entry wins.
        CellPlace place{static_cast<int>(places.size()), 1, 1};
        if (placed != grid.cells.end()) {
            for (const auto& [cell, where] : placed->second) {
                if (cell == child) {
                    place = where;
                }
            }
        }
        cells.push_back(child);
        styles.push_back(std::move(cellStyle));
        places.push_back(place);
    }
}

// Builds a table's grid once and caches it in grids_ for every later row and caption.
TableGrid& LayoutBuilder::tableGrid(std::uint32_t table) {
    auto found = grids_.find(table);
    if (found == grids_.end()) {
        found = grids_.emplace(table, PlaceCells(dom_, table)).first;
    }
    return found->second;
}

// Measures every cell of the table, or only row when the table's style is not on the stack or it
// has no rows, and stores the merged column needs in the grid.
void LayoutBuilder::measureTable(TableGrid& grid, std::uint32_t table, std::uint32_t row,
                                 const ComputedStyle& rowStyle, float width) {
    // Marked measured first, so callers measure at most once per grid.
    grid.measured = true;
    const ComputedStyle* tableStyle = nullptr;
    for (auto it = stack_.rbegin(); it != stack_.rend() && table != kNoNode; ++it) {
        if (it->node == table) {
            tableStyle = it->style;
            break;
        }
    }
    std::vector<std::uint32_t> rows = grid.rows;
    // Without the table's style only the given row is measured, which also keeps the style lookups
    // below from running without it.
    if (!tableStyle || rows.empty()) {
        rows = {row};
    }
    if (tableStyle) {
        grid.fixedWidth = tableStyle->width;
        grid.percentWidth = tableStyle->widthPercent;
        if (tableStyle->width <= 0 && tableStyle->widthPercent <= 0) {
            // An HTML width attribute is used only when the style gives no width.
            presentationalWidth(table, grid.fixedWidth, grid.percentWidth);
        }
    }
    std::vector<std::pair<CellPlace, WidthNeed>> needs;
    std::map<std::uint32_t, ComputedStyle> groups;
    for (std::uint32_t tr : rows) {
        ComputedStyle trStyle = rowStyle;
        // The given row already has its style; other rows are styled from the table or, under a
        // row group, from the group, each group computed once.
        if (tr != row) {
            const std::uint32_t parent = dom_.node(tr).parent;
            if (parent == table) {
                trStyle = styles_.compute(resolver_, dom_, tr, *tableStyle);
            } else {
                auto group = groups.find(parent);
                if (group == groups.end()) {
                    group =
                        groups
                            .emplace(parent, styles_.compute(resolver_, dom_, parent, *tableStyle))
                            .first;
                }
                if (group->second.display == Display::None) {
                    continue;
                }
                trStyle = styles_.compute(resolver_, dom_, tr, group->second);
            }
            if (trStyle.display == Display::None) {
                continue;
            }
        }
        std::vector<std::uint32_t> cells;
        std::vector<ComputedStyle> styles;
        std::vector<CellPlace> places;
        rowCells(grid, tr, trStyle, cells, styles, places);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Each cell's need is kept with its place so ColumnNeeds can spread spanning cells
            // over their columns.
            needs.emplace_back(places[i], measureCell(cells[i], styles[i], width));
            grid.columns = std::max(grid.columns, places[i].column + places[i].span);
        }
    }
    // Widths from col and colgroup elements join the needs as single-column entries.
    if (tableStyle) {
        columnWidths(table, *tableStyle, needs);
    }
    grid.needs = ColumnNeeds(grid.columns, needs);
}

// Adds width needs from a table's col and colgroup children, numbering columns in document order.
void LayoutBuilder::columnWidths(std::uint32_t table, const ComputedStyle& tableStyle,
                                 std::vector<std::pair<CellPlace, WidthNeed>>& needs) const {
    int column = 0;
    auto addColumns = [&](std::uint32_t element, const ComputedStyle& style) {
        const std::string* spanText = dom_.attribute(element, "span");
        // A span attribute counts from 1 to 64 columns; the column counter advances for each even
        // when no width is given, so later columns keep their index.
        const int span = spanText ? std::clamp(std::atoi(spanText->c_str()), 1, 64) : 1;
        WidthNeed need;
        if (style.width > 0) {
            need.fixed = style.width;
        } else if (style.widthPercent > 0) {
            need.percent = style.widthPercent;
        } else {
            presentationalWidth(element, need.fixed, need.percent);
        }
        for (int c = 0; c < span; ++c, ++column) {
            if (need.fixed > 0 || need.percent > 0) {
                needs.emplace_back(CellPlace{column, 1, 1}, need);
            }
        }
    };
    for (std::uint32_t child = dom_.firstChild(table); child != kNoNode;
         child = dom_.nextSibling(child)) {
        if (dom_.node(child).isText) {
            continue;
        }
        const std::string& name = dom_.name(child);
        if (name != "col" && name != "colgroup") {
            continue;
        }
        const ComputedStyle style = resolver_.compute(dom_, child, tableStyle);
        bool hasColumns = false;
        for (std::uint32_t col = dom_.firstChild(child); col != kNoNode && name == "colgroup";
             col = dom_.nextSibling(col)) {
            if (!dom_.node(col).isText && dom_.name(col) == "col") {
                addColumns(col, resolver_.compute(dom_, col, style));
                hasColumns = true;
            }
        }
        // A colgroup with no col children stands for its own span of columns.
        if (!hasColumns) {
            addColumns(child, style);  // a col, or a colgroup standing for its span
        }
    }
}

// Measures a cell's least and widest content width by walking it in measuring mode and undoing all
// output; the result includes its side margins, borders and padding.
WidthNeed LayoutBuilder::measureCell(std::uint32_t cell, const ComputedStyle& style, float width) {
    float insets[2];  // right, left
    float paddings = 0;
    // insets[0] holds the right side (1) and insets[1] the left (3); percent margins and padding
    // resolve against width, and only positive padding counts toward paddings.
    for (int side : {1, 3}) {
        const float margin = style.percentMask & (1u << side) ? width * style.percent[side] / 100
                                                              : style.margin[side];
        const float padding = style.percentMask & (1u << (4 + side))
                                  ? width * style.percent[4 + side] / 100
                                  : style.padding[side];
        insets[side / 2] = margin + style.border[side] + padding;
        paddings += std::max(padding, 0.0f);
    }
    Measure measure{0, insets[0], {}};
    // measuring_ points at this Measure during the walk and is put back after, so nested cell
    // measures each record into their own.
    Snapshot before = snapshot();
    Measure* outer = measuring_;
    measuring_ = &measure;
    walkBlock(cell, style, {0, width}, true);
    flush();
    measuring_ = outer;
    restore(before);
    WidthNeed need;
    // The least width is never below the side insets, and the widest never below the least; both
    // add kMeasureSlack.
    need.min = std::max(measure.widths.min, insets[0] + insets[1]) + kMeasureSlack;
    need.max = std::max(measure.widths.max + kMeasureSlack, need.min);
    need.padding = paddings;
    // A fixed width is stored with the insets added, while a percent is stored as given.
    if (style.width > 0) {
        need.fixed = style.width + insets[0] + insets[1];
    } else if (style.widthPercent > 0) {
        need.percent = style.widthPercent;
    } else {
        presentationalWidth(cell, need.fixed, need.percent);
        if (need.fixed > 0) {
            need.fixed += insets[0] + insets[1];
        }
    }
    return need;
}

// Reads an HTML width attribute, writing percent (capped at 100) when it contains a % sign or
// otherwise pixels scaled by dpi/96; invalid values leave both outputs untouched.
void LayoutBuilder::presentationalWidth(std::uint32_t element, float& pixels,
                                        float& percent) const {
    const std::string* text = dom_.attribute(element, "width");
    if (!text) {
        return;
    }
    const float value = static_cast<float>(std::atof(text->c_str()));
    // Zero, negative, unparsable and values over 100000 are ignored.
    if (!(value > 0) || value > 1e5f) {
        return;
    }
    if (text->find('%') != std::string::npos) {
        percent = std::min(value, 100.0f);
    } else {
        pixels = value * params_.dpi / 96.0f;
    }
}

}  // namespace engine
