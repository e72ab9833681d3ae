#include "engine/layout_builder.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

#include "engine/flow_map.h"
#include "engine/generated_content.h"
#include "engine/line_breaker.h"
#include "engine/svg_markup.h"
#include "engine/table_layout.h"
#include "engine/text_context.h"
#include "engine/text_direction.h"
#include "platform/base/memory.h"

namespace engine {

namespace {

// An <ol start> or <li value>: HTML's integer, held to a billion either way (as counters are), so
// that counting on from it over the items of any book stays within an int.
int ListNumber(const std::string& text) {
    constexpr long long kLimit = 1'000'000'000;
    return static_cast<int>(std::clamp(std::strtoll(text.c_str(), nullptr, 10), -kLimit, kLimit));
}

std::size_t CharLength(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

bool IsCollapsibleSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The bytes ::first-letter takes at the start of a text: leading spaces, punctuation, the
// letter (or digit) and the punctuation right after it. `found` tells whether the letter is
// there; without it, the punctuation alone (the letter follows in the next text).
std::size_t FirstLetterEnd(std::string_view text, bool& found) {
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
    while (i < text.size()) {
        const std::size_t length =
            std::min(CharLength(static_cast<unsigned char>(text[i])), text.size() - i);
        const gunichar c = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(length));
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            break;
        }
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
            break;
        }
        i += length;
    }
    return end;
}

// Ends the runs at `size` bytes, dropping those left empty.
void ClipRuns(std::vector<InlineRun>& runs, std::uint32_t size) {
    for (InlineRun& run : runs) {
        run.end = std::min(run.end, size);
    }
    runs.erase(std::remove_if(runs.begin(), runs.end(),
                              [](const InlineRun& run) { return run.start >= run.end; }),
               runs.end());
}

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

constexpr float kMaxSideInsets = 0.25f;

// The frame of a picture that cannot be read and declares no size, in CSS pixels.
constexpr float kMissingPictureWidth = 150;
constexpr float kMissingPictureHeight = 40;

// The text of a paragraph broken into lines at once (see pieceFull_).
constexpr std::size_t kPieceBytes = 64u << 10;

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

// Gives back the slack of a vector that keeps, unless that slack is small: copying megabytes to
// give back a little holds them twice.
template <typename T>
void ShrinkToFit(std::vector<T>& items) {
    if (items.capacity() - items.size() > items.size() / 8) {
        items.shrink_to_fit();
    }
}

// Narrower than this many of its ems a box of set width leaves its text a word or two a line:
// a set width that holds text is never narrower, where the room allows.
constexpr float kLeastSetWidthEms = 5;

// Whether an element holds text, spaces aside, in itself or in its descendants.
bool HoldsText(const Dom& dom, std::uint32_t element) {
    for (std::uint32_t id = element + 1; id < dom.node(element).end; ++id) {
        if (dom.node(id).isText && dom.text(id).find_first_not_of(" \t\r\n") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The HTML elements a table lays out in its own grid, whatever their display says.
bool IsTablePart(const std::string& name) {
    static const char* const kParts[] = {"tr",    "td",      "th",  "thead",   "tbody",
                                         "tfoot", "caption", "col", "colgroup"};
    for (const char* part : kParts) {
        if (name == part) {
            return true;
        }
    }
    return false;
}

// How text sits on its line: raised, lowered or on the baseline (top, middle and bottom place
// cells, not text).
VerticalAlign RunAlign(const ComputedStyle& style) {
    return style.verticalAlign == VerticalAlign::Super || style.verticalAlign == VerticalAlign::Sub
               ? style.verticalAlign
               : VerticalAlign::Baseline;
}

// An SVG width or height in CSS pixels (a percentage of `container`, when that is positive);
// -1 when not a length.
float SvgLength(const std::string& text, float container) {
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !(number > 0)) {
        return -1;
    }
    std::string unit(end);
    unit.erase(unit.find_last_not_of(" \t") + 1);
    static const struct {
        const char* unit;
        double pixels;
    } kUnits[] = {{"", 1},    {"px", 1},           {"pt", 96.0 / 72},  {"pc", 16},
                  {"in", 96}, {"cm", 96.0 / 2.54}, {"mm", 9.6 / 2.54}, {"em", 16}};
    if (unit == "%") {
        return container > 0 ? static_cast<float>(container * number / 100) : -1;
    }
    for (const auto& known : kUnits) {
        if (unit == known.unit) {
            return static_cast<float>(std::min(number * known.pixels, 1e5));
        }
    }
    return -1;
}

// Width over height of an SVG view box ("min-x min-y width height"); 0 when there is none.
float ViewBoxAspect(const std::string& text) {
    std::string numbers = text;
    std::replace(numbers.begin(), numbers.end(), ',', ' ');
    double values[4];
    const char* p = numbers.c_str();
    for (double& value : values) {
        char* end = nullptr;
        value = std::strtod(p, &end);
        if (end == p) {
            return 0;
        }
        p = end;
    }
    return values[2] > 0 && values[3] > 0 ? static_cast<float>(values[2] / values[3]) : 0;
}

class LayoutBuilder {
public:
    LayoutBuilder(TextContext& context, const Dom& dom, const StyleResolver& resolver,
                  const ImageSizer& imageSizer, const LayoutParams& params)
        : context_(context),
          dom_(dom),
          resolver_(resolver),
          imageSizer_(imageSizer),
          params_(params) {}

    ItemLayout build() {
        // A glyph for about every byte of text: the glyphs of a long chapter (megabytes) are
        // made in room taken at once, not grown by doubling into fresh pages again and again.
        item_.glyphs.reserve(dom_.textBytes() + 64);
        platform::PopulatePages(item_.glyphs.data(), item_.glyphs.capacity() * sizeof(Glyph));
        std::uint32_t root = kNoNode;
        for (std::uint32_t id = dom_.firstTopLevel(); id != kNoNode; id = dom_.nextSibling(id)) {
            if (!dom_.node(id).isText) {
                root = id;
                break;
            }
        }
        if (root != kNoNode) {
            ComputedStyle rootStyle = resolver_.compute(dom_, root, resolver_.initial());
            if (rootStyle.direction == Direction::Auto &&
                WritesRightToLeft(dom_, root).value_or(params_.rightToLeftBook)) {
                rootStyle.direction = Direction::Rtl;
            }
            std::uint32_t body = kNoNode;
            for (std::uint32_t id = dom_.firstChild(root); id != kNoNode;
                 id = dom_.nextSibling(id)) {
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
        ShrinkToFit(item_.glyphs);
        ShrinkToFit(item_.glyphRuns);
        ShrinkToFit(item_.lines);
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

private:
    struct Container {
        float x;
        float width;
    };
    struct BlockContext {
        const ComputedStyle* style;
        Container container;
        std::uint32_t node;
    };

    // A cell laid out in a row: its lines, the boxes inside it (its own left out), how far
    // down it reaches, and where its content goes in a taller row.
    static constexpr std::size_t kNoBox = static_cast<std::size_t>(-1);
    struct PlacedCell {
        std::uint32_t firstLine = 0, endLine = 0;
        std::size_t firstBox = 0, endBox = 0;
        float contentBottom = 0;
        VerticalAlign align = VerticalAlign::Top;
        int firstColumn = 0, endColumn = 0;
        std::size_t box = kNoBox;  // its own background and borders
    };
    // A cell spanning rows, until the last row it spans is laid out.
    struct SpanningCell {
        std::uint32_t endRow;  // in its table's rows
        float top;             // of its first row
        PlacedCell cell;
        float leastBottom;  // where its own height ends, at least
    };
    // What a table's next row needs from those above it.
    struct TableState {
        std::vector<SpanningCell> open;     // cells spanning into it
        std::vector<float> edgeBelow;       // by column: the bottom border just above it
        std::vector<std::size_t> boxBelow;  // by column: the box drawing it
    };

    // Where the blocks of a cell being measured are gathered.
    struct Measure {
        float origin;
        float rightInset;  // the cell's own, which its blocks' widths do not show
        IntrinsicWidths widths;
    };
    // Measured widths are sums of the same advances the line breaker adds up; this keeps
    // rounding from breaking a word that was measured to fit.
    static constexpr float kMeasureSlack = 0.5f;

    std::uint16_t fontOf(const ComputedStyle& style) {
        FontSpec wanted{style.fontFamily, style.fontSize, style.italic, style.weight};
        for (std::size_t i = 0; i < item_.fonts.size(); ++i) {
            if (item_.fonts[i] == wanted) {
                return static_cast<std::uint16_t>(i);
            }
        }
        item_.fonts.push_back(wanted);
        return static_cast<std::uint16_t>(item_.fonts.size() - 1);
    }

    std::uint32_t blockIndex() const { return static_cast<std::uint32_t>(item_.blocks.size()); }

    // Starts the open block on its first content, taking the properties of the innermost
    // block element.
    void beginContent() {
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
        firstLineOn_ = pendingFirstLine_;
        pendingFirstLine_ = false;
        if (capWidth_ > 0) {
            block_.floatWidth = std::min(capWidth_, block_.width * 0.5f);
            block_.floatLines = 1;  // until the lines it reaches are known
            capWidth_ = 0;
        }
        if (pendingMarker_.node != kNoNode) {
            std::string marker = MarkerText(pendingMarker_.style, pendingMarker_.index);
            if (!marker.empty()) {
                item_.segments.push_back({blockIndex(), 0, pendingMarker_.node, 0, true});
                appendPiece(marker, *pendingMarker_.computed);
                markerEnd_ = static_cast<std::uint32_t>(block_.text.size());
            }
            pendingMarker_.node = kNoNode;
        }
    }

    // Appends a run of `length` bytes ending the text of `runs`' owner in `style`, merged with
    // the run before it when they look alike.
    void appendRunTo(std::vector<InlineRun>& runs, std::size_t start, std::size_t length,
                     const ComputedStyle& style, float boxWidth, float boxHeight) {
        const auto end = static_cast<std::uint32_t>(start + length);
        std::uint16_t font = fontOf(style);
        // Hidden text keeps its place on the line; it is only not drawn.
        const std::uint32_t color = style.hidden ? kInvisibleColor : style.color;
        if (boxWidth == 0 && !runs.empty()) {
            InlineRun& last = runs.back();
            if (last.end == start && last.font == font && last.color == color &&
                last.underline == style.underline && last.lineThrough == style.lineThrough &&
                last.verticalAlign == RunAlign(style) && last.boxWidth == 0 &&
                last.letterSpacing == style.letterSpacing &&
                last.hyphensNone == style.hyphensNone) {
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
        run.letterSpacing = boxWidth > 0 ? 0 : style.letterSpacing;
        run.hyphensNone = style.hyphensNone;
        runs.push_back(run);
    }

    // Appends text as it stands (markers, separators, picture boxes) to the open block, and to
    // its first line's own text while ::first-line styles it.
    void appendPiece(const std::string& text, const ComputedStyle& style, float boxWidth = 0,
                     float boxHeight = 0) {
        appendRunTo(block_.runs, block_.text.size(), text.size(), style, boxWidth, boxHeight);
        block_.text += text;
        if (firstLineOn_) {
            appendRunTo(block_.firstLineRuns, block_.firstLineText.size(), text.size(),
                        firstLineStyleOf(style), boxWidth, boxHeight);
            block_.firstLineText += text;
        }
    }

    // The style text in `style` takes on the block's first line: what ::first-line sets, where
    // the text's own element did not set it otherwise.
    ComputedStyle firstLineStyleOf(const ComputedStyle& style) const {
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

    void appendText(std::uint32_t node, const ComputedStyle& style) {
        std::string_view text = dom_.text(node);
        WhiteSpace space = style.whiteSpace;
        bool collapse = space == WhiteSpace::Normal || space == WhiteSpace::NoWrap ||
                        space == WhiteSpace::PreLine;
        std::string out;
        std::uint32_t offset = 0;
        bool needSegment = true;
        // ::first-letter: the first letter with the punctuation around it takes its style, as a
        // drop cap of its own when it floats.
        const ComputedStyle* current = &style;
        std::size_t letterEnd = 0;
        bool cap = false;
        if (pendingFirstLetter_) {
            bool found = false;
            letterEnd = FirstLetterEnd(text, found);
            if (letterEnd > 0) {
                current = &firstLetter_.style;
                pendingFirstLetter_ = !found;
                cap = found && !open_ && firstLetter_.style.floating == Float::Left &&
                      pendingMarker_.node == kNoNode;
                if (cap) {
                    // The letter belongs to the first line: it takes what ::first-line sets.
                    if (pendingFirstLine_) {
                        firstLetter_.style = firstLineStyleOf(firstLetter_.style);
                    }
                    beginCap();
                }
            }
        }
        auto emit = [&](std::string_view piece, std::uint32_t domOffset) {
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
                item_.segments.push_back({blockIndex(),
                                          static_cast<std::uint32_t>(block_.text.size()), node,
                                          domOffset, false});
                needSegment = false;
            }
            out.append(piece);
        };
        for (std::size_t i = 0; i < text.size();) {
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
            std::size_t length =
                std::min(CharLength(static_cast<unsigned char>(text[i])), text.size() - i);
            char c = text[i];
            bool newline = c == '\n';
            if (collapse && IsCollapsibleSpace(c) && !(newline && space == WhiteSpace::PreLine)) {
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
            const std::size_t held = block_.text.size() + out.size();
            if (open_ && current == &style && held >= kPieceBytes &&
                (lastSpace_ || held >= 2 * kPieceBytes)) {
                pieceFull_ = true;  // the paragraph goes on in a block of its own
            }
        }
        if (!out.empty()) {
            appendStyledText(out, *current);
        }
        if (cap && current != &style) {
            finishCap();  // the text held only the letter
        }
    }

    // Opens a block of its own for a floated first letter.
    void beginCap() {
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

    // Places the floated first letter at the top left of its paragraph, which makes way for it
    // beside as many lines as it is tall.
    void finishCap() {
        open_ = false;
        const std::uint32_t index = blockIndex();
        if (block_.text.empty()) {
            while (!item_.segments.empty() && item_.segments.back().block == index) {
                item_.segments.pop_back();
            }
            return;
        }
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
        capWidth_ = std::min(right + std::max(letter.margin[1], 0.0f) + letter.padding[1],
                             container * 0.5f);
        capBottom_ = item_.lines.back().top + item_.lines.back().height;
        item_.blocks.push_back(std::move(block_));
    }

    static float lineHeightOf(const BrokenLine& broken, float lineHeight) {
        const float natural = broken.ascent + broken.descent;
        if (lineHeight > 0) {
            return broken.hasBox ? std::max(lineHeight, natural) : lineHeight;
        }
        return natural;
    }

    // Appends text in its style, with text-transform and small capitals applied character by
    // character, to the open block and to its first line's own text while ::first-line styles
    // it.
    void appendStyledText(const std::string& text, const ComputedStyle& style) {
        appendStyledTo(block_.text, block_.runs, text, style);
        if (firstLineOn_) {
            appendStyledTo(block_.firstLineText, block_.firstLineRuns, text,
                           firstLineStyleOf(style));
        }
    }

    // Each character stays one character of as many bytes, as the map to the DOM and the first
    // line's own text need.
    void appendStyledTo(std::string& target, std::vector<InlineRun>& runs, const std::string& text,
                        const ComputedStyle& style) {
        if (style.textTransform == TextTransform::None && !style.smallCaps) {
            appendRunTo(runs, target.size(), text.size(), style, 0, 0);
            target += text;
            return;
        }
        ComputedStyle small = style;
        small.fontSize = style.fontSize * 0.8f;
        std::string piece;
        bool pieceSmall = false;
        bool afterLetter = false;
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
            if (mapped == 0 || size != g_utf8_skip[static_cast<unsigned char>(*p)]) {
                g_unichar_to_utf8(c, bytes);
                makeSmall = false;
            }
            afterLetter = g_unichar_isalnum(c) || c == '\'' || c == 0x2019;
            if (makeSmall != pieceSmall) {
                flushPiece();
                pieceSmall = makeSmall;
            }
            piece.append(bytes,
                         static_cast<std::size_t>(g_utf8_skip[static_cast<unsigned char>(*p)]));
        }
        flushPiece();
    }

    // The text a pseudo-element generates, in its style. It is not the book's text: it maps to
    // the place of its element (::before to the element, ::after to the end of its last node),
    // so locations, taps and ranges keep to the DOM.
    void generate(std::uint32_t node, const ComputedStyle& style, PseudoElement which) {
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
        if (which == PseudoElement::After) {
            // Nodes are numbered in document order: the subtree ends before the next node
            // outside it.
            std::uint32_t end = kNoNode;
            for (std::uint32_t up = node; up != kNoNode && end == kNoNode;
                 up = dom_.node(up).parent) {
                end = dom_.nextSibling(up);
            }
            mapNode = (end == kNoNode ? static_cast<std::uint32_t>(dom_.size()) : end) - 1;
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
        const float width = std::max(outer.width - left - right, outer.width * 0.5f);
        pendingMargin_ = std::max(pendingMargin_, pseudo.margin[0]);
        pendingBreak_ = pendingBreak_ || pseudo.breakBefore;
        stack_.push_back(
            {&pseudo, {outer.x + std::min(left, outer.width - width), width}, stack_.back().node});
        appendGenerated(text, pseudo, mapNode, offset);
        flush();
        stack_.pop_back();
        pendingMargin_ = std::max(pendingMargin_, pseudo.margin[2]);
        pendingBreak_ = pendingBreak_ || pseudo.breakAfter;
    }

    void appendGenerated(const std::string& text, const ComputedStyle& style, std::uint32_t node,
                         std::uint32_t offset) {
        const WhiteSpace space = style.whiteSpace;
        const bool collapse = space == WhiteSpace::Normal || space == WhiteSpace::NoWrap ||
                              space == WhiteSpace::PreLine;
        const bool newlines = space != WhiteSpace::Normal && space != WhiteSpace::NoWrap;
        bool visible = false;
        for (char c : text) {
            visible = visible || !IsCollapsibleSpace(c) || (c == '\n' && newlines);
        }
        if (!visible) {
            if (open_ && !lastSpace_ && !text.empty() && collapse) {
                item_.segments.push_back({blockIndex(),
                                          static_cast<std::uint32_t>(block_.text.size()), node,
                                          offset, true});
                appendStyledText(" ", style);
                lastSpace_ = true;
            }
            return;
        }
        beginContent();
        std::string out;
        for (char c : text) {
            if (c == '\n' && newlines) {
                out += "\u2028";
                lastSpace_ = true;
            } else if (collapse && IsCollapsibleSpace(c)) {
                if (!lastSpace_) {
                    out.push_back(' ');
                }
                lastSpace_ = true;
            } else {
                out.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
                lastSpace_ = false;
            }
        }
        if (out.empty()) {
            return;
        }
        item_.segments.push_back(
            {blockIndex(), static_cast<std::uint32_t>(block_.text.size()), node, offset, true});
        appendStyledText(out, style);
    }

    void appendImage(std::uint32_t node, const ComputedStyle& style) {
        const std::string* src = dom_.attribute(node, "src");
        if (!src && dom_.name(node) == "image") {
            src = dom_.attribute(node, "href");  // SVG's image: xlink:href or href
        }
        if (!src) {
            return;
        }
        std::optional<std::pair<float, float>> size;
        const std::string* widthText = dom_.attribute(node, "width");
        const std::string* heightText = dom_.attribute(node, "height");
        if (widthText && heightText && std::atof(widthText->c_str()) > 0 &&
            std::atof(heightText->c_str()) > 0 && widthText->find('%') == std::string::npos &&
            heightText->find('%') == std::string::npos) {
            size = std::make_pair(static_cast<float>(std::atof(widthText->c_str())),
                                  static_cast<float>(std::atof(heightText->c_str())));
        } else if (imageSizer_) {
            size = imageSizer_(*src);
        }
        const std::string* alt = dom_.attribute(node, "alt");
        if ((!size || size->first <= 0 || size->second <= 0) && !imageSizer_) {
            // Nothing reads pictures here (an HTML fragment): one of unknown size takes no room.
            return;
        }
        if (!size || size->first <= 0 || size->second <= 0) {
            // A picture that cannot be read keeps a place: its frame, of the size it declares
            // or a small one, holds its alt text (painting finds it unreadable in turn).
            auto declared = [&](const std::string* text, float otherwise) {
                const float value = text && text->find('%') == std::string::npos
                                        ? static_cast<float>(std::atof(text->c_str()))
                                        : 0;
                return value > 0 ? value : otherwise;
            };
            size = std::make_pair(declared(widthText, kMissingPictureWidth),
                                  declared(heightText, kMissingPictureHeight));
        }
        placePicture(node, style, size->first, size->second, *src, alt ? *alt : std::string());
    }

    // An svg element drawn as a picture of its own, sized by its width, height and view box
    // as a browser would: a missing side follows the view box's shape, a missing width is the
    // container's.
    void appendSvg(std::uint32_t node, const ComputedStyle& style, const std::string& source) {
        const float container = stack_.back().container.width / (params_.dpi / 96.0f);
        // A percentage height is of a height the flow does not have: as if not given.
        auto length = [&](const char* name, float percentBase) -> float {
            const std::string* text = dom_.attribute(node, name);
            return text ? SvgLength(*text, percentBase) : -1;
        };
        float width = length("width", container), height = length("height", -1);
        float aspect = 0;
        if (const std::string* box = dom_.attribute(node, "viewbox")) {
            aspect = ViewBoxAspect(*box);
        }
        if (width <= 0) {
            width = height > 0 && aspect > 0 ? height * aspect : aspect > 0 ? container : 300;
        }
        if (height <= 0) {
            height = aspect > 0 ? width / aspect : 150;
        }
        placePicture(node, style, width, height, SvgDataUrl(source));
    }

    // True for the cover page's svg that only wraps one picture: laid out as that picture.
    bool wrapsOnePicture(std::uint32_t svg) const {
        int pictures = 0;
        for (std::uint32_t id = svg + 1; id < dom_.node(svg).end; ++id) {
            const DomNode& node = dom_.node(id);
            if (node.isText) {
                continue;
            }
            const std::string& name = dom_.name(id);
            if (name == "image") {
                ++pictures;
            } else if (name == "title" || name == "desc" || name == "metadata") {
                id = node.end - 1;  // their content draws nothing
            } else {
                return false;
            }
        }
        return pictures == 1;
    }

    // Places a picture of `cssWidth` x `cssHeight` CSS pixels on the open line, after the
    // book's sizes and never larger than the screen's content box.
    void placePicture(std::uint32_t node, const ComputedStyle& style, float cssWidth,
                      float cssHeight, const std::string& source, const std::string& alt = {}) {
        float scale = params_.dpi / 96.0f;
        float width = cssWidth * scale, height = cssHeight * scale;
        const float container = stack_.back().container.width;
        float styleWidth = style.width > 0          ? style.width
                           : style.widthPercent > 0 ? container * style.widthPercent / 100
                                                    : -1;
        if (styleWidth > 0 && style.height > 0) {
            width = styleWidth;
            height = style.height;
        } else if (styleWidth > 0) {
            height *= styleWidth / width;
            width = styleWidth;
        } else if (style.height > 0) {
            width *= style.height / height;
            height = style.height;
        }
        // max-width and max-height scale the picture down, keeping its shape.
        float maxStyleWidth = style.maxWidth > 0          ? style.maxWidth
                              : style.maxWidthPercent > 0 ? container * style.maxWidthPercent / 100
                                                          : width;
        float maxStyleHeight = style.maxHeight > 0 ? style.maxHeight
                               : style.maxHeightPercent > 0
                                   ? params_.contentHeight * style.maxHeightPercent / 100
                                   : height;
        float limit = std::min(
            {1.0f, std::max(maxStyleWidth, 1.0f) / width, std::max(maxStyleHeight, 1.0f) / height});
        width *= limit;
        height *= limit;
        // A floated picture becomes a block of its own, at the side it floats to.
        const bool floated = style.floating != Float::None;
        if (floated) {
            flush();
        }
        beginContent();
        if (floated) {
            block_.align = style.floating == Float::Left ? TextAlign::Left : TextAlign::Right;
            block_.textIndent = 0;
        }
        // Never larger than the screen's content box: a picture is never split between screens.
        float maxWidth = std::max(block_.width - 1, 1.0f);
        float maxHeight = std::max(params_.contentHeight - style.fontSize, 1.0f);
        float fit = std::min({1.0f, maxWidth / width, maxHeight / height});
        width = std::max(1.0f, std::floor(width * fit));
        height = std::max(1.0f, std::floor(height * fit));
        item_.segments.push_back(
            {blockIndex(), static_cast<std::uint32_t>(block_.text.size()), node, 0, false});
        if (!style.hidden) {  // a hidden picture keeps its box
            item_.images.push_back({blockIndex(), static_cast<std::uint32_t>(block_.text.size()),
                                    width, height, source, alt});
        }
        appendPiece("\uFFFC", style, width, height);
        lastSpace_ = false;
        if (floated) {
            flush();
        }
    }

    void walkNode(std::uint32_t node, const ComputedStyle& parent) {
        if (dom_.node(node).isText) {
            appendText(node, parent);
            return;
        }
        ComputedStyle style = resolver_.compute(dom_, node, parent);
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
        if (const std::string* svg = name == "svg" ? dom_.svgSource(node) : nullptr;
            svg && !wrapsOnePicture(node)) {
            appendSvg(node, style, *svg);
            return;
        }
        if (name == "br") {
            beginContent();
            item_.segments.push_back(
                {blockIndex(), static_cast<std::uint32_t>(block_.text.size()), node, 0, true});
            appendPiece("\u2028", style);
            lastSpace_ = true;
            return;
        }
        const bool floatsRight = style.floating == Float::Right && open_;
        const std::uint32_t floatBlock = blockIndex();
        const auto floatStart = static_cast<std::uint32_t>(open_ ? block_.text.size() : 0);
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
        std::size_t decoration = inlineDecorations_.size();
        const bool decorated =
            !style.hidden && (style.hasBackground || style.border[0] > 0 || style.border[1] > 0 ||
                              style.border[2] > 0 || style.border[3] > 0);
        if (decorated) {
            inlineDecorations_.push_back(
                {blockIndex(), static_cast<std::uint32_t>(open_ ? block_.text.size() : 0), 0, false,
                 style});
        }
        const std::uint32_t edgeBlock = blockIndex();
        const auto edgeStart = static_cast<std::uint32_t>(open_ ? block_.text.size() : 0);
        const std::string* href = name == "a" ? dom_.attribute(node, "href") : nullptr;
        std::uint32_t linkBlock = blockIndex();
        auto linkStart = static_cast<std::uint32_t>(open_ ? block_.text.size() : 0);
        const std::uint32_t bidiBlock = blockIndex();
        const char* closeBidi = openBidi(node, style);
        generate(node, style, PseudoElement::Before);
        for (std::uint32_t child = dom_.firstChild(node); child != kNoNode;
             child = dom_.nextSibling(child)) {
            walkNode(child, style);
        }
        generate(node, style, PseudoElement::After);
        generated_.leaveChildren(node);
        if (closeBidi && open_ && blockIndex() == bidiBlock) {
            appendControl(node, closeBidi, style);
        }
        if (decorated) {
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
            rightTail_ = {floatStart, static_cast<std::uint32_t>(block_.text.size())};
        }
        if (href && open_ && blockIndex() == linkBlock) {
            auto end = static_cast<std::uint32_t>(block_.text.size());
            if (end > linkStart) {
                item_.links.push_back({linkBlock, linkStart, end, node});
            }
        }
    }

    // An inline element's unicode-bidi (HTML's dir attribute isolates, <bdo> overrides)
    // takes effect through Unicode's invisible controls around its content: generated
    // characters that map to the element, not to the DOM text. Returns the closing controls,
    // or null when none were opened.
    const char* openBidi(std::uint32_t node, const ComputedStyle& style) {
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
                opening = rtl ? "\u2067\u202E" : "\u2066\u202D";
                closing = "\u202C\u2069";
                break;
        }
        beginContent();
        appendControl(node, opening, style);
        return closing;
    }

    void appendControl(std::uint32_t node, const char* control, const ComputedStyle& style) {
        item_.segments.push_back(
            {blockIndex(), static_cast<std::uint32_t>(block_.text.size()), node, 0, true});
        appendPiece(control, style);
    }

    // True when some text node below the element holds more than white space.
    bool holdsText(std::uint32_t element) const {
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

    // An inline element's margin, border and padding at the left and right: the room they
    // take beside its text, and the margins alone (outside its border).
    struct InlineSides {
        float before = 0, after = 0;
        float marginBefore = 0, marginAfter = 0;
    };
    InlineSides inlineSides(const ComputedStyle& style) const {
        const float width = stack_.back().container.width;
        auto part = [&](int index, const float* values) {
            // Negative margins would pull text over its neighbours: kept at zero.
            const float value = style.percentMask & (1u << index)
                                    ? width * style.percent[index] / 100
                                    : values[index % 4];
            return std::max(value, 0.0f);
        };
        InlineSides sides;
        sides.marginBefore = part(3, style.margin);
        sides.marginAfter = part(1, style.margin);
        sides.before = sides.marginBefore + style.border[3] + part(7, style.padding);
        sides.after = sides.marginAfter + style.border[1] + part(5, style.padding);
        return sides;
    }

    // Gives the room of an inline element's sides to its first and last characters, spaces
    // left out, in the open block from byte `start` on.
    void addInlineEdges(const ComputedStyle& style, std::uint32_t start) {
        const InlineSides sides = inlineSides(style);
        if (sides.before <= 0 && sides.after <= 0) {
            return;
        }
        const std::string& text = block_.text;
        auto first = static_cast<std::uint32_t>(text.find_first_not_of(' ', start));
        std::size_t last = text.find_last_not_of(' ');
        if (first >= text.size() || last == std::string::npos || last < first) {
            return;
        }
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

    // The content width a block's `width`, `max-width` and `min-width` give it in a containing
    // block `container` wide (max-width applied first, then min-width, as CSS has it); -1 when
    // its width stays auto, that is `autoWidth`, within both limits. While a cell is measured
    // for its table its own width is not known yet: percentages of it count as auto, and only
    // a width in pixels is what a block needs across (its limits alone say what it may take).
    float usedWidth(const ComputedStyle& style, float container, float autoWidth) const {
        if (measuring_ && style.width <= 0) {
            return -1;
        }
        auto resolve = [&](float pixels, float percent) {
            return pixels > 0                   ? pixels
                   : percent > 0 && !measuring_ ? container * percent / 100
                                                : -1.0f;
        };
        const float width = resolve(style.width, style.widthPercent);
        const float max = resolve(style.maxWidth, style.maxWidthPercent);
        const float min = resolve(style.minWidth, style.minWidthPercent);
        float used = width >= 0 ? width : autoWidth;
        if (max >= 0) {
            used = std::min(used, max);
        }
        if (min >= 0) {
            used = std::max(used, min);
        }
        return width >= 0 || used != autoWidth ? used : -1.0f;
    }

    // A picture laid out as a block stands where its auto side margins put it.
    void alignByAutoMargins(const ComputedStyle& style) {
        const bool autoLeft = style.autoMargins & 8, autoRight = style.autoMargins & 2;
        if (!open_ || style.floating != Float::None || !(autoLeft || autoRight)) {
            return;
        }
        block_.align = autoLeft && autoRight ? TextAlign::Center
                       : autoLeft            ? TextAlign::Right
                                             : TextAlign::Left;
        block_.textIndent = 0;
    }

    // A table is as wide as its columns: its auto side margins share the room they leave, and
    // its own background and borders (item_.boxes[box], unless kNoBox) take its width.
    void placeTable(std::uint32_t table, const ComputedStyle& style, std::size_t box) {
        const bool autoLeft = style.autoMargins & 8, autoRight = style.autoMargins & 2;
        if (!autoLeft && !autoRight && box == kNoBox) {
            return;
        }
        TableGrid& grid = tableGrid(table);
        const Container inner = stack_.back().container;
        if (grid.rows.empty()) {
            return;
        }
        if (!grid.measured) {
            measureTable(grid, table, kNoNode, style, inner.width);
        }
        const TableColumns layout = grid.columns >= 2
                                        ? tableColumns(grid, grid.columns, style, inner.width)
                                        : TableColumns{};
        if (layout.widths.empty()) {
            return;  // its cells are stacked across the whole width
        }
        float width = layout.gap * static_cast<float>(layout.widths.size() - 1);
        for (float column : layout.widths) {
            width += column;
        }
        const float free = std::max(inner.width - width, 0.0f);
        // The columns stand at the table's start, the right for a right-to-left table.
        const bool rtl = style.direction == Direction::Rtl;
        const float toLeft = autoLeft && autoRight ? free / 2
                             : autoLeft            ? free
                             : autoRight           ? 0
                             : rtl                 ? free
                                                   : 0;
        grid.offset = toLeft - (rtl ? free : 0);
        if (box != kNoBox) {  // measuring the cells may have moved the boxes: found again
            item_.boxes[box].x += toLeft;
            item_.boxes[box].width = std::max(item_.boxes[box].width - free, 1.0f);
        }
    }

    // `sizedByTable`: `outer` is the box a table gave the element (a cell), whose own width
    // the table has already taken into account.
    void walkBlock(std::uint32_t node, const ComputedStyle& style, Container outer,
                   bool sizedByTable = false) {
        flush();
        generated_.enter(style, dom_.node(node).parent);
        const std::string& name = dom_.name(node);
        // Percentages are of the containing block's width.
        float margin[4], padding[4];
        for (int i = 0; i < 4; ++i) {
            margin[i] = style.percentMask & (1u << i) ? outer.width * style.percent[i] / 100
                                                      : style.margin[i];
            padding[i] = style.percentMask & (1u << (4 + i))
                             ? outer.width * style.percent[4 + i] / 100
                             : style.padding[i];
        }
        pendingMargin_ = std::max(pendingMargin_, margin[0]);
        pendingBreak_ = pendingBreak_ || style.breakBefore;
        const std::size_t linesBefore = item_.lines.size();
        // Side margins and padding meant for a page or a desktop window take at most a quarter
        // of a phone's width, in their proportions.
        float marginLeft = margin[3], marginRight = margin[1];
        float paddingLeft = padding[3], paddingRight = padding[1];
        float insets = marginLeft + marginRight + paddingLeft + paddingRight;
        if (insets > outer.width * kMaxSideInsets) {
            float scale = outer.width * kMaxSideInsets / insets;
            marginLeft *= scale;
            marginRight *= scale;
            paddingLeft *= scale;
            paddingRight *= scale;
        }
        float left = marginLeft + style.border[3] + paddingLeft;
        float right = marginRight + style.border[1] + paddingRight;
        // Tables and pictures size themselves; table parts take what their table gives them.
        const bool sizesItself = sizedByTable || style.tablePart ||
                                 style.display == Display::TableRow || IsTablePart(name) ||
                                 name == "table" || name == "img" || name == "image" ||
                                 name == "svg";
        bool setWidth = false;
        const float ownRight = right;  // without the room a set width leaves
        if (!sizesItself) {
            const float room = outer.width - left - right;
            const float wanted = usedWidth(style, outer.width, room);
            if (wanted >= 0) {
                setWidth = true;
                // On a phone a set width never pushes text off the screen, nor leaves it a word
                // or two a line.
                const float least =
                    HoldsText(dom_, node) ? std::min(room, kLeastSetWidthEms * style.fontSize) : 0;
                const float width = std::max(std::min(wanted, room), least);
                const float free = std::max(room - width, 0.0f);
                const bool autoLeft = style.autoMargins & 8, autoRight = style.autoMargins & 2;
                // With neither margin auto the box is over-constrained: the end margin gives
                // way, which for a right-to-left containing block is the left one. A floated
                // block stands at its side, as a floated picture does.
                const ComputedStyle& containing = stack_.empty() ? style : *stack_.back().style;
                const bool rtl = containing.direction == Direction::Rtl;
                float toLeft = style.floating == Float::Right  ? free
                               : style.floating == Float::Left ? 0
                               : autoLeft && autoRight         ? free / 2
                               : autoLeft                      ? free
                               : autoRight                     ? 0
                               : rtl                           ? free
                                                               : 0;
                if (measuring_) {
                    toLeft = 0;  // a cell's content is measured from its start
                }
                marginLeft += toLeft;
                marginRight += free - toLeft;
                left += toLeft;
                right += free - toLeft;
            }
        }
        // Never narrower than two ems, nor, in a narrower container (a table column), than half
        // of it: text stays within the box it is given. A set width has its own floor.
        Container inner{outer.x + left,
                        setWidth ? std::max(outer.width - left - right, 1.0f)
                                 : std::max(outer.width - left - right,
                                            std::min(style.fontSize * 2, outer.width * 0.5f))};
        // The body's background is the whole screen's; other blocks paint their own box.
        bool decorated =
            !stack_.empty() && (style.hasBackground || style.border[0] > 0 || style.border[1] > 0 ||
                                style.border[2] > 0 || style.border[3] > 0);
        std::size_t boxIndex = item_.boxes.size();
        if (decorated) {
            BoxDecoration box;
            box.x = outer.x + marginLeft;
            box.width = std::max(outer.width - marginLeft - marginRight, 1.0f);
            std::copy(std::begin(style.border), std::end(style.border), std::begin(box.border));
            std::copy(std::begin(style.borderColor), std::end(style.borderColor),
                      std::begin(box.borderColor));
            std::copy(std::begin(style.borderStyle), std::end(style.borderStyle),
                      std::begin(box.borderStyle));
            box.hasBackground = style.hasBackground && !style.hidden;
            box.background = style.background;
            if (style.hidden) {
                // Hidden, the box keeps its room and draws nothing, as its text does.
                std::fill(std::begin(box.borderStyle), std::end(box.borderStyle),
                          BorderStyle::None);
            }
            cursor_ += pendingMargin_;
            pendingMargin_ = 0;
            box.top = cursor_;
            cursor_ += style.border[0] + padding[0];
            item_.boxes.push_back(box);
        } else if (padding[0] > 0) {
            cursor_ += pendingMargin_ + padding[0];
            pendingMargin_ = 0;
        }
        stack_.push_back({&style, inner, node});
        if (name == "table" && !sizedByTable && !measuring_) {
            placeTable(node, style, decorated ? boxIndex : kNoBox);
        }
        // A cell measured for its table takes a set width as what it needs across.
        const IntrinsicWidths measuredBefore = measuring_ ? measuring_->widths : IntrinsicWidths{};
        // The element's first line and first letter: the first text laid out inside it.
        if (style.hasPseudo(PseudoElement::FirstLine)) {
            firstLine_ = {resolver_.computePseudo(dom_, node, PseudoElement::FirstLine, style),
                          style, node};
            pendingFirstLine_ = true;
        }
        if (style.hasPseudo(PseudoElement::FirstLetter)) {
            firstLetter_ = {resolver_.computePseudo(dom_, node, PseudoElement::FirstLetter, style),
                            node};
            pendingFirstLetter_ = true;
        }
        // A list item's number: for its marker, and as the list-item counter its generated
        // text can show.
        const bool numbered =
            style.display == Display::ListItem &&
            (style.listStyle != ListStyle::None || style.hasPseudo(PseudoElement::Before) ||
             style.hasPseudo(PseudoElement::After));
        if (numbered) {
            // Counted among the list's items from its start (or an item's own value).
            int index = 1;
            std::uint32_t list = dom_.node(node).parent;
            if (list != kNoNode) {
                if (const std::string* start = dom_.attribute(list, "start")) {
                    index = ListNumber(*start);
                }
                for (std::uint32_t sibling = dom_.firstChild(list);
                     sibling != node && sibling != kNoNode; sibling = dom_.nextSibling(sibling)) {
                    if (!dom_.node(sibling).isText && dom_.name(sibling) == "li") {
                        const std::string* value = dom_.attribute(sibling, "value");
                        index = (value ? ListNumber(*value) : index) + 1;
                    }
                }
            }
            if (const std::string* value = dom_.attribute(node, "value")) {
                index = ListNumber(*value);
            }
            if (style.listStyle != ListStyle::None) {
                pendingMarker_ = {node, style.listStyle, index, &style};
            }
            generated_.set("list-item", index, node);
        }
        const bool laidAsRow = style.display == Display::TableRow && layRow(node, style, inner);
        std::optional<std::size_t> ruleLine;  // of an hr
        if (laidAsRow) {
            // cells side by side, the row's height taken into account
        } else if (name == "hr") {
            ruleLine = addRule(node, style, inner);
        } else if (name == "img" || name == "image") {
            appendImage(node, style);
            alignByAutoMargins(style);
        } else if (const std::string* svg = name == "svg" ? dom_.svgSource(node) : nullptr;
                   svg && !wrapsOnePicture(node)) {
            appendSvg(node, style, *svg);
            alignByAutoMargins(style);
        } else {
            generate(node, style, PseudoElement::Before);
            CaptionBelow below;
            for (std::uint32_t child = dom_.firstChild(node); child != kNoNode;
                 child = dom_.nextSibling(child)) {
                if (name == "table" && !dom_.node(child).isText && dom_.name(child) == "caption") {
                    // Where it stands among the rows (first, as HTML has it: above them):
                    // positions in a chapter follow the document's order.
                    const ComputedStyle captionStyle = resolver_.compute(dom_, child, style);
                    if (captionStyle.display != Display::None) {
                        flush();
                        const Snapshot start = snapshot();
                        walkCaption(child, node, style, captionStyle);
                        if (captionStyle.captionBottom && !below.wanted) {
                            flush();
                            below = {true,        start.lines,        item_.lines.size(),
                                     start.boxes, item_.boxes.size(), start.cursor,
                                     cursor_};
                        }
                    }
                    continue;
                }
                if (style.display == Display::ListItem && !dom_.node(child).isText &&
                    (dom_.name(child) == "ul" || dom_.name(child) == "ol")) {
                    // The item's own text leads into its nested list: its last line does not
                    // end a screen whose next opens with that list.
                    flush();
                    if (item_.lines.size() > linesBefore) {
                        item_.blocks[item_.lines.back().block].keepWithNext = true;
                    }
                }
                walkNode(child, style);
            }
            if (below.wanted) {
                flush();
                moveCaptionBelow(below);
            }
            generate(node, style, PseudoElement::After);
        }
        flush();
        if (style.keepWithNext && item_.lines.size() > linesBefore) {
            item_.blocks[item_.lines.back().block].keepWithNext = true;
        }
        generated_.leaveChildren(node);
        if (firstLine_.owner == node) {
            pendingFirstLine_ = false;
        }
        if (firstLetter_.owner == node) {
            pendingFirstLetter_ = false;
        }
        if (capBottom_ >= 0) {
            // A drop cap taller than its paragraph: what follows starts below it.
            cursor_ = std::max(cursor_ + pendingMargin_, capBottom_);
            pendingMargin_ = 0;
            capBottom_ = -1;
            capWidth_ = 0;
        }
        // An empty block of a set height is a spacer the book placed on purpose.
        if (style.height > 0 && item_.lines.size() == linesBefore && name != "img" &&
            name != "image" && name != "svg" && !laidAsRow) {
            cursor_ += pendingMargin_ + std::min(style.height, params_.contentHeight);
            pendingMargin_ = 0;
        }
        if (pendingMarker_.node == node) {
            pendingMarker_.node = kNoNode;
        }
        if (measuring_ && setWidth) {
            const float reach =
                inner.x + inner.width + ownRight - measuring_->origin + measuring_->rightInset;
            measuring_->widths = {std::max(measuredBefore.min, reach),
                                  std::max(measuredBefore.max, reach)};
        }
        stack_.pop_back();
        if (decorated) {
            cursor_ += pendingMargin_ + padding[2] + style.border[2];
            pendingMargin_ = 0;
            item_.boxes[boxIndex].bottom = cursor_;
        } else if (padding[2] > 0) {
            cursor_ += pendingMargin_ + padding[2];
            pendingMargin_ = 0;
        }
        if (ruleLine) {
            // The rule's line holds its whole box, borders and padding included, so that
            // pagination never parts them.
            Line& line = item_.lines[*ruleLine];
            const float top = decorated ? item_.boxes[boxIndex].top : line.top - padding[0];
            line.height = std::max(cursor_ - top, 0.0f);
            line.baseline = line.height;
            line.top = top;
        }
        pendingMargin_ = std::max(pendingMargin_, margin[2]);
        pendingBreak_ = pendingBreak_ || style.breakAfter;
    }

    // Lays a table row's cells side by side, all starting at the row's top, in the columns of
    // its table. False, with nothing laid out, when the row has one cell, its columns' words do
    // not fit even with the widest narrowed, or the row would not fit on a screen: the cells
    // are then stacked as blocks.
    bool layRow(std::uint32_t node, const ComputedStyle& style, Container inner) {
        const std::uint32_t table = TableOf(dom_, node);
        TableGrid stray;  // a row outside a table is a table of its own
        TableGrid& grid = table == kNoNode ? stray : tableGrid(table);
        std::vector<std::uint32_t> cells;
        std::vector<ComputedStyle> cellStyles;
        std::vector<CellPlace> places;
        rowCells(grid, node, style, cells, cellStyles, places);
        int columns = std::max(grid.columns, static_cast<int>(cells.size()));
        for (const CellPlace& place : places) {
            columns = std::max(columns, place.column + place.span);
        }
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
        if (layout.paddingKept < 1) {
            // The cells' side padding gave way so that their words stay whole.
            for (ComputedStyle& cellStyle : cellStyles) {
                for (int side : {1, 3}) {
                    cellStyle.padding[side] *= layout.paddingKept;
                    cellStyle.percent[4 + side] *= layout.paddingKept;
                }
            }
        }
        auto columnX = [&](int column) {
            float x = inner.x;
            for (int c = 0; c < column; ++c) {
                x += widths[c] + gap;
            }
            return x;
        };
        const auto rowIndex = static_cast<std::uint32_t>(
            std::find(grid.rows.begin(), grid.rows.end(), node) - grid.rows.begin());
        flush();
        Snapshot before = snapshot();
        cursor_ += pendingMargin_;
        pendingMargin_ = 0;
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
            const bool decorated = cellStyle.hasBackground || cellStyle.border[0] > 0 ||
                                   cellStyle.border[2] > 0 || cellStyle.border[1] > 0 ||
                                   cellStyle.border[3] > 0;
            const std::size_t box = decorated ? item_.boxes.size() : kNoBox;  // about to open
            PlacedCell placed;
            placed.firstLine = static_cast<std::uint32_t>(item_.lines.size());
            placed.firstBox = item_.boxes.size() + (decorated ? 1 : 0);
            placed.align = cellStyle.verticalAlign;
            cursor_ = top;
            pendingMargin_ = 0;
            pendingBreak_ = i == 0 && before.pendingBreak;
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
            if (cellStyle.height > 0) {
                const float least = cellStyle.border[0] + cellStyle.padding[0] + cellStyle.height +
                                    cellStyle.padding[2] + cellStyle.border[2];
                leastBottom = top + std::min(least, params_.contentHeight * 0.8f);
            }
            if (places[i].rowSpan > 1 && table != kNoNode) {
                // Its content stands in the rows it spans: it does not make this one taller.
                spans.push_back({rowIndex + static_cast<std::uint32_t>(places[i].rowSpan) - 1, top,
                                 placed, leastBottom});
            } else {
                bottom = std::max({bottom, cursor_, leastBottom});
                placedCells.push_back(placed);
            }
        }
        TableState& state = tables_[table];
        std::vector<SpanningCell>& open = state.open;
        float contentBottom = bottom;
        for (const SpanningCell& span : spans) {
            contentBottom = std::max(contentBottom, span.cell.contentBottom);
        }
        pendingMargin_ = 0;
        pendingBreak_ = false;
        if (contentBottom - top > params_.contentHeight * 0.8f) {
            restore(before);
            tables_.erase(table);  // the rows below stand on their own
            return false;
        }
        // A row ending cells that span rows is as tall as they need.
        for (const SpanningCell& span : open) {
            if (span.endRow <= rowIndex) {
                bottom = std::max({bottom, span.cell.contentBottom, span.leastBottom});
            }
        }
        if (style.borderCollapse) {
            collapseBorders(state, placedCells, spans, columns, style.direction == Direction::Rtl);
        }
        for (const SpanningCell& span : spans) {
            open.push_back(span);
        }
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
        for (const PlacedCell& cell : placedCells) {
            if (cell.box != kNoBox) {
                item_.boxes[cell.box].bottom = bottom;  // every cell as tall as its row
            }
            alignInRow(cell, bottom);
            edgeUnder(cell, true);
        }
        const auto endLine = static_cast<std::uint32_t>(item_.lines.size());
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
                rows_.emplace_back(it->cell.firstLine, endLine);
            }
            alignInRow(it->cell, bottom);
            it = open.erase(it);
        }
        state.edgeBelow = std::move(edgeBelow);
        state.boxBelow = std::move(boxBelow);
        cursor_ = bottom;
        return true;
    }

    // Cells of a table with collapsed borders show one line between them, not two, the wider
    // of the two borders that meet (the earlier cell's when they are as wide): a cell leaves
    // out its top border under a cell that draws a bottom border as wide, its left border
    // beside a cell that draws a right border as wide, and its right border beside a cell
    // spanning down from above whose left border is there already; where its own border is
    // the wider, the neighbour's goes instead. In a right-to-left table the column before a
    // cell stands at its right.
    void collapseBorders(const TableState& state, const std::vector<PlacedCell>& row,
                         const std::vector<SpanningCell>& spans, int columns, bool rtl) {
        std::vector<std::size_t> boxAt(static_cast<std::size_t>(columns), kNoBox);
        std::vector<const PlacedCell*> cells;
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
                    bool within = true;
                    for (int other = 0; other < above; ++other) {
                        within =
                            within && (state.boxBelow[other] != over ||
                                       (other >= cell->firstColumn && other < cell->endColumn));
                    }
                    if (within) {
                        item_.boxes[over].border[2] = 0;
                    }
                }
            }
            auto before = [&](const std::vector<std::size_t>& at) {
                return cell->firstColumn > 0 ? at[cell->firstColumn - 1] : kNoBox;
            };
            auto after = [&](const std::vector<std::size_t>& at) {
                return cell->endColumn < columns ? at[cell->endColumn] : kNoBox;
            };
            const std::size_t left = rtl ? after(boxAt) : before(boxAt);
            if (left != kNoBox && box.border[3] > 0) {
                if (item_.boxes[left].border[1] >= box.border[3]) {
                    box.border[3] = 0;
                } else if (left != (rtl ? after(aboveAt) : before(aboveAt))) {
                    item_.boxes[left].border[1] = 0;  // a cell of this row only
                }
            }
            // A cell spanning down from above already drew its left border beside this one.
            const std::size_t right = rtl ? before(aboveAt) : after(aboveAt);
            if (right != kNoBox && box.border[1] > 0 &&
                item_.boxes[right].border[3] >= box.border[1]) {
                box.border[1] = 0;
            }
        }
    }

    // Moves a cell's content down in a taller row, as its vertical-align asks (top stays).
    void alignInRow(const PlacedCell& cell, float bottom) {
        const float room = bottom - cell.contentBottom;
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

    // A separated table's spacing between cells, across (0) or down (1).
    float spacing(const ComputedStyle& style, int axis) const {
        return style.borderSpacing[axis] >= 0 ? style.borderSpacing[axis] : 2 * params_.dpi / 96;
    }

    // The widths of a table's columns within `width`, the space between them, and the share of
    // the cells' side padding kept; no widths when the cells are to be stacked instead.
    struct TableColumns {
        std::vector<float> widths;
        float gap = 0;
        float paddingKept = 1;
    };
    TableColumns tableColumns(const TableGrid& grid, int columns, const ComputedStyle& style,
                              float width) const {
        TableColumns result;
        // Collapsed borders meet; separated cells stand their spacing apart.
        result.gap = style.borderCollapse ? 0 : spacing(style, 0);
        const auto count = static_cast<float>(columns);
        const float available = width - result.gap * (count - 1);
        std::vector<WidthNeed> needs = grid.needs;
        needs.resize(static_cast<std::size_t>(columns));
        const float tableWidth = grid.percentWidth > 0 ? width * grid.percentWidth / 100
                                 : grid.fixedWidth > 0 ? grid.fixedWidth
                                                       : -1;
        // Narrower than three ems a column holds a few letters a line: stacked cells read
        // better than that.
        result.widths = DistributeColumns(needs, available, tableWidth - result.gap * (count - 1),
                                          style.fontSize * 3, &result.paddingKept);
        return result;
    }

    // A caption with caption-side: bottom, laid out where the document has it (positions in a
    // chapter follow the document's order) and moved below the rows once they are laid out.
    struct CaptionBelow {
        bool wanted = false;
        std::size_t firstLine = 0, endLine = 0, firstBox = 0, endBox = 0;
        float top = 0, bottom = 0;
    };
    // The rows laid out after the caption move up into its place and the caption goes below
    // them, the whole table kept on one screen. A table taller than that keeps its caption
    // above, where it reads as well and every row can go to a screen of its own.
    void moveCaptionBelow(const CaptionBelow& caption) {
        const float rowsBottom = cursor_;
        const std::size_t endLine = item_.lines.size();
        if (endLine <= caption.endLine || rowsBottom - caption.top > params_.contentHeight * 0.8f) {
            return;
        }
        for (std::size_t l = caption.firstLine; l < caption.endLine; ++l) {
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
        rows_.emplace_back(static_cast<std::uint32_t>(caption.firstLine),
                           static_cast<std::uint32_t>(endLine));
    }

    // A table's caption, as wide as the table's columns.
    void walkCaption(std::uint32_t caption, std::uint32_t table, const ComputedStyle& tableStyle,
                     const ComputedStyle& style) {
        Container within = stack_.back().container;
        TableGrid& grid = tableGrid(table);
        if (!grid.rows.empty()) {
            if (!grid.measured) {
                measureTable(grid, table, kNoNode, tableStyle, within.width);  // every row
            }
            const TableColumns layout =
                grid.columns >= 2 ? tableColumns(grid, grid.columns, tableStyle, within.width)
                                  : TableColumns{};
            if (!layout.widths.empty()) {
                float width = layout.gap * static_cast<float>(layout.widths.size() - 1);
                for (float column : layout.widths) {
                    width += column;
                }
                // Never narrower than the caption's longest word.
                width = std::min(std::max(width, measureCell(caption, style, within.width).min),
                                 within.width);
                if (tableStyle.direction == Direction::Rtl) {
                    within.x += within.width - width;
                }
                within.x += grid.offset;
                within.width = width;
            }
        }
        walkBlock(caption, style, within, true);
    }

    // The cells of a row: their elements, styles and places in the table's grid.
    void rowCells(const TableGrid& grid, std::uint32_t row, const ComputedStyle& rowStyle,
                  std::vector<std::uint32_t>& cells, std::vector<ComputedStyle>& styles,
                  std::vector<CellPlace>& places) const {
        auto placed = grid.cells.find(row);
        for (std::uint32_t child = dom_.firstChild(row); child != kNoNode;
             child = dom_.nextSibling(child)) {
            if (dom_.node(child).isText) {
                continue;
            }
            ComputedStyle cellStyle = resolver_.compute(dom_, child, rowStyle);
            if (cellStyle.display == Display::None) {
                continue;
            }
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

    TableGrid& tableGrid(std::uint32_t table) {
        auto found = grids_.find(table);
        if (found == grids_.end()) {
            found = grids_.emplace(table, PlaceCells(dom_, table)).first;
        }
        return found->second;
    }

    // Measures what every cell of the table needs across, laying each out on its own and
    // taking it back, and combines that into what each column needs. A row outside a table
    // measures its own cells.
    void measureTable(TableGrid& grid, std::uint32_t table, std::uint32_t row,
                      const ComputedStyle& rowStyle, float width) {
        grid.measured = true;
        const ComputedStyle* tableStyle = nullptr;
        for (auto it = stack_.rbegin(); it != stack_.rend() && table != kNoNode; ++it) {
            if (it->node == table) {
                tableStyle = it->style;
                break;
            }
        }
        std::vector<std::uint32_t> rows = grid.rows;
        if (!tableStyle || rows.empty()) {
            rows = {row};
        }
        if (tableStyle) {
            grid.fixedWidth = tableStyle->width;
            grid.percentWidth = tableStyle->widthPercent;
            if (tableStyle->width <= 0 && tableStyle->widthPercent <= 0) {
                presentationalWidth(table, grid.fixedWidth, grid.percentWidth);
            }
        }
        std::vector<std::pair<CellPlace, WidthNeed>> needs;
        std::map<std::uint32_t, ComputedStyle> groups;
        for (std::uint32_t tr : rows) {
            ComputedStyle trStyle = rowStyle;
            if (tr != row) {
                const std::uint32_t parent = dom_.node(tr).parent;
                if (parent == table) {
                    trStyle = resolver_.compute(dom_, tr, *tableStyle);
                } else {
                    auto group = groups.find(parent);
                    if (group == groups.end()) {
                        group = groups.emplace(parent, resolver_.compute(dom_, parent, *tableStyle))
                                    .first;
                    }
                    if (group->second.display == Display::None) {
                        continue;
                    }
                    trStyle = resolver_.compute(dom_, tr, group->second);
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
                needs.emplace_back(places[i], measureCell(cells[i], styles[i], width));
                grid.columns = std::max(grid.columns, places[i].column + places[i].span);
            }
        }
        if (tableStyle) {
            columnWidths(table, *tableStyle, needs);
        }
        grid.needs = ColumnNeeds(grid.columns, needs);
    }

    // The widths a table's col elements (alone or in colgroups) give their columns.
    void columnWidths(std::uint32_t table, const ComputedStyle& tableStyle,
                      std::vector<std::pair<CellPlace, WidthNeed>>& needs) const {
        int column = 0;
        auto addColumns = [&](std::uint32_t element, const ComputedStyle& style) {
            const std::string* spanText = dom_.attribute(element, "span");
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
            if (!hasColumns) {
                addColumns(child, style);  // a col, or a colgroup standing for its span
            }
        }
    }

    // What a cell needs across: its content's min- and max-content widths with its own
    // borders and padding, and a width the book gave it.
    WidthNeed measureCell(std::uint32_t cell, const ComputedStyle& style, float width) {
        float insets[2];  // right, left
        float paddings = 0;
        for (int side : {1, 3}) {
            const float margin = style.percentMask & (1u << side)
                                     ? width * style.percent[side] / 100
                                     : style.margin[side];
            const float padding = style.percentMask & (1u << (4 + side))
                                      ? width * style.percent[4 + side] / 100
                                      : style.padding[side];
            insets[side / 2] = margin + style.border[side] + padding;
            paddings += std::max(padding, 0.0f);
        }
        Measure measure{0, insets[0], {}};
        Snapshot before = snapshot();
        Measure* outer = measuring_;
        measuring_ = &measure;
        walkBlock(cell, style, {0, width}, true);
        flush();
        measuring_ = outer;
        restore(before);
        WidthNeed need;
        need.min = std::max(measure.widths.min, insets[0] + insets[1]) + kMeasureSlack;
        need.max = std::max(measure.widths.max + kMeasureSlack, need.min);
        need.padding = paddings;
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

    // The width attribute of a table or cell: CSS pixels or a percentage.
    void presentationalWidth(std::uint32_t element, float& pixels, float& percent) const {
        const std::string* text = dom_.attribute(element, "width");
        if (!text) {
            return;
        }
        const float value = static_cast<float>(std::atof(text->c_str()));
        if (!(value > 0) || value > 1e5f) {
            return;
        }
        if (text->find('%') != std::string::npos) {
            percent = std::min(value, 100.0f);
        } else {
            pixels = value * params_.dpi / 96.0f;
        }
    }

    // A rule is a box like any other block's (its borders, background and margins drawn as
    // the book styles them, or as the engine's sheet does); what it adds is one line with no
    // text, so that it holds a position and goes to a screen whole. Its content is as tall
    // as its `height` (none: 0) and `walkBlock` then stretches the line over the whole box.
    // Returns the line's index.
    std::size_t addRule(std::uint32_t node, const ComputedStyle& style, Container inner) {
        Block rule;
        rule.kind = BlockKind::Rule;
        rule.x = inner.x;
        rule.width = inner.width;
        rule.font = fontOf(style);
        rule.breakBefore = pendingBreak_;
        pendingBreak_ = false;
        markerRun_ = kNoBlock;
        Line line;
        line.top = cursor_ + pendingMargin_;
        line.height = style.height > 0 ? std::min(style.height, params_.contentHeight) : 0;
        line.baseline = line.height;
        line.block = blockIndex();
        pendingMargin_ = 0;
        cursor_ = line.top + line.height;
        rule.firstLine = static_cast<std::uint32_t>(item_.lines.size());
        rule.lineCount = 1;
        item_.segments.push_back({blockIndex(), 0, node, 0, true});
        item_.lines.push_back(line);
        item_.blocks.push_back(std::move(rule));
        return item_.lines.size() - 1;
    }

    // Ends the open block: trims it, breaks it into lines and places them.
    void flush() {
        pieceFull_ = false;
        if (!open_) {
            return;
        }
        open_ = false;
        const bool styledFirstLine = firstLineOn_;
        firstLineOn_ = false;
        std::uint32_t index = blockIndex();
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
        block_.edges.erase(
            std::remove_if(block_.edges.begin(), block_.edges.end(),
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
            return;
        }
        for (LinkSpan& link : item_.links) {
            if (link.block == index) {
                link.endByte = std::min(link.endByte, size);
            }
        }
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
        float top = cursor_ + pendingMargin_;
        pendingMargin_ = 0;
        block_.firstLine = static_cast<std::uint32_t>(item_.lines.size());

        GlyphSink sink;
        sink.fontIndex = [this](PangoFont* font) { return glyphFont(font); };
        sink.runs = &item_.glyphRuns;
        sink.glyphs = &item_.glyphs;
        block_.rtl =
            blockDirection_ == Direction::Rtl ||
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
        if (block_.floatWidth > 0 && capBottom_ >= 0) {
            // Beside how many lines the drop cap reaches.
            BreakBlock(context_, item_, block_, brokenLines_, nullptr, nullptr);
            int reached = 0;
            for (float y = top; reached < static_cast<int>(brokenLines_.size()) &&
                                y < capBottom_ - 0.5f && reached < 16;
                 ++reached) {
                y += lineHeightOf(brokenLines_[reached], block_.lineHeight);
            }
            block_.floatLines = static_cast<std::uint16_t>(std::max(reached, 1));
        }
        if (measuring_) {
            const IntrinsicWidths widths = MeasureBlock(context_, item_, block_);
            const float start = block_.x - measuring_->origin;
            measuring_->widths.min =
                std::max(measuring_->widths.min, start + widths.min + measuring_->rightInset);
            measuring_->widths.max =
                std::max(measuring_->widths.max, start + widths.max + measuring_->rightInset);
            // What is measured is taken back: its lines are never needed.
            item_.blocks.push_back(std::move(block_));
            return;
        }
        textSeen_ += block_.text.size();
        // Runs of the block's lines: a line holds a few bytes of text at the least.
        ReserveAhead(item_.glyphRuns, dom_.textBytes(), textSeen_, block_.text.size() / 4);
        BreakBlock(context_, item_, block_, brokenLines_, &sink, nullptr);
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
        block_.lineCount = static_cast<std::uint32_t>(item_.lines.size()) - block_.firstLine;
        decorateInlines(index, size);
        cursor_ = top;
        if (capBottom_ >= 0) {
            cursor_ = std::max(cursor_, capBottom_);
            capBottom_ = -1;
        }
        item_.blocks.push_back(std::move(block_));
    }

    // Keeps of the first line's own text only what the first line can take.
    void settleFirstLine(std::uint32_t size) {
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
        const auto longest =
            static_cast<std::size_t>(block_.width / std::max(smallest * 0.2f, 1.0f));
        std::size_t prefix = 0;
        for (std::size_t chars = 0; prefix < text.size() && chars < longest + 8; ++chars) {
            prefix += CharLength(static_cast<unsigned char>(text[prefix]));
        }
        while (prefix < text.size() && text[prefix] != ' ') {
            prefix += CharLength(static_cast<unsigned char>(text[prefix]));
        }
        prefix = std::min(prefix + 1, text.size());
        text.resize(prefix);
        text.shrink_to_fit();
        ClipRuns(block_.firstLineRuns, static_cast<std::uint32_t>(prefix));
        block_.firstLineRuns.shrink_to_fit();
    }

    // Places the boxes of the inline elements of block `index` around their text, one box for
    // each line the text takes, open at the sides where the element goes on.
    void decorateInlines(std::uint32_t index, std::uint32_t size) {
        std::vector<InlineDecoration> spans;
        for (const InlineDecoration& entry : inlineDecorations_) {
            if (entry.block == index && entry.closed && entry.end > entry.start &&
                entry.start < size) {
                spans.push_back(entry);
            }
        }
        inlineDecorations_.erase(
            std::remove_if(inlineDecorations_.begin(), inlineDecorations_.end(),
                           [&](const InlineDecoration& entry) { return entry.block <= index; }),
            inlineDecorations_.end());
        if (spans.empty()) {
            return;
        }
        std::vector<std::vector<CharBox>> carets;
        std::vector<BrokenLine> lines;
        BreakBlock(context_, item_, block_, lines, nullptr, &carets);
        const Block& block = block_;
        for (const InlineDecoration& span : spans) {
            const ComputedStyle& style = span.style;
            for (std::uint32_t l = 0; l < block.lineCount && l < carets.size(); ++l) {
                float x0 = 1e9f, x1 = -1e9f;
                for (const CharBox& box : carets[l]) {
                    if (box.byte >= span.start && box.byte < std::min(span.end, size)) {
                        x0 = std::min(x0, box.x0);
                        x1 = std::max(x1, box.x1);
                    }
                }
                if (x1 < x0 || carets[l].empty()) {
                    continue;
                }
                const Line& line = item_.lines[block.firstLine + l];
                const bool first = carets[l].front().byte <= span.start;
                const bool last = line.endByte >= std::min(span.end, size);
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

    // True when every character of block `index` comes from a page-break marker
    // (epub:type="pagebreak" or role="doc-pagebreak").
    bool holdsOnlyPageMarkers(std::uint32_t index) const {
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

    bool insidePageMarker(std::uint32_t node) const {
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

    // A list marker hangs at the start side of its item's text (left, or right in a
    // right-to-left paragraph), in the list's padding, so that wrapped lines align with the
    // first line's text.
    void hangMarker() {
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

    std::uint16_t glyphFont(PangoFont* font) {
        auto it = glyphFontIds_.find(font);
        if (it != glyphFontIds_.end()) {
            return it->second;
        }
        PangoFontDescription* description = pango_font_describe_with_absolute_size(font);
        char* text = pango_font_description_to_string(description);
        auto id = static_cast<std::uint16_t>(item_.glyphFonts.size());
        item_.glyphFonts.emplace_back(text);
        g_free(text);
        pango_font_description_free(description);
        glyphFontIds_.emplace(font, id);
        return id;
    }

    struct InlineDecoration {
        std::uint32_t block;
        std::uint32_t start, end;  // bytes of the block's text
        bool closed;               // the element's end was met in the same block
        ComputedStyle style;
    };

    // A cell spanning rows, until the last row it spans is laid out.

    struct PendingMarker {
        std::uint32_t node = kNoNode;
        ListStyle style = ListStyle::Disc;
        int index = 1;
        const ComputedStyle* computed = nullptr;
    };

    // What laying out a part of the document changes, to take it back.
    struct Snapshot {
        std::size_t blocks, lines, segments, links, images, boxes, runs, glyphs, rows;
        float cursor, margin;
        bool pendingBreak, lastSpace;
        std::uint32_t markerRun;
        std::vector<InlineDecoration> decorations;
        std::map<std::uint32_t, TableState> tables;
        GeneratedContent generated;  // counters and quote nesting
        bool pendingFirstLine, pendingFirstLetter;
        float capWidth, capBottom;
    };

    Snapshot snapshot() const {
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

    void restore(const Snapshot& saved) {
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

    TextContext& context_;
    const Dom& dom_;
    const StyleResolver& resolver_;
    const ImageSizer& imageSizer_;
    LayoutParams params_;
    ItemLayout item_;
    std::vector<BlockContext> stack_;
    Block block_;
    bool open_ = false;
    // A paragraph goes to the line breaker in pieces of bounded size (its cost grows with the
    // text given at once, about 130 bytes a character): once the open block holds a piece's
    // worth, the next text starts a block that goes on with the paragraph, without its indent.
    // A piece ends after a space, or anywhere once twice that size.
    bool pieceFull_ = false;
    std::size_t textSeen_ = 0;  // bytes of block text laid out so far
    bool continuing_ = false;
    bool lastSpace_ = true;
    float cursor_ = 0;
    float pendingMargin_ = 0;
    bool pendingBreak_ = false;
    PendingMarker pendingMarker_;
    GeneratedContent generated_;
    struct FirstLine {
        ComputedStyle line;   // the ::first-line style
        ComputedStyle block;  // of the element it belongs to
        std::uint32_t owner = kNoNode;
    } firstLine_;
    bool pendingFirstLine_ = false;  // the next block opened takes firstLine_
    bool firstLineOn_ = false;       // the open block's first line has its own text and runs
    struct FirstLetter {
        ComputedStyle style;
        std::uint32_t owner = kNoNode;
    } firstLetter_;
    bool pendingFirstLetter_ = false;  // the next text laid out starts with the first letter
    float capWidth_ = 0;               // a drop cap just placed: the room its paragraph leaves it
    float capBottom_ = -1;             // and where it ends in the flow
    std::map<PangoFont*, std::uint16_t> glyphFontIds_;
    std::vector<BrokenLine> brokenLines_;
    std::uint32_t markerEnd_ = 0;                 // bytes of the open block's list marker
    Direction blockDirection_ = Direction::Auto;  // of the open block
    static constexpr std::uint32_t kNoBlock = 0xFFFFFFFFu;
    std::uint32_t markerRun_ = kNoBlock;  // first of the page-marker blocks just laid out
    std::pair<std::uint32_t, std::uint32_t> rightTail_{0, 0};    // bytes of a right-floated tail
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rows_;  // lines of table rows
    std::vector<InlineDecoration> inlineDecorations_;
    std::map<std::uint32_t, TableGrid> grids_;    // by table element
    std::map<std::uint32_t, TableState> tables_;  // by table element
    Measure* measuring_ = nullptr;
};

}  // namespace

ItemLayout LayoutItem(TextContext& context, const Dom& dom, const StyleResolver& resolver,
                      const ImageSizer& imageSizer, const LayoutParams& params) {
    ItemLayout layout = LayoutBuilder(context, dom, resolver, imageSizer, params).build();
    NoteSegmentNodes(layout, dom);
    return layout;
}

}  // namespace engine
