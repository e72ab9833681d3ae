/*
 * Turns the inline content of a DOM subtree into the open block's text, style runs and location
 * segments. walkNode descends through elements: text nodes go to appendText, ::before and ::after
 * to generate and appendGenerated, and images, SVG, line breaks, floats, links, bidi controls and
 * inline frames to their own steps. Whitespace is collapsed according to white-space, and each
 * piece is preceded by a segment that ties its byte offset in block_.text to a DOM node and a
 * UTF-16 offset. A floating ::first-letter becomes a block of its own between beginCap and
 * finishCap, which records the width and bottom the paragraph wraps around. The flags open_,
 * lastSpace_, pendingFirstLetter_ and pieceFull_ are shared with flush and the block-level walk,
 * so calls must keep them in step.
 */
#include "engine/layout_builder_impl.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>

namespace engine {

namespace {

// Tests a single byte, so only ASCII whitespace collapses; a multi-byte space such as U+00A0 is
// never matched.
bool IsCollapsibleSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The bytes ::first-letter takes at the start of a text: leading spaces, punctuation, the
// letter (or digit) and the punctuation right after it. `found` tells whether the letter is
// there; without it, the punctuation alone (the letter follows in the next text).
std::size_t FirstLetterEnd(std::string_view text, bool& found) {
    // Uses GLib general categories; dash and connector punctuation are not among them, so a
    // leading dash counts as the letter.
    auto punctuation = [](gunichar c) {
        switch (g_unichar_type(c)) {
            case G_UNICODE_OPEN_PUNCTUATION:
            case G_UNICODE_CLOSE_PUNCTUATION:
            case G_UNICODE_INITIAL_PUNCTUATION:
            case G_UNICODE_FINAL_PUNCTUATION:
            case G_UNICODE_OTHER_PUNCTUATION:
                return true;
            default:
                return false;
        }
    };
    found = false;
    std::size_t i = 0, end = 0;
    // Leading spaces are skipped without moving `end`, yet are covered once something is found,
    // since `end` always counts from byte 0. Example: for "“A,” said", the quote gives end 3, A
    // gives end 4 and sets found, the comma gives 5, the closing quote gives 8, and the space then
    // stops the scan at 8.
    while (i < text.size()) {
        const std::size_t length = std::min(
            platform::Utf8SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        const gunichar c = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(length));
        // An invalid (-1) or truncated (-2) sequence stops the scan, keeping what was taken before
        // it.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            break;
        }
        // A space after punctuation alone also stops the scan, leaving found false, so the
        // punctuation is styled and the letter is still awaited.
        if (IsCollapsibleSpace(text[i])) {
            if (found || end > 0) {
                break;
            }
        } else if (punctuation(c)) {
            end = i + length;
        } else if (!found) {
            found = true;
            end = i + length;
        } else {
            // A second letter or digit ends the span: only one letter is ever taken.
            break;
        }
        i += length;
    }
    return end;
}

// The text of a paragraph broken into lines at once (see pieceFull_).
constexpr std::size_t kPieceBytes = 64u << 10;

}  // namespace

// ::first-line overrides only the values the element shares with its block. An equal value is
// treated as inherited and replaced, while a value the element set itself differs and is kept.
ComputedStyle LayoutBuilder::firstLineStyleOf(const ComputedStyle& style) const {
    const ComputedStyle& block = firstLine_.block;
    const ComputedStyle& line = firstLine_.line;
    ComputedStyle out = style;
    auto take = [](auto& value, const auto& blockValue, const auto& lineValue) {
        if (value == blockValue && blockValue != lineValue) {
            value = lineValue;
        }
    };
    take(out.fontFamily, block.fontFamily, line.fontFamily);
    take(out.italic, block.italic, line.italic);
    take(out.weight, block.weight, line.weight);
    take(out.smallCaps, block.smallCaps, line.smallCaps);
    take(out.textTransform, block.textTransform, line.textTransform);
    take(out.color, block.color, line.color);
    take(out.letterSpacing, block.letterSpacing, line.letterSpacing);
    take(out.underline, block.underline, line.underline);
    take(out.lineThrough, block.lineThrough, line.lineThrough);
    if (block.fontSize > 0 && line.fontSize != block.fontSize) {
        out.fontSize = style.fontSize * line.fontSize / block.fontSize;
        if (out.lineHeightFactor > 0) {
            out.lineHeight = out.fontSize * out.lineHeightFactor;
        }
    }
    return out;
}

// Walks the text node byte by byte, emitting collapsed or kept characters into `out`, which is
// written with the current style whenever the style or the segment changes.
void LayoutBuilder::appendText(std::uint32_t node, const ComputedStyle& style) {
    std::string_view text = dom_.text(node);
    WhiteSpace space = style.whiteSpace;
    // Pre and the other modes keep every space; PreLine collapses spaces but keeps newlines, as
    // the check in the loop shows.
    bool collapse =
        space == WhiteSpace::Normal || space == WhiteSpace::NoWrap || space == WhiteSpace::PreLine;
    std::string out;
    // Counts UTF-16 code units: a 4-byte sequence is a surrogate pair and adds 2, any other adds
    // 1. So "é" adds 1 and U+1D400 adds 2.
    std::uint32_t offset = 0;
    bool needSegment = true;
    // ::first-letter: the first letter with the punctuation around it takes its style, as a
    // drop cap of its own when it floats.
    const ComputedStyle* current = &style;
    std::size_t letterEnd = 0;
    bool cap = false;
    // When only punctuation was found, pendingFirstLetter_ stays set, so the next text node
    // supplies the letter in the same style.
    if (pendingFirstLetter_) {
        bool found = false;
        letterEnd = FirstLetterEnd(text, found);
        if (letterEnd > 0) {
            current = &firstLetter_.style;
            pendingFirstLetter_ = !found;
            // A drop cap needs a found letter, no open block (the letter starts the paragraph), a
            // left float and no pending list marker.
            cap = found && !open_ && firstLetter_.style.floating == Float::Left &&
                  pendingMarker_.node == kNoNode;
            if (cap) {
                // The letter belongs to the first line: it takes what ::first-line sets.
                if (pendingFirstLine_) {
                    // firstLetter_.style is overwritten here, so the first-line adjustment is
                    // applied to it once, before the cap block takes its font.
                    firstLetter_.style = firstLineStyleOf(firstLetter_.style);
                }
                beginCap();
            }
        }
    }
    // Before each piece: ends a block grown past the piece limit, opens a block if none is open,
    // and starts a segment when one is needed. `out` is written first each time, so the segment's
    // byte offset is exactly where the piece lands in block_.text.
    auto emit = [&](std::string_view piece, std::uint32_t domOffset) {
        // The pending text is written before flush so it stays in the block it belongs to.
        if (pieceFull_ && open_) {
            if (!out.empty()) {
                appendStyledText(out, *current);
                out.clear();
            }
            flush();
            continuing_ = true;
        }
        if (!open_) {
            beginContent();
            needSegment = true;
        }
        if (needSegment) {
            if (!out.empty()) {
                appendStyledText(out, *current);
                out.clear();
            }
            item_.segments.push_back({blockIndex(), static_cast<std::uint32_t>(block_.text.size()),
                                      node, domOffset, false});
            needSegment = false;
        }
        out.append(piece);
    };
    for (std::size_t i = 0; i < text.size();) {
        // At the end of the first-letter span the pending text is written in the letter style,
        // then the normal style takes over. A cap block is closed, and the next text opens a new
        // block and segment.
        if (i == letterEnd && current != &style) {
            if (!out.empty()) {
                appendStyledText(out, *current);
                out.clear();
            }
            current = &style;
            if (cap) {
                finishCap();
                needSegment = true;
            }
        }
        std::size_t length = std::min(
            platform::Utf8SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        char c = text[i];
        bool newline = c == '\n';
        // A newline under PreLine falls through to the last branch, so it is kept as '\n' and
        // counts as a space for what follows.
        if (collapse && IsCollapsibleSpace(c) && !(newline && space == WhiteSpace::PreLine)) {
            // A repeated space, or one with no block open, is dropped. The next piece then needs a
            // new segment, since its DOM offset no longer follows on from the block's bytes.
            if (lastSpace_ || !open_) {
                needSegment = true;
            } else {
                emit(" ", offset);
                lastSpace_ = true;
            }
        } else if (c == '\r') {
            needSegment = true;
        } else if (c == '\t') {
            // Preformatted tabs: the shaper gives them no width; a space keeps words apart
            // and one character for one, as locations need.
            emit(" ", offset);
            lastSpace_ = false;
        } else {
            emit(text.substr(i, length), offset);
            lastSpace_ = newline;
        }
        offset += length == 4 ? 2 : 1;
        i += length;
        // Bytes the paragraph holds, counting text not yet written. Only normal-style text can
        // trigger the split: after 64 KiB at a space, or at 128 KiB anywhere. The block is
        // actually ended by emit at the next piece.
        const std::size_t held = block_.text.size() + out.size();
        if (open_ && current == &style && held >= kPieceBytes &&
            (lastSpace_ || held >= 2 * kPieceBytes)) {
            pieceFull_ = true;  // the paragraph goes on in a block of its own
        }
    }
    if (!out.empty()) {
        appendStyledText(out, *current);
    }
    // The text ended inside the letter span, so the cap block is still open.
    if (cap && current != &style) {
        finishCap();  // the text held only the letter
    }
}

// Opens a fresh block for the letter with its font and colour, at the container's left edge and
// full width (at least 1), so it breaks on its own. Setting lastSpace_ drops leading spaces.
void LayoutBuilder::beginCap() {
    open_ = true;
    block_ = Block();
    const BlockContext& context = stack_.back();
    const ComputedStyle& letter = firstLetter_.style;
    block_.font = fontOf(letter);
    block_.color = letter.color;
    block_.x = context.container.x;
    block_.width = std::max(context.container.width, 1.0f);
    block_.lineHeight = letter.lineHeight;
    lastSpace_ = true;
}

// Closes the cap block. When it is empty, its segments are removed; otherwise its lines and glyphs
// are recorded and its width is narrowed to the letter. cursor_ is not moved, so the paragraph
// starts at the same top.
void LayoutBuilder::finishCap() {
    open_ = false;
    const std::uint32_t index = blockIndex();
    if (block_.text.empty()) {
        while (!item_.segments.empty() && item_.segments.back().block == index) {
            item_.segments.pop_back();
        }
        return;
    }
    // pendingMargin_ is read but not cleared, so the paragraph's own flush adds the same margin
    // and sits level with the cap.
    const float top = cursor_ + pendingMargin_;  // the paragraph's top: its margin stays
    block_.breakBefore = pendingBreak_;
    pendingBreak_ = false;
    markerRun_ = kNoBlock;
    block_.firstLine = static_cast<std::uint32_t>(item_.lines.size());
    GlyphSink sink;
    sink.fontIndex = [this](PangoFont* font) { return glyphFont(font); };
    sink.runs = &item_.glyphRuns;
    sink.glyphs = &item_.glyphs;
    std::vector<std::vector<CharBox>> carets;
    BreakBlock(context_, item_, block_, brokenLines_, &sink, &carets);
    float right = 0;
    // The rightmost character edge over all lines gives the letter's width.
    for (const auto& line : carets) {
        for (const CharBox& box : line) {
            right = std::max(right, box.x1);
        }
    }
    float y = top;
    for (const BrokenLine& broken : brokenLines_) {
        Line line;
        line.block = index;
        line.startByte = broken.startByte;
        line.endByte = broken.endByte;
        line.top = y;
        line.height = lineHeightOf(broken, block_.lineHeight);
        y += line.height;
        // Centres ascent plus descent in the line. Example: height 30, ascent 16, descent 4 gives
        // (30 - 20) / 2 + 16 = 21.
        line.baseline = (line.height - broken.ascent - broken.descent) / 2 + broken.ascent;
        line.x = broken.x;
        line.firstRun = broken.firstRun;
        line.runCount = broken.runCount;
        item_.lines.push_back(line);
    }
    block_.lineCount = static_cast<std::uint32_t>(item_.lines.size()) - block_.firstLine;
    const ComputedStyle& letter = firstLetter_.style;
    const float container = block_.width;
    block_.width = std::max(right, 1.0f);
    // The wrap width is the letter plus its non-negative right margin and right padding, at most
    // half the container. Example: right 40, margin 6, padding 2 gives 48 in a 300 container but
    // 40 in an 80 one.
    capWidth_ =
        std::min(right + std::max(letter.margin[1], 0.0f) + letter.padding[1], container * 0.5f);
    capBottom_ = item_.lines.back().top + item_.lines.back().height;
    item_.blocks.push_back(std::move(block_));
}

// A positive line height is fixed, except that a line holding a box grows to its natural height.
// Example: line height 20 and natural 26 gives 26 with a box and 20 without. A non-positive line
// height means natural.
float LayoutBuilder::lineHeightOf(const BrokenLine& broken, float lineHeight) {
    const float natural = broken.ascent + broken.descent;
    if (lineHeight > 0) {
        return broken.hasBox ? std::max(lineHeight, natural) : lineHeight;
    }
    return natural;
}

// Both strings receive the same bytes in each call, because appendStyledTo keeps every character's
// length. Runs and offsets of the first-line copy therefore line up with the main text.
void LayoutBuilder::appendStyledText(const std::string& text, const ComputedStyle& style) {
    appendStyledTo(block_.text, block_.runs, text, style);
    if (firstLineOn_) {
        appendStyledTo(block_.firstLineText, block_.firstLineRuns, text, firstLineStyleOf(style));
    }
}

void LayoutBuilder::appendStyledTo(std::string& target, std::vector<InlineRun>& runs,
                                   const std::string& text, const ComputedStyle& style) {
    // Without a transform or small caps, the text is copied as one run.
    if (style.textTransform == TextTransform::None && !style.smallCaps) {
        appendRunTo(runs, target.size(), text.size(), style, 0, 0);
        target += text;
        return;
    }
    ComputedStyle small = style;
    // Small caps are drawn as uppercase letters at 80% of the size.
    small.fontSize = style.fontSize * 0.8f;
    std::string piece;
    bool pieceSmall = false;
    bool afterLetter = false;
    // Starts from the last character already in the target, so Capitalize does not raise a letter
    // that continues a word from an earlier call.
    if (!target.empty()) {
        const char* end = target.data() + target.size();
        const char* last = g_utf8_find_prev_char(target.data(), end);
        afterLetter = last && g_unichar_isalnum(g_utf8_get_char(last));
    }
    auto flushPiece = [&] {
        if (!piece.empty()) {
            appendRunTo(runs, target.size(), piece.size(), pieceSmall ? small : style, 0, 0);
            target += piece;
            piece.clear();
        }
    };
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        gunichar mapped = c;
        switch (style.textTransform) {
            case TextTransform::Uppercase:
                mapped = g_unichar_toupper(c);
                break;
            case TextTransform::Lowercase:
                mapped = g_unichar_tolower(c);
                break;
            case TextTransform::Capitalize:
                // Title case is used, not upper case, for the first character after a non-letter.
                mapped = afterLetter ? c : g_unichar_totitle(c);
                break;
            case TextTransform::None:
                break;
        }
        bool makeSmall = false;
        if (style.smallCaps && g_unichar_islower(mapped)) {
            mapped = g_unichar_toupper(mapped);
            makeSmall = true;
        }
        // A mapping that would change the character's length keeps the original.
        char bytes[6];
        const int size = g_unichar_to_utf8(mapped, bytes);
        // Segments and runs are placed at byte offsets taken before the transform, so the length
        // must not change; a null mapping is also refused.
        if (mapped == 0 || size != g_utf8_skip[static_cast<unsigned char>(*p)]) {
            g_unichar_to_utf8(c, bytes);
            makeSmall = false;
        }
        // Apostrophes, ASCII and U+2019, count as part of a word, so "don't" keeps its t
        // lowercase.
        afterLetter = g_unichar_isalnum(c) || c == '\'' || c == 0x2019;
        // Consecutive characters of the same size share one run; a change of size closes the run.
        if (makeSmall != pieceSmall) {
            flushPiece();
            pieceSmall = makeSmall;
        }
        piece.append(bytes, static_cast<std::size_t>(g_utf8_skip[static_cast<unsigned char>(*p)]));
    }
    flushPiece();
}

void LayoutBuilder::generate(std::uint32_t node, const ComputedStyle& style, PseudoElement which) {
    // Returns before the pseudo-element's style is resolved when no rule targets it.
    if (!style.hasPseudo(which)) {
        return;
    }
    ComputedStyle pseudo = resolver_.computePseudo(dom_, node, which, style);
    if (pseudo.display == Display::None || pseudo.content.empty()) {
        return;
    }
    // Positioned out of the flow (a decoration in a corner): its place is not one the
    // engine lays out, and in the flow it would add lines the book never meant.
    if (pseudo.outOfFlow) {
        return;
    }
    generated_.enter(pseudo, node);
    std::string text = generated_.text(dom_, node, pseudo);
    std::uint32_t mapNode = node, offset = 0;
    // ::after content is located at the end of the subtree: the last node in it, at that node's
    // end.
    if (which == PseudoElement::After) {
        // Nodes are numbered in document order: the subtree ends before the next node
        // outside it.
        std::uint32_t end = kNoNode;
        // Climbs until an ancestor has a next sibling; the node before that sibling is the
        // subtree's last. Example: a subtree of nodes 5 to 9 followed by node 10 gives 9. With no
        // such sibling, the document's last node is used.
        for (std::uint32_t up = node; up != kNoNode && end == kNoNode; up = dom_.node(up).parent) {
            end = dom_.nextSibling(up);
        }
        mapNode = (end == kNoNode ? static_cast<std::uint32_t>(dom_.size()) : end) - 1;
        // A text node's end is its UTF-16 length; an element gives 0.
        offset = dom_.node(mapNode).isText ? dom_.node(mapNode).utf16Length : 0;
    }
    if (pseudo.display == Display::Inline) {
        appendGenerated(text, pseudo, mapNode, offset);
        return;
    }
    // A block of its own ("Chapter 1" above a heading's title), within its margins.
    flush();
    const Container outer = stack_.back().container;
    const float left = std::max(pseudo.margin[3], 0.0f) + pseudo.padding[3];
    const float right = std::max(pseudo.margin[1], 0.0f) + pseudo.padding[1];
    // The width left between the sides, but never under half the container. Example: outer 400
    // with sides 30 and 20 gives 350; with sides of 150 each it gives 200 and starts at 150.
    const float width = std::max(outer.width - left - right, outer.width * 0.5f);
    pendingMargin_ = std::max(pendingMargin_, pseudo.margin[0]);
    pendingBreak_ = pendingBreak_ || pseudo.breakBefore;
    // The pushed context points at the local `pseudo`; it is popped before the function returns.
    stack_.push_back(
        {&pseudo, {outer.x + std::min(left, outer.width - width), width}, stack_.back().node});
    appendGenerated(text, pseudo, mapNode, offset);
    // Closes the generated block so the next content starts a block of its own. Its bottom margin
    // then merges by maximum with what follows.
    flush();
    stack_.pop_back();
    pendingMargin_ = std::max(pendingMargin_, pseudo.margin[2]);
    pendingBreak_ = pendingBreak_ || pseudo.breakAfter;
}

void LayoutBuilder::appendGenerated(const std::string& text, const ComputedStyle& style,
                                    std::uint32_t node, std::uint32_t offset) {
    const WhiteSpace space = style.whiteSpace;
    const bool collapse =
        space == WhiteSpace::Normal || space == WhiteSpace::NoWrap || space == WhiteSpace::PreLine;
    // Newlines are kept in every mode other than Normal and NoWrap.
    const bool newlines = space != WhiteSpace::Normal && space != WhiteSpace::NoWrap;
    bool visible = false;
    for (char c : text) {
        visible = visible || !IsCollapsibleSpace(c) || (c == '\n' && newlines);
    }
    if (!visible) {
        // Content that is only collapsible space adds at most one space, and only inside an open
        // block.
        if (open_ && !lastSpace_ && !text.empty() && collapse) {
            item_.segments.push_back(
                {blockIndex(), static_cast<std::uint32_t>(block_.text.size()), node, offset, true});
            appendStyledText(" ", style);
            lastSpace_ = true;
        }
        return;
    }
    beginContent();
    std::string out;
    for (char c : text) {
        if (c == '\n' && newlines) {
            // A kept newline becomes U+2028, which breaks the line without ending the block.
            out += "\u2028";
            lastSpace_ = true;
        } else if (collapse && IsCollapsibleSpace(c)) {
            if (!lastSpace_) {
                out.push_back(' ');
            }
            lastSpace_ = true;
        } else {
            // Bytes are copied one by one; multi-byte UTF-8 passes through unchanged since only
            // ASCII bytes are matched.
            out.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
            lastSpace_ = false;
        }
    }
    if (out.empty()) {
        return;
    }
    // One segment covers all of the generated text, placed at the node and offset computed by
    // generate.
    item_.segments.push_back(
        {blockIndex(), static_cast<std::uint32_t>(block_.text.size()), node, offset, true});
    appendStyledText(out, style);
}

void LayoutBuilder::walkNode(std::uint32_t node, const ComputedStyle& parent) {
    if (dom_.node(node).isText) {
        appendText(node, parent);
        return;
    }
    // The element's style is computed from its parent's, and text children receive this style.
    ComputedStyle style = styles_.compute(resolver_, dom_, node, parent);
    if (style.display == Display::None) {
        return;
    }
    if (style.display != Display::Inline) {
        walkBlock(node, style, stack_.back().container);
        return;
    }
    const std::string& name = dom_.name(node);
    generated_.enter(style, dom_.node(node).parent);
    if (name == "img" || name == "image") {
        appendImage(node, style);
        return;
    }
    // An SVG with its own source is drawn inline unless it wraps one picture; in that case its
    // children are walked like any element's.
    if (const std::string* svg = name == "svg" ? dom_.svgSource(node) : nullptr;
        svg && !wrapsOnePicture(node)) {
        appendSvg(node, style, *svg);
        return;
    }
    // A line break becomes U+2028 with a segment of its own, and lastSpace_ drops the space that
    // follows.
    if (name == "br") {
        beginContent();
        item_.segments.push_back(
            {blockIndex(), static_cast<std::uint32_t>(block_.text.size()), node, 0, true});
        appendPiece("\u2028", style);
        lastSpace_ = true;
        return;
    }
    // Right-float bookkeeping is taken before the children, which may close this block.
    const bool floatsRight = style.floating == Float::Right && open_;
    const std::uint32_t floatBlock = blockIndex();
    const auto floatStart = static_cast<std::uint32_t>(open_ ? block_.text.size() : 0);
    // The em space is added only after text that does not already end in a space.
    if (style.floating != Float::None && open_ && !lastSpace_) {
        // Floated text (a poem's line numbers, a side note) stays in its line, set apart
        // from the text before it by an em space.
        item_.segments.push_back(
            {blockIndex(), static_cast<std::uint32_t>(block_.text.size()), node, 0, true});
        appendPiece("\u2003", style);
        lastSpace_ = true;
    }
    // Borders and backgrounds of inline elements (a page-number marker's frame) are
    // drawn around their text on each line it takes.
    const std::size_t decoration = inlineDecorations_.size();
    const std::uint32_t decorationBlock = blockIndex();
    const bool decorated =
        !style.hidden && (style.hasBackground || style.border[0] > 0 || style.border[1] > 0 ||
                          style.border[2] > 0 || style.border[3] > 0);
    if (decorated) {
        inlineDecorations_.push_back({blockIndex(),
                                      static_cast<std::uint32_t>(open_ ? block_.text.size() : 0), 0,
                                      false, FrameOf(style)});
    }
    const std::uint32_t edgeBlock = blockIndex();
    const auto edgeStart = static_cast<std::uint32_t>(open_ ? block_.text.size() : 0);
    const std::string* href = name == "a" ? dom_.attribute(node, "href") : nullptr;
    std::uint32_t linkBlock = blockIndex();
    auto linkStart = static_cast<std::uint32_t>(open_ ? block_.text.size() : 0);
    const std::uint32_t bidiBlock = blockIndex();
    // Opened before ::before content, so the embedding or isolate also covers generated text.
    const char* closeBidi = openBidi(node, style);
    generate(node, style, PseudoElement::Before);
    for (std::uint32_t child = dom_.firstChild(node); child != kNoNode;
         child = dom_.nextSibling(child)) {
        walkNode(child, style);
    }
    generate(node, style, PseudoElement::After);
    generated_.leaveChildren(node);
    // The closing control is added only when the opening's block is still open; a block among the
    // children ends the embedding with that block.
    if (closeBidi && open_ && blockIndex() == bidiBlock) {
        appendControl(node, closeBidi, style);
    }
    // A block among the children ended the block the frame began in and took its entry with
    // it (left unclosed, it is not drawn); what stands at its place now is a later block's.
    if (decorated && decoration < inlineDecorations_.size() &&
        inlineDecorations_[decoration].block == decorationBlock) {
        InlineDecoration& entry = inlineDecorations_[decoration];
        if (open_ && blockIndex() == entry.block) {
            entry.end = static_cast<std::uint32_t>(block_.text.size());
            entry.closed = true;
        }
    }
    if (open_ && blockIndex() == edgeBlock) {
        addInlineEdges(style, edgeStart);
    }
    if (floatsRight && open_ && blockIndex() == floatBlock) {
        // flush turns this span into the block's right-floated tail when it reaches the block's
        // end.
        rightTail_ = {floatStart, static_cast<std::uint32_t>(block_.text.size())};
    }
    if (href && open_ && blockIndex() == linkBlock) {
        auto end = static_cast<std::uint32_t>(block_.text.size());
        // Links that produced no text are not recorded.
        if (end > linkStart) {
            item_.links.push_back({linkBlock, linkStart, end, node});
        }
    }
}

// Returns the closing control sequence, or null when nothing was opened. Elements whose text is
// only whitespace get no controls.
const char* LayoutBuilder::openBidi(std::uint32_t node, const ComputedStyle& style) {
    if (style.unicodeBidi == UnicodeBidi::Normal || !holdsText(node)) {
        return nullptr;
    }
    // A direction nobody set is CSS's initial one, left to right.
    const bool rtl = style.direction == Direction::Rtl;
    const char* opening = nullptr;
    const char* closing = nullptr;
    switch (style.unicodeBidi) {
        case UnicodeBidi::Normal:
            return nullptr;
        case UnicodeBidi::Embed:
            opening = rtl ? "\u202B" : "\u202A";
            closing = "\u202C";
            break;
        case UnicodeBidi::Isolate:
            opening = rtl ? "\u2067" : "\u2066";
            closing = "\u2069";
            break;
        case UnicodeBidi::Plaintext:
            opening = "\u2068";  // as its first strong character says
            closing = "\u2069";
            break;
        case UnicodeBidi::Override:
            opening = rtl ? "\u202E" : "\u202D";
            closing = "\u202C";
            break;
        case UnicodeBidi::IsolateOverride:
            // Isolate and override both open, and they are closed in reverse order.
            opening = rtl ? "\u2067\u202E" : "\u2066\u202D";
            closing = "\u202C\u2069";
            break;
    }
    // Opens a block when none is open, so the control lands in the block that its text will join.
    beginContent();
    appendControl(node, opening, style);
    return closing;
}

void LayoutBuilder::appendControl(std::uint32_t node, const char* control,
                                  const ComputedStyle& style) {
    item_.segments.push_back(
        {blockIndex(), static_cast<std::uint32_t>(block_.text.size()), node, 0, true});
    appendPiece(control, style);
}

// Scans descendants by index, relying on `end` being one past the element's last descendant in
// document order.
bool LayoutBuilder::holdsText(std::uint32_t element) const {
    for (std::uint32_t id = element + 1; id < dom_.node(element).end; ++id) {
        if (!dom_.node(id).isText) {
            continue;
        }
        for (char c : dom_.text(id)) {
            if (!IsCollapsibleSpace(c)) {
                return true;
            }
        }
    }
    return false;
}

LayoutBuilder::InlineFrame LayoutBuilder::FrameOf(const ComputedStyle& style) {
    InlineFrame frame;
    frame.fontSize = style.fontSize;
    std::copy(std::begin(style.padding), std::end(style.padding), std::begin(frame.padding));
    std::copy(std::begin(style.margin), std::end(style.margin), std::begin(frame.margin));
    // The low eight bits flag percentage lengths: bits 0 to 3 for the margins and bits 4 to 7 for
    // the padding, each in top, right, bottom, left order.
    frame.percentMask = style.percentMask & 0xFF;
    std::copy(style.percent, style.percent + 8, std::begin(frame.percent));
    std::copy(std::begin(style.border), std::end(style.border), std::begin(frame.border));
    std::copy(std::begin(style.borderColor), std::end(style.borderColor),
              std::begin(frame.borderColor));
    std::copy(std::begin(style.borderStyle), std::end(style.borderStyle),
              std::begin(frame.borderStyle));
    frame.hasBackground = style.hasBackground;
    frame.background = style.background;
    return frame;
}

LayoutBuilder::InlineSides LayoutBuilder::inlineSides(const ComputedStyle& style) const {
    return inlineSides(FrameOf(style));
}

LayoutBuilder::InlineSides LayoutBuilder::inlineSides(const InlineFrame& frame) const {
    const float width = stack_.back().container.width;
    auto part = [&](int index, const float* values) {
        // Negative margins would pull text over its neighbours: kept at zero.
        const float value = frame.percentMask & (1u << index) ? width * frame.percent[index] / 100
                                                              : values[index % 4];
        return std::max(value, 0.0f);
    };
    InlineSides sides;
    sides.marginBefore = part(3, frame.margin);
    sides.marginAfter = part(1, frame.margin);
    // Each side's inner extent is margin plus border plus padding on that side.
    sides.before = sides.marginBefore + frame.border[3] + part(7, frame.padding);
    sides.after = sides.marginAfter + frame.border[1] + part(5, frame.padding);
    return sides;
}

// Marks the first non-space byte from `start` and the start of the block's last character, which
// are the element's ends, since this runs right after its children.
void LayoutBuilder::addInlineEdges(const ComputedStyle& style, std::uint32_t start) {
    const InlineSides sides = inlineSides(style);
    if (sides.before <= 0 && sides.after <= 0) {
        return;
    }
    const std::string& text = block_.text;
    // npos narrowed to 32 bits still exceeds any text size here, so the following check catches
    // it.
    auto first = static_cast<std::uint32_t>(text.find_first_not_of(' ', start));
    std::size_t last = text.find_last_not_of(' ');
    if (first >= text.size() || last == std::string::npos || last < first) {
        return;
    }
    // Steps back over UTF-8 continuation bytes, whose top bits are 10.
    while (last > first && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) {
        --last;  // the start of the last character
    }
    if (sides.before > 0) {
        block_.edges.push_back({first, sides.before, 0});
    }
    if (sides.after > 0) {
        block_.edges.push_back({static_cast<std::uint32_t>(last), 0, sides.after});
    }
}

}  // namespace engine
