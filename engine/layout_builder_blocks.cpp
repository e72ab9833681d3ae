#include "engine/layout_builder_impl.h"

#include <algorithm>
#include <cstdlib>

namespace engine {

namespace {

// An <ol start> or <li value>: HTML's integer, held to a billion either way (as counters are), so
// that counting on from it over the items of any book stays within an int.
int ListNumber(const std::string& text) {
    constexpr long long kLimit = 1'000'000'000;
    return static_cast<int>(std::clamp(std::strtoll(text.c_str(), nullptr, 10), -kLimit, kLimit));
}

constexpr float kMaxSideInsets = 0.25f;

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

}  // namespace

float LayoutBuilder::usedWidth(const ComputedStyle& style, float container, float autoWidth) const {
    if (measuring_ && style.width <= 0) {
        return -1;
    }
    auto resolve = [&](float pixels, float percent) {
        return pixels > 0 ? pixels : percent > 0 && !measuring_ ? container * percent / 100 : -1.0f;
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

void LayoutBuilder::walkBlock(std::uint32_t node, const ComputedStyle& style, Container outer,
                              bool sizedByTable) {
    flush();
    generated_.enter(style, dom_.node(node).parent);
    const std::string& name = dom_.name(node);
    BlockInsets insets = blockInsets(style, outer);
    pendingMargin_ = std::max(pendingMargin_, insets.margin[0]);
    pendingBreak_ = pendingBreak_ || style.breakBefore;
    const std::size_t linesBefore = item_.lines.size();
    // Tables and pictures size themselves; table parts take what their table gives them.
    const bool sizesItself = sizedByTable || style.tablePart ||
                             style.display == Display::TableRow || IsTablePart(name) ||
                             name == "table" || name == "img" || name == "image" || name == "svg";
    const float ownRight = insets.right;  // without the room a set width leaves
    const bool setWidth = !sizesItself && applySetWidth(node, style, outer, insets);
    // Never narrower than two ems, nor, in a narrower container (a table column), than half
    // of it: text stays within the box it is given. A set width has its own floor.
    Container inner{outer.x + insets.left,
                    setWidth ? std::max(outer.width - insets.left - insets.right, 1.0f)
                             : std::max(outer.width - insets.left - insets.right,
                                        std::min(style.fontSize * 2, outer.width * 0.5f))};
    const std::size_t box = openBox(style, outer, insets);
    stack_.push_back({&style, inner, node});
    if (name == "table" && !sizedByTable && !measuring_) {
        placeTable(node, style, box);
    }
    // A cell measured for its table takes a set width as what it needs across.
    const IntrinsicWidths measuredBefore = measuring_ ? measuring_->widths : IntrinsicWidths{};
    openFirstLineAndLetter(node, style);
    numberListItem(node, style);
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
        walkBlockContent(node, style, linesBefore);
    }
    flush();
    if (style.keepWithNext && item_.lines.size() > linesBefore) {
        item_.blocks[item_.lines.back().block].keepWithNext = true;
    }
    endPseudoElements(node);
    // An empty block of a set height is a spacer the book placed on purpose.
    if (style.height > 0 && item_.lines.size() == linesBefore && name != "img" && name != "image" &&
        name != "svg" && !laidAsRow) {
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
    closeBox(style, insets, box, ruleLine);
    pendingMargin_ = std::max(pendingMargin_, insets.margin[2]);
    pendingBreak_ = pendingBreak_ || style.breakAfter;
}

LayoutBuilder::BlockInsets LayoutBuilder::blockInsets(const ComputedStyle& style,
                                                      Container outer) const {
    BlockInsets insets;
    // Percentages are of the containing block's width.
    for (int i = 0; i < 4; ++i) {
        insets.margin[i] =
            style.percentMask & (1u << i) ? outer.width * style.percent[i] / 100 : style.margin[i];
        insets.padding[i] = style.percentMask & (1u << (4 + i))
                                ? outer.width * style.percent[4 + i] / 100
                                : style.padding[i];
    }
    // Side margins and padding meant for a page or a desktop window take at most a quarter
    // of a phone's width, in their proportions.
    float marginLeft = insets.margin[3], marginRight = insets.margin[1];
    float paddingLeft = insets.padding[3], paddingRight = insets.padding[1];
    float sides = marginLeft + marginRight + paddingLeft + paddingRight;
    if (sides > outer.width * kMaxSideInsets) {
        float scale = outer.width * kMaxSideInsets / sides;
        marginLeft *= scale;
        marginRight *= scale;
        paddingLeft *= scale;
        paddingRight *= scale;
    }
    insets.marginLeft = marginLeft;
    insets.marginRight = marginRight;
    insets.left = marginLeft + style.border[3] + paddingLeft;
    insets.right = marginRight + style.border[1] + paddingRight;
    return insets;
}

bool LayoutBuilder::applySetWidth(std::uint32_t node, const ComputedStyle& style, Container outer,
                                  BlockInsets& insets) const {
    const float room = outer.width - insets.left - insets.right;
    const float wanted = usedWidth(style, outer.width, room);
    if (wanted < 0) {
        return false;
    }
    // On a phone a set width never pushes text off the screen, nor leaves it a word or two a
    // line.
    const float least =
        HoldsText(dom_, node) ? std::min(room, kLeastSetWidthEms * style.fontSize) : 0;
    const float width = std::max(std::min(wanted, room), least);
    const float free = std::max(room - width, 0.0f);
    const bool autoLeft = style.autoMargins & 8, autoRight = style.autoMargins & 2;
    // With neither margin auto the box is over-constrained: the end margin gives way, which
    // for a right-to-left containing block is the left one. A floated block stands at its
    // side, as a floated picture does.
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
    insets.marginLeft += toLeft;
    insets.marginRight += free - toLeft;
    insets.left += toLeft;
    insets.right += free - toLeft;
    return true;
}

std::size_t LayoutBuilder::openBox(const ComputedStyle& style, Container outer,
                                   const BlockInsets& insets) {
    // The body's background is the whole screen's; other blocks paint their own box.
    const bool decorated =
        !stack_.empty() && (style.hasBackground || style.border[0] > 0 || style.border[1] > 0 ||
                            style.border[2] > 0 || style.border[3] > 0);
    if (!decorated) {
        if (insets.padding[0] > 0) {
            cursor_ += pendingMargin_ + insets.padding[0];
            pendingMargin_ = 0;
        }
        return kNoBox;
    }
    BoxDecoration box;
    box.x = outer.x + insets.marginLeft;
    box.width = std::max(outer.width - insets.marginLeft - insets.marginRight, 1.0f);
    std::copy(std::begin(style.border), std::end(style.border), std::begin(box.border));
    std::copy(std::begin(style.borderColor), std::end(style.borderColor),
              std::begin(box.borderColor));
    std::copy(std::begin(style.borderStyle), std::end(style.borderStyle),
              std::begin(box.borderStyle));
    box.hasBackground = style.hasBackground && !style.hidden;
    box.background = style.background;
    if (style.hidden) {
        // Hidden, the box keeps its room and draws nothing, as its text does.
        std::fill(std::begin(box.borderStyle), std::end(box.borderStyle), BorderStyle::None);
    }
    cursor_ += pendingMargin_;
    pendingMargin_ = 0;
    box.top = cursor_;
    cursor_ += style.border[0] + insets.padding[0];
    item_.boxes.push_back(box);
    return item_.boxes.size() - 1;
}

void LayoutBuilder::closeBox(const ComputedStyle& style, const BlockInsets& insets, std::size_t box,
                             std::optional<std::size_t> ruleLine) {
    if (box != kNoBox) {
        cursor_ += pendingMargin_ + insets.padding[2] + style.border[2];
        pendingMargin_ = 0;
        item_.boxes[box].bottom = cursor_;
    } else if (insets.padding[2] > 0) {
        cursor_ += pendingMargin_ + insets.padding[2];
        pendingMargin_ = 0;
    }
    if (ruleLine) {
        // The rule's line holds its whole box, borders and padding included, so that
        // pagination never parts them.
        Line& line = item_.lines[*ruleLine];
        const float top = box != kNoBox ? item_.boxes[box].top : line.top - insets.padding[0];
        line.height = std::max(cursor_ - top, 0.0f);
        line.baseline = line.height;
        line.top = top;
    }
}

void LayoutBuilder::openFirstLineAndLetter(std::uint32_t node, const ComputedStyle& style) {
    if (style.hasPseudo(PseudoElement::FirstLine)) {
        firstLine_ = {resolver_.computePseudo(dom_, node, PseudoElement::FirstLine, style), style,
                      node};
        pendingFirstLine_ = true;
    }
    if (style.hasPseudo(PseudoElement::FirstLetter)) {
        firstLetter_ = {resolver_.computePseudo(dom_, node, PseudoElement::FirstLetter, style),
                        node};
        pendingFirstLetter_ = true;
    }
}

void LayoutBuilder::endPseudoElements(std::uint32_t node) {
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
}

void LayoutBuilder::numberListItem(std::uint32_t node, const ComputedStyle& style) {
    const bool numbered =
        style.display == Display::ListItem &&
        (style.listStyle != ListStyle::None || style.hasPseudo(PseudoElement::Before) ||
         style.hasPseudo(PseudoElement::After));
    if (!numbered) {
        return;
    }
    // Counted among the list's items from its start (or an item's own value).
    int index = 1;
    std::uint32_t list = dom_.node(node).parent;
    if (list != kNoNode) {
        if (const std::string* start = dom_.attribute(list, "start")) {
            index = ListNumber(*start);
        }
        for (std::uint32_t sibling = dom_.firstChild(list); sibling != node && sibling != kNoNode;
             sibling = dom_.nextSibling(sibling)) {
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

void LayoutBuilder::walkBlockContent(std::uint32_t node, const ComputedStyle& style,
                                     std::size_t linesBefore) {
    const bool table = dom_.name(node) == "table";
    generate(node, style, PseudoElement::Before);
    CaptionBelow below;
    for (std::uint32_t child = dom_.firstChild(node); child != kNoNode;
         child = dom_.nextSibling(child)) {
        if (table && !dom_.node(child).isText && dom_.name(child) == "caption") {
            // Where it stands among the rows (first, as HTML has it: above them): positions
            // in a chapter follow the document's order.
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
            // The item's own text leads into its nested list: its last line does not end a
            // screen whose next opens with that list.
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

std::size_t LayoutBuilder::addRule(std::uint32_t node, const ComputedStyle& style,
                                   Container inner) {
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

}  // namespace engine
