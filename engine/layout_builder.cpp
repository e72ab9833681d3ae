/*
 * Builds an ItemLayout from a styled DOM. build finds the root element and its body, takes their
 * background, walks the body's blocks, flushes the block still open, merges table row ranges and
 * paginates, then trims every vector. beginContent opens a block only at its first inline content,
 * and appendPiece then adds text with its runs to that block, and also to the ::first-line copy
 * while that is on. fontOf and glyphFont give fonts small indexes, one by style and the other by
 * Pango font. snapshot and restore record and then cut back the sizes of the output vectors and
 * the pending state, so that work done after a snapshot can be dropped.
 */
#include "engine/layout_builder_impl.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "engine/flow_map.h"
#include "engine/generated_content.h"
#include "engine/text_direction.h"
#include "platform/base/memory.h"

namespace engine {

namespace {

// Bullet styles put a space after their counter text, and numbered styles put a period and a
// space. None gives an empty string, which beginContent takes to mean no marker.
std::string MarkerText(ListStyle style, int index) {
    switch (style) {
        case ListStyle::None:
            return "";
        case ListStyle::Disc:
        case ListStyle::Circle:
        case ListStyle::Square:
            return CounterText(style, index) + " ";
        default:
            return CounterText(style, index) + ". ";
    }
}

// How text sits on its line: raised, lowered or on the baseline (top, middle and bottom place
// cells, not text).
VerticalAlign RunAlign(const ComputedStyle& style) {
    return style.verticalAlign == VerticalAlign::Super || style.verticalAlign == VerticalAlign::Sub
               ? style.verticalAlign
               : VerticalAlign::Baseline;
}

}  // namespace

// build moves item_ out at the end, and LayoutItem makes a fresh builder for each layout.
ItemLayout LayoutBuilder::build() {
    // A glyph for about every byte of text: the glyphs of a long chapter (megabytes) are
    // made in room taken at once, not grown by doubling into fresh pages again and again.
    item_.glyphs.reserve(dom_.textBytes() + 64);
    platform::PopulatePages(item_.glyphs.data(), item_.glyphs.capacity() * sizeof(Glyph));
    std::uint32_t root = kNoNode;
    // The first element among the top-level nodes is the root. With none, nothing is walked, but
    // flush and Paginate still run.
    for (std::uint32_t id = dom_.firstTopLevel(); id != kNoNode; id = dom_.nextSibling(id)) {
        if (!dom_.node(id).isText) {
            root = id;
            break;
        }
    }
    if (root != kNoNode) {
        pictureIsPage_ = dom_.name(root) == "svg";
        ComputedStyle rootStyle = resolver_.compute(dom_, root, resolver_.initial());
        // An auto direction follows what the document's text says, and the book's direction only
        // when that gives no answer.
        if (rootStyle.direction == Direction::Auto &&
            WritesRightToLeft(dom_, root).value_or(params_.rightToLeftBook)) {
            rootStyle.direction = Direction::Rtl;
        }
        std::uint32_t body = kNoNode;
        // The loop never breaks, so when there are several body children the last one is used.
        for (std::uint32_t id = dom_.firstChild(root); id != kNoNode; id = dom_.nextSibling(id)) {
            if (!dom_.node(id).isText && dom_.name(id) == "body") {
                body = id;
            }
        }
        item_.hasBackground = rootStyle.hasBackground;
        item_.background = rootStyle.background;
        if (body == kNoNode) {
            walkBlock(root, rootStyle, {0, params_.contentWidth});
        } else {
            ComputedStyle bodyStyle = resolver_.compute(dom_, body, rootStyle);
            // The body's background replaces the root's only when the body has one.
            if (bodyStyle.hasBackground) {
                item_.hasBackground = true;
                item_.background = bodyStyle.background;
            }
            walkBlock(body, bodyStyle, {0, params_.contentWidth});
        }
    }
    flush();
    // Rows of a table inside a cell lie within their outer row's range.
    std::sort(rows_.begin(), rows_.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
    for (const auto& row : rows_) {
        if (rows.empty() || row.first >= rows.back().second) {
            rows.push_back(row);
        } else {
            rows.back().second = std::max(rows.back().second, row.second);
        }
    }
    Paginate(item_, params_.contentHeight, rows);
    // A whole book's layouts stay in memory: no growth slack. The glyphs' room was taken
    // for about a glyph a byte: copying a long chapter's glyphs to give back a little of it
    // would hold them twice.
    platform::ShrinkToFit(item_.glyphs);
    platform::ShrinkToFit(item_.glyphRuns);
    platform::ShrinkToFit(item_.lines);
    item_.segments.shrink_to_fit();
    item_.blocks.shrink_to_fit();
    item_.boxes.shrink_to_fit();
    for (Block& block : item_.blocks) {
        block.text.shrink_to_fit();
        block.runs.shrink_to_fit();
        block.edges.shrink_to_fit();
    }
    return std::move(item_);
}

std::uint16_t LayoutBuilder::fontOf(const ComputedStyle& style) {
    FontSpec wanted{style.fontFamily, style.fontSize, style.italic, style.weight};
    // A linear search over the fonts so far: equal specs share one index, so runs can compare
    // fonts by index alone.
    for (std::size_t i = 0; i < item_.fonts.size(); ++i) {
        if (item_.fonts[i] == wanted) {
            return static_cast<std::uint16_t>(i);
        }
    }
    item_.fonts.push_back(wanted);
    return static_cast<std::uint16_t>(item_.fonts.size() - 1);
}

void LayoutBuilder::beginContent() {
    // Called before every piece of inline content, but only the first call after a flush opens a
    // block.
    if (open_) {
        return;
    }
    open_ = true;
    block_ = Block();
    rightTail_ = {0, 0};
    markerEnd_ = 0;
    const BlockContext& context = stack_.back();
    const ComputedStyle& style = *context.style;
    block_.font = fontOf(style);
    block_.color = style.color;
    block_.x = context.container.x;
    block_.width = std::max(context.container.width, 1.0f);
    // A block that continues one broken off gets no indent. Otherwise percent bit 8 makes the
    // indent a share of the container width: 5% of 400 px is 20 px.
    block_.textIndent = continuing_ ? 0
                        : style.percentMask & (1u << 8)
                            ? context.container.width * style.percent[8] / 100
                            : style.textIndent;
    continuing_ = false;
    block_.lineHeight = style.lineHeight;
    block_.align = style.align;
    block_.whiteSpace = style.whiteSpace;
    blockDirection_ = style.direction;
    lastSpace_ = true;
    // A pending ::first-line styles only this one block, so the pending flag is cleared.
    firstLineOn_ = pendingFirstLine_;
    pendingFirstLine_ = false;
    if (capWidth_ > 0) {
        // A waiting drop cap takes at most half the block's width.
        block_.floatWidth = std::min(capWidth_, block_.width * 0.5f);
        block_.floatLines = 1;  // until the lines it reaches are known
        capWidth_ = 0;
    }
    if (pendingMarker_.node != kNoNode) {
        std::string marker = MarkerText(pendingMarker_.style, pendingMarker_.index);
        if (!marker.empty()) {
            // The marker maps to its list item at offset 0 and is flagged as generated. markerEnd_
            // records the byte where the item's own text begins.
            item_.segments.push_back({blockIndex(), 0, pendingMarker_.node, 0, true});
            appendPiece(marker, *pendingMarker_.computed);
            markerEnd_ = static_cast<std::uint32_t>(block_.text.size());
        }
        // Cleared even when the marker text is empty, so a marker is used at most once.
        pendingMarker_.node = kNoNode;
    }
}

void LayoutBuilder::appendRunTo(std::vector<InlineRun>& runs, std::size_t start, std::size_t length,
                                const ComputedStyle& style, float boxWidth, float boxHeight) {
    const auto end = static_cast<std::uint32_t>(start + length);
    std::uint16_t font = fontOf(style);
    // Hidden text keeps its place on the line; it is only not drawn.
    const std::uint32_t color = style.hidden ? kInvisibleColor : style.color;
    // A text piece extends the last run when it starts where that run ends and every look matches.
    // Two pieces "ab" and "cd" in one style make a single run covering 0..4. Image boxes never
    // merge, in either direction.
    if (boxWidth == 0 && !runs.empty()) {
        InlineRun& last = runs.back();
        if (last.end == start && last.font == font && last.color == color &&
            last.underline == style.underline && last.lineThrough == style.lineThrough &&
            last.verticalAlign == RunAlign(style) && last.boxWidth == 0 &&
            last.letterSpacing == style.letterSpacing && last.hyphensNone == style.hyphensNone) {
            last.end = end;
            return;
        }
    }
    InlineRun run;
    run.start = static_cast<std::uint32_t>(start);
    run.end = end;
    run.font = font;
    run.color = color;
    run.underline = style.underline;
    run.lineThrough = style.lineThrough;
    run.verticalAlign = RunAlign(style);
    run.boxWidth = boxWidth;
    run.boxHeight = boxHeight;
    // An image box gets no letter spacing.
    run.letterSpacing = boxWidth > 0 ? 0 : style.letterSpacing;
    run.hyphensNone = style.hyphensNone;
    runs.push_back(run);
}

void LayoutBuilder::appendPiece(const std::string& text, const ComputedStyle& style, float boxWidth,
                                float boxHeight) {
    appendRunTo(block_.runs, block_.text.size(), text.size(), style, boxWidth, boxHeight);
    block_.text += text;
    // While ::first-line applies, the same piece also goes into the first-line copy, with runs
    // made from its first-line style at that copy's own byte offsets.
    if (firstLineOn_) {
        appendRunTo(block_.firstLineRuns, block_.firstLineText.size(), text.size(),
                    firstLineStyleOf(style), boxWidth, boxHeight);
        block_.firstLineText += text;
    }
}

std::uint16_t LayoutBuilder::glyphFont(PangoFont* font) {
    // Cached by PangoFont pointer. The description uses the absolute size and is copied into
    // glyphFonts before both C strings are freed.
    auto it = glyphFontIds_.find(font);
    if (it != glyphFontIds_.end()) {
        return it->second;
    }
    PangoFontDescription* description = pango_font_describe_with_absolute_size(font);
    char* text = pango_font_description_to_string(description);
    auto id = static_cast<std::uint16_t>(item_.glyphFonts.size());
    item_.glyphFonts.emplace_back(text);
    context_.noteFont(item_.glyphFonts.back(), font);
    g_free(text);
    pango_font_description_free(description);
    glyphFontIds_.emplace(font, id);
    return id;
}

LayoutBuilder::Snapshot LayoutBuilder::snapshot() const {
    // Only sizes and scalar state are recorded, so restore can drop entries added later but cannot
    // undo changes to entries that already existed. Fonts and glyph fonts are not recorded, so
    // those added after a snapshot stay.
    return {item_.blocks.size(),
            item_.lines.size(),
            item_.segments.size(),
            item_.links.size(),
            item_.images.size(),
            item_.boxes.size(),
            item_.glyphRuns.size(),
            item_.glyphs.size(),
            rows_.size(),
            cursor_,
            pendingMargin_,
            pendingBreak_,
            lastSpace_,
            markerRun_,
            inlineDecorations_,
            tables_,
            generated_,
            pendingFirstLine_,
            pendingFirstLetter_,
            capWidth_,
            capBottom_};
}

void LayoutBuilder::restore(const Snapshot& saved) {
    // Shrinking each vector to its recorded size drops everything appended since the snapshot.
    item_.blocks.resize(saved.blocks);
    item_.lines.resize(saved.lines);
    item_.segments.resize(saved.segments);
    item_.links.resize(saved.links);
    item_.images.resize(saved.images);
    item_.boxes.resize(saved.boxes);
    item_.glyphRuns.resize(saved.runs);
    item_.glyphs.resize(saved.glyphs);
    rows_.resize(saved.rows);
    cursor_ = saved.cursor;
    pendingMargin_ = saved.margin;
    pendingBreak_ = saved.pendingBreak;
    lastSpace_ = saved.lastSpace;
    markerRun_ = saved.markerRun;
    inlineDecorations_ = saved.decorations;
    tables_ = saved.tables;
    generated_ = saved.generated;
    pendingFirstLine_ = saved.pendingFirstLine;
    pendingFirstLetter_ = saved.pendingFirstLetter;
    capWidth_ = saved.capWidth;
    capBottom_ = saved.capBottom;
}

ItemLayout LayoutItem(TextContext& context, const Dom& dom, const StyleResolver& resolver,
                      const ImageSizer& imageSizer, const LayoutParams& params,
                      const PictureWatch& pictureWatch) {
    ItemLayout layout =
        LayoutBuilder(context, dom, resolver, imageSizer, params, pictureWatch).build();
    // Runs on the finished layout, after the builder and its state are gone.
    NoteSegmentNodes(layout, dom);
    return layout;
}

}  // namespace engine
