#include "engine/block_width_memo.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace engine {

namespace {

// Floats compare by their bits: -0 and 0 stay apart, as the measuring might tell them.
bool Same(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool SameRuns(const std::vector<InlineRun>& a, const std::vector<InlineRun>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const InlineRun& x, const InlineRun& y) {
            return x.start == y.start && x.end == y.end && x.font == y.font &&
                   x.underline == y.underline && x.lineThrough == y.lineThrough &&
                   x.verticalAlign == y.verticalAlign && x.hyphensNone == y.hyphensNone &&
                   x.color == y.color && Same(x.boxWidth, y.boxWidth) &&
                   Same(x.boxHeight, y.boxHeight) && Same(x.letterSpacing, y.letterSpacing);
        });
}

bool SameEdges(const std::vector<InlineEdge>& a, const std::vector<InlineEdge>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const InlineEdge& x, const InlineEdge& y) {
            return x.byte == y.byte && Same(x.before, y.before) && Same(x.after, y.after);
        });
}

// Every field the line breaker and MeasureBlock read, but those MeasureBlock sets itself
// (width, alignment, a right-floated tail); the text is the memo's key.
bool MeasuresAlike(const Block& a, const Block& b) {
    return a.kind == b.kind && a.font == b.font && a.color == b.color &&
           Same(a.textIndent, b.textIndent) && Same(a.lineHeight, b.lineHeight) &&
           a.whiteSpace == b.whiteSpace && a.rtl == b.rtl && Same(a.floatWidth, b.floatWidth) &&
           a.floatLines == b.floatLines && a.firstLineText == b.firstLineText &&
           SameRuns(a.runs, b.runs) && SameRuns(a.firstLineRuns, b.firstLineRuns) &&
           SameEdges(a.edges, b.edges);
}

// What a kept block takes: its text (the map's key), first line, runs and edges, and about two
// blocks' room for the map's node and the vector it stands in.
std::size_t KeptSize(const Block& block) {
    return 2 * sizeof(Block) + block.text.size() + block.firstLineText.size() +
           (block.runs.size() + block.firstLineRuns.size()) * sizeof(InlineRun) +
           block.edges.size() * sizeof(InlineEdge);
}

}  // namespace

BlockWidthMemo::BlockWidthMemo(std::size_t budget) : budget_(budget) {}

IntrinsicWidths BlockWidthMemo::measure(TextContext& context, const ItemLayout& item,
                                        const Block& block) {
    if (auto found = kept_.find(block.text); found != kept_.end()) {
        for (const Kept& kept : found->second) {
            if (MeasuresAlike(kept.block, block)) {
                return kept.widths;
            }
        }
    }
    ++measured_;
    const IntrinsicWidths widths = MeasureBlock(context, item, block);
    if (const std::size_t size = KeptSize(block); keptBytes_ + size <= budget_) {
        keptBytes_ += size;
        Block key;
        key.kind = block.kind;
        key.font = block.font;
        key.color = block.color;
        key.textIndent = block.textIndent;
        key.lineHeight = block.lineHeight;
        key.whiteSpace = block.whiteSpace;
        key.rtl = block.rtl;
        key.floatWidth = block.floatWidth;
        key.floatLines = block.floatLines;
        key.firstLineText = block.firstLineText;
        key.runs = block.runs;
        key.firstLineRuns = block.firstLineRuns;
        key.edges = block.edges;
        kept_[block.text].push_back({std::move(key), widths});
    }
    return widths;
}

}  // namespace engine
