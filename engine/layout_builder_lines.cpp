#include "engine/layout_builder_impl.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/text_direction.h"

namespace engine {

namespace {

// Ends the runs at `size` bytes, dropping those left empty.
void ClipRuns(std::vector<InlineRun>& runs, std::uint32_t size) {
    for (InlineRun& run : runs) {
        run.end = std::min(run.end, size);
    }
    runs.erase(std::remove_if(runs.begin(), runs.end(),
                              [](const InlineRun& run) { return run.start >= run.end; }),
               runs.end());
}

// A long chapter's lines and glyph runs (megabytes of them) get room for what the rest of its
// text will make, from what the text so far made, once they are many and full: grown by
// doubling they would be held twice at each step, and once more when the slack is given back.
template <typename T>
void ReserveAhead(std::vector<T>& items, std::size_t textBytes, std::size_t textSeen,
                  std::size_t coming = 0) {
    constexpr std::size_t kFrom = 32768;
    if (items.size() < kFrom || items.size() + coming + 256 <= items.capacity() || textSeen == 0) {
        return;
    }
    const double ahead = static_cast<double>(items.size()) * textBytes / textSeen * 1.02;
    items.reserve(std::max(items.size() + coming + items.size() / 8,
                           static_cast<std::size_t>(std::min(ahead, 4e9))));
}

}  // namespace

void LayoutBuilder::flush() {
    pieceFull_ = false;
    if (!open_) {
        return;
    }
    open_ = false;
    const bool styledFirstLine = firstLineOn_;
    firstLineOn_ = false;
    std::uint32_t index = blockIndex();
    if (!trimOpenBlock(index, styledFirstLine)) {
        return;
    }
    auto size = static_cast<std::uint32_t>(block_.text.size());
    takeBreakBefore(index);
    float top = cursor_ + pendingMargin_;
    pendingMargin_ = 0;
    block_.firstLine = static_cast<std::uint32_t>(item_.lines.size());
    settleBlockSides(size, styledFirstLine);
    if (block_.floatWidth > 0 && capBottom_ >= 0) {
        countLinesBesideCap(top);
    }
    if (measuring_) {
        measureOpenBlock();
        return;
    }
    textSeen_ += block_.text.size();
    const std::vector<InlineDecoration> spans = takeDecorations(index, size);
    // The frames need the characters' boxes: taken from the same breaking as the lines.
    std::vector<std::vector<CharBox>> carets;
    top = placeLines(index, top, spans.empty() ? nullptr : &carets);
    block_.lineCount = static_cast<std::uint32_t>(item_.lines.size()) - block_.firstLine;
    decorateInlines(spans, size, carets);
    cursor_ = top;
    if (capBottom_ >= 0) {
        cursor_ = std::max(cursor_, capBottom_);
        capBottom_ = -1;
    }
    item_.blocks.push_back(std::move(block_));
}

bool LayoutBuilder::trimOpenBlock(std::uint32_t index, bool styledFirstLine) {
    if (block_.whiteSpace == WhiteSpace::Normal || block_.whiteSpace == WhiteSpace::NoWrap) {
        while (!block_.text.empty() && block_.text.back() == ' ') {
            block_.text.pop_back();
        }
    }
    auto size = static_cast<std::uint32_t>(block_.text.size());
    ClipRuns(block_.runs, size);
    if (!styledFirstLine) {
        block_.firstLineText.clear();
        block_.firstLineRuns.clear();
    }
    block_.runs.erase(std::remove_if(block_.runs.begin(), block_.runs.end(),
                                     [](const InlineRun& run) { return run.start >= run.end; }),
                      block_.runs.end());
    block_.edges.erase(std::remove_if(block_.edges.begin(), block_.edges.end(),
                                      [&](const InlineEdge& edge) { return edge.byte >= size; }),
                       block_.edges.end());
    while (!item_.images.empty() && item_.images.back().block == index &&
           item_.images.back().byte >= size) {
        item_.images.pop_back();
    }
    while (!item_.segments.empty() && item_.segments.back().block == index &&
           item_.segments.back().byte >= size && size > 0) {
        item_.segments.pop_back();
    }
    if (block_.text.empty()) {
        while (!item_.segments.empty() && item_.segments.back().block == index) {
            item_.segments.pop_back();
        }
        for (auto it = item_.links.begin(); it != item_.links.end();) {
            it = it->block == index ? item_.links.erase(it) : it + 1;
        }
        return false;
    }
    for (LinkSpan& link : item_.links) {
        if (link.block == index) {
            link.endByte = std::min(link.endByte, size);
        }
    }
    return true;
}

void LayoutBuilder::takeBreakBefore(std::uint32_t index) {
    block_.breakBefore = pendingBreak_;
    pendingBreak_ = false;
    // A page-number marker of the printed book that stands in a block of its own just
    // before a forced break belongs to what follows: the break moves before it, so the
    // marker does not make a screen of its own.
    const bool markerOnly = holdsOnlyPageMarkers(index);
    if (block_.breakBefore && !markerOnly && markerRun_ != kNoBlock) {
        item_.blocks[markerRun_].breakBefore = true;
        block_.breakBefore = false;
    }
    markerRun_ = markerOnly ? (markerRun_ == kNoBlock ? index : markerRun_) : kNoBlock;
}

void LayoutBuilder::settleBlockSides(std::uint32_t size, bool styledFirstLine) {
    block_.rtl = blockDirection_ == Direction::Rtl ||
                 (blockDirection_ == Direction::Auto && StartsRightToLeft(block_.text, markerEnd_));
    if (rightTail_.second >= size && rightTail_.first < size && rightTail_.first > 0 &&
        !block_.rtl) {
        block_.floatRight = rightTail_.first;
    }
    rightTail_ = {0, 0};
    if (markerEnd_ > 0) {
        hangMarker();
    }
    if (styledFirstLine) {
        settleFirstLine(size);
    }
}

void LayoutBuilder::countLinesBesideCap(float top) {
    BreakBlock(context_, item_, block_, brokenLines_, nullptr, nullptr);
    int reached = 0;
    for (float y = top;
         reached < static_cast<int>(brokenLines_.size()) && y < capBottom_ - 0.5f && reached < 16;
         ++reached) {
        y += lineHeightOf(brokenLines_[reached], block_.lineHeight);
    }
    block_.floatLines = static_cast<std::uint16_t>(std::max(reached, 1));
}

void LayoutBuilder::measureOpenBlock() {
    const IntrinsicWidths widths = blockWidths_.measure(context_, item_, block_);
    const float start = block_.x - measuring_->origin;
    measuring_->widths.min =
        std::max(measuring_->widths.min, start + widths.min + measuring_->rightInset);
    measuring_->widths.max =
        std::max(measuring_->widths.max, start + widths.max + measuring_->rightInset);
    // What is measured is taken back: its lines are never needed.
    item_.blocks.push_back(std::move(block_));
}

float LayoutBuilder::placeLines(std::uint32_t index, float top,
                                std::vector<std::vector<CharBox>>* carets) {
    GlyphSink sink;
    sink.fontIndex = [this](PangoFont* font) { return glyphFont(font); };
    sink.runs = &item_.glyphRuns;
    sink.glyphs = &item_.glyphs;
    // Runs of the block's lines: one for each of its runs at the least, and a line holds a few
    // bytes of text. What the text before the block made tells what the rest will.
    ReserveAhead(item_.glyphRuns, dom_.textBytes(), textSeen_ - block_.text.size(),
                 block_.runs.size() + block_.text.size() / 4);
    BreakBlock(context_, item_, block_, brokenLines_, &sink, carets);
    ReserveAhead(item_.lines, dom_.textBytes(), textSeen_, brokenLines_.size());
    for (const BrokenLine& broken : brokenLines_) {
        const float natural = broken.ascent + broken.descent;
        const float height = lineHeightOf(broken, block_.lineHeight);
        Line line;
        line.block = index;
        line.startByte = broken.startByte;
        line.endByte = broken.endByte;
        line.top = top;
        line.height = height;
        line.baseline = (height - natural) / 2 + broken.ascent;
        line.x = broken.x;
        line.firstRun = broken.firstRun;
        line.runCount = broken.runCount;
        top += height;
        item_.lines.push_back(line);
    }
    return top;
}

void LayoutBuilder::settleFirstLine(std::uint32_t size) {
    std::string& text = block_.firstLineText;
    text.resize(std::min<std::size_t>(text.size(), size));
    ClipRuns(block_.firstLineRuns, static_cast<std::uint32_t>(text.size()));
    if (text.empty()) {
        block_.firstLineRuns.clear();
        return;
    }
    // The first line is taken from this text, so the rest of the paragraph need not be
    // kept (or shaped again at every break) in the first line's style: a prefix a little
    // longer than any line can be (no character is narrower than a fifth of an em), cut
    // after a space, ends the first line where the whole text would.
    float smallest = item_.fonts[block_.font].size;
    for (const InlineRun& run : block_.firstLineRuns) {
        smallest = std::min(smallest, item_.fonts[run.font].size);
    }
    const auto longest = static_cast<std::size_t>(block_.width / std::max(smallest * 0.2f, 1.0f));
    std::size_t prefix = 0;
    for (std::size_t chars = 0; prefix < text.size() && chars < longest + 8; ++chars) {
        prefix += platform::Utf8SequenceLength(static_cast<unsigned char>(text[prefix]));
    }
    while (prefix < text.size() && text[prefix] != ' ') {
        prefix += platform::Utf8SequenceLength(static_cast<unsigned char>(text[prefix]));
    }
    prefix = std::min(prefix + 1, text.size());
    text.resize(prefix);
    text.shrink_to_fit();
    ClipRuns(block_.firstLineRuns, static_cast<std::uint32_t>(prefix));
    block_.firstLineRuns.shrink_to_fit();
}

std::vector<LayoutBuilder::InlineDecoration> LayoutBuilder::takeDecorations(std::uint32_t index,
                                                                            std::uint32_t size) {
    // Taken in place: the frames of a paragraph of framed links are megabytes.
    std::vector<InlineDecoration> spans = std::move(inlineDecorations_);
    inlineDecorations_.clear();
    for (InlineDecoration& entry : spans) {
        if (entry.block > index) {
            inlineDecorations_.push_back(entry);  // of a block still to come
        }
    }
    spans.erase(std::remove_if(spans.begin(), spans.end(),
                               [&](const InlineDecoration& entry) {
                                   return entry.block != index || !entry.closed ||
                                          entry.end <= entry.start || entry.start >= size;
                               }),
                spans.end());
    return spans;
}

void LayoutBuilder::decorateInlines(const std::vector<InlineDecoration>& spans, std::uint32_t size,
                                    const std::vector<std::vector<CharBox>>& carets) {
    if (spans.empty()) {
        return;
    }
    const Block& block = block_;
    // Each span looks only at the lines and characters it covers, so that a paragraph of
    // many framed links costs as much as its text: each line's characters in byte order, and
    // the bytes the lines before and after a line reach, to find a span's first and last lines.
    const std::size_t lineCount = std::min<std::size_t>(block.lineCount, carets.size());
    std::vector<std::vector<CharBox>> byByte(lineCount);
    std::vector<std::uint32_t> reachedBefore(lineCount), reachedAfter(lineCount);
    for (std::size_t l = 0; l < lineCount; ++l) {
        byByte[l] = carets[l];
        std::stable_sort(byByte[l].begin(), byByte[l].end(),
                         [](const CharBox& a, const CharBox& b) { return a.byte < b.byte; });
        const std::uint32_t last = byByte[l].empty() ? 0 : byByte[l].back().byte;
        reachedBefore[l] = std::max(l > 0 ? reachedBefore[l - 1] : 0, last);
    }
    for (std::size_t l = lineCount; l-- > 0;) {
        const std::uint32_t first = byByte[l].empty() ? UINT32_MAX : byByte[l].front().byte;
        reachedAfter[l] = std::min(l + 1 < lineCount ? reachedAfter[l + 1] : UINT32_MAX, first);
    }
    auto byteBelow = [](const CharBox& box, std::uint32_t byte) { return box.byte < byte; };
    for (const InlineDecoration& span : spans) {
        const InlineFrame& style = span.frame;
        const std::uint32_t spanEnd = std::min(span.end, size);
        const auto firstLine = static_cast<std::size_t>(
            std::lower_bound(reachedBefore.begin(), reachedBefore.end(), span.start) -
            reachedBefore.begin());
        for (std::size_t l = firstLine; l < lineCount && reachedAfter[l] < spanEnd; ++l) {
            float x0 = 1e9f, x1 = -1e9f;
            for (auto box =
                     std::lower_bound(byByte[l].begin(), byByte[l].end(), span.start, byteBelow);
                 box != byByte[l].end() && box->byte < spanEnd; ++box) {
                x0 = std::min(x0, box->x0);
                x1 = std::max(x1, box->x1);
            }
            if (x1 < x0 || carets[l].empty()) {
                continue;
            }
            const Line& line = item_.lines[block.firstLine + l];
            const bool first = carets[l].front().byte <= span.start;
            const bool last = line.endByte >= spanEnd;
            BoxDecoration box;
            std::copy(std::begin(style.border), std::end(style.border), std::begin(box.border));
            std::copy(std::begin(style.borderColor), std::end(style.borderColor),
                      std::begin(box.borderColor));
            std::copy(std::begin(style.borderStyle), std::end(style.borderStyle),
                      std::begin(box.borderStyle));
            box.hasBackground = style.hasBackground;
            box.background = style.background;
            const float baseline = line.top + line.baseline;
            box.top = baseline - style.fontSize * 0.8f - style.padding[0] - box.border[0];
            box.bottom = baseline + style.fontSize * 0.2f + style.padding[2] + box.border[2];
            // The first and last characters' boxes hold the element's sides (its margin
            // outside the border).
            const InlineSides sides = inlineSides(style);
            const float left = x0 + (first ? sides.marginBefore : 0);
            const float right = x1 - (last ? sides.marginAfter : 0);
            box.x = block.x + left;
            box.width = std::max(right - left, 0.0f);
            if (!first) {
                box.border[3] = 0;
            }
            if (!last) {
                box.border[1] = 0;
            }
            item_.boxes.push_back(box);
        }
    }
}

bool LayoutBuilder::holdsOnlyPageMarkers(std::uint32_t index) const {
    bool any = false;
    for (auto it = item_.segments.rbegin(); it != item_.segments.rend() && it->block == index;
         ++it) {
        if (!insidePageMarker(it->node)) {
            return false;
        }
        any = true;
    }
    return any;
}

bool LayoutBuilder::insidePageMarker(std::uint32_t node) const {
    for (int depth = 0; node != kNoNode && depth < 4; ++depth, node = dom_.node(node).parent) {
        if (dom_.node(node).isText) {
            continue;
        }
        for (const char* name : {"type", "epub:type"}) {
            const std::string* type = dom_.attribute(node, name);
            if (type && type->find("pagebreak") != std::string::npos) {
                return true;
            }
        }
        const std::string* role = dom_.attribute(node, "role");
        if (role && *role == "doc-pagebreak") {
            return true;
        }
    }
    return false;
}

void LayoutBuilder::hangMarker() {
    std::uint32_t end = markerEnd_;
    markerEnd_ = 0;
    if (!AlignsToStart(block_)) {
        return;
    }
    std::vector<std::vector<CharBox>> carets;
    BreakBlock(context_, item_, block_, brokenLines_, nullptr, &carets);
    if (carets.empty() || carets[0].empty()) {
        return;
    }
    float markerWidth = 0;
    for (const CharBox& box : carets[0]) {
        if (box.byte < end) {
            markerWidth += box.x1 - box.x0;
        }
    }
    const float room = block_.rtl ? params_.contentWidth - (block_.x + block_.width) : block_.x;
    float width = std::min(markerWidth, room);
    if (width > 0) {
        block_.textIndent -= width;
    }
}

}  // namespace engine
