// The renderer's links, ranges and hit tests on the current screen.

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/bookmark.h"
#include "engine/renderer_impl.h"
#include "engine/url_text.h"

namespace engine {

// Collects the indices of the current item's links that share at least one byte with a line of the
// same block on the current screen. The break after a match means each index is added once, in
// link order. The result is empty when ensureScreen fails.
std::vector<std::size_t> RendererImpl::linksOnScreen() {
    std::vector<std::size_t> found;
    if (!ensureScreen()) {
        return found;
    }
    const ItemLayout& item = items_[current_.item];
    const Screen& screen = item.screens[current_.screen];
    for (std::size_t i = 0; i < item.links.size(); ++i) {
        const LinkSpan& link = item.links[i];
        for (std::uint32_t l = screen.firstLine; l < screen.endLine; ++l) {
            const Line& line = item.lines[l];
            if (line.block == link.block && link.startByte < line.endByte &&
                link.endByte > line.startByte) {
                found.push_back(i);
                break;
            }
        }
    }
    return found;
}

// The count and the indices that getLinkInfo takes both follow linksOnScreen's order, so they are
// valid only for the screen that is shown now.
int RendererImpl::getLinkCount() {
    return static_cast<int>(linksOnScreen().size());
}

bool RendererImpl::getLinkInfo(int index, EngineLocation** begin, EngineLocation** end,
                               EngineLocation** target) {
    // Every output starts as nullptr, so a false return or an unresolved target leaves nothing
    // allocated. Any LocationImpl created below goes to the caller.
    for (EngineLocation** out : {begin, end, target}) {
        if (out) {
            *out = nullptr;
        }
    }
    auto links = linksOnScreen();
    if (index < 0 || index >= static_cast<int>(links.size())) {
        return false;
    }
    const Book& book = *core_->book;
    std::uint32_t itemIndex = current_.item;
    const ItemLayout& item = items_[itemIndex];
    // Keeping the shared_ptr in held keeps dom alive while the positions are worked out.
    const std::shared_ptr<const Dom> held = book.dom(itemIndex);
    const Dom& dom = *held;
    const LinkSpan& link = item.links[links[index]];
    if (begin) {
        *begin =
            new LocationImpl(core_, PositionOf(item, dom, itemIndex, {link.block, link.startByte}));
    }
    if (end) {
        *end = new LocationImpl(core_,
                                EndPositionOf(item, dom, itemIndex, {link.block, link.endByte}));
    }
    if (target) {
        // A layout from the cache is paired with the document as read now, which holds no
        // such element when the book's data were damaged after the layout was kept.
        const std::string* href =
            link.element < dom.size() ? dom.attribute(link.element, "href") : nullptr;
        auto resolved =
            href ? ResolveReference(FolderOf(book.itemPath(itemIndex)), *href) : std::nullopt;
        std::optional<std::uint32_t> targetItem;
        // A resolved reference with an empty path points inside this same item: for example, "#n3"
        // targets itemIndex itself.
        if (resolved) {
            targetItem = resolved->path.empty() ? std::optional<std::uint32_t>(itemIndex)
                                                : book.findItem(resolved->path);
        }
        // When the target item cannot be found, *target stays null but the call still returns
        // true. When the fragment cannot be found, the target falls back to the start of its item.
        if (targetItem) {
            auto position =
                ResolveFragment(*targetItem, *book.dom(*targetItem), resolved->fragment);
            *target = new LocationImpl(core_, position ? *position : Position::Begin(*targetItem));
        }
    }
    return true;
}

// Turns [begin, end) into screen-space boxes on the current screen. When an input is bad or there
// is no screen, it returns an empty RangeImpl rather than null.
EngineRange* RendererImpl::createRange(EngineLocation* begin, EngineLocation* end) {
    const Position* from = LocationImpl::PositionOf(begin);
    const Position* to = LocationImpl::PositionOf(end);
    std::vector<Box> boxes;
    if (!from || !to || !ensureScreen()) {
        return new RangeImpl(boxes);
    }
    std::uint32_t itemIndex = current_.item;
    const ItemLayout& item = items_[itemIndex];
    const std::shared_ptr<const Dom> held = core_->book->dom(itemIndex);
    const Dom& dom = *held;
    if (from->item > itemIndex || to->item < itemIndex || item.blocks.empty()) {
        return new RangeImpl(boxes);
    }
    // An endpoint in another item is clamped to this item's edges. For example, a range that ends
    // in a later item gets stop {blocks.size(), 0}, which sorts after the end of every line.
    FlowPoint start = from->item < itemIndex ? FlowPoint{0, 0} : FlowPointOf(item, dom, *from);
    FlowPoint stop = to->item > itemIndex
                         ? FlowPoint{static_cast<std::uint32_t>(item.blocks.size()), 0}
                         : FlowPointOf(item, dom, *to);
    const Screen& screen = item.screens[current_.screen];
    for (std::uint32_t l = screen.firstLine; l < screen.endLine; ++l) {
        const Line& line = item.lines[l];
        const Block& block = item.blocks[line.block];
        FlowPoint lineStart{line.block, line.startByte};
        FlowPoint lineEnd{line.block, line.endByte};
        // Clips the range to this line. When s is not before e, the line lies outside the range;
        // non-text blocks add no boxes.
        FlowPoint s = std::max(start, lineStart);
        FlowPoint e = std::min(stop, lineEnd);
        if (!(s < e) || block.kind != BlockKind::Text) {
            continue;
        }
        const ShapedBlock& shape = shaped(line.block);
        std::uint32_t lineInBlock = l - block.firstLine;
        // Skips a line that has no caret data in its shaped block instead of indexing past the
        // end.
        if (lineInBlock >= shape.carets.size()) {
            continue;
        }
        // Generated text (markers, ::before and ::after) is not the book's: it splits the
        // selection's boxes and is never inside them.
        const auto generated = GeneratedSpans(item, line.block);
        auto isGenerated = [&](std::uint32_t byte) {
            for (const auto& [from, to] : generated) {
                if (byte >= from && byte < to) {
                    return true;
                }
            }
            return false;
        };
        // In visual order, one box for each stretch of selected characters: a right-to-left
        // run inside left-to-right text (or the reverse) can part a range on one line.
        std::vector<CharBox> visual = shape.carets[lineInBlock];
        // Sorts the characters by left edge so that boxes follow the screen; stable_sort keeps
        // logical order among boxes with equal x0.
        std::stable_sort(visual.begin(), visual.end(),
                         [](const CharBox& x, const CharBox& y) { return x.x0 < y.x0; });
        const double left = blockLeft(block);
        // The span starts empty, as (+inf, -inf), so close() pushes a box only after at least one
        // selected character widened it.
        double a = std::numeric_limits<double>::infinity();
        double b = -a;
        auto close = [&] {
            if (a < b) {
                boxes.push_back(
                    {left + a, screenY(line.top), left + b, screenY(line.top + line.height)});
            }
            a = std::numeric_limits<double>::infinity();
            b = -a;
        };
        for (const CharBox& box : visual) {
            if (box.x1 <= box.x0) {
                continue;  // hanging spaces and invisible characters part nothing
            }
            // For example, with s.byte 10 and e.byte 20, any character outside that range, or
            // generated text inside it, closes the box open so far. An embedded reversed run can
            // therefore leave two boxes on one line.
            if (box.byte >= s.byte && box.byte < e.byte) {
                if (isGenerated(box.byte)) {
                    close();
                    continue;
                }
                a = std::min<double>(a, box.x0);
                b = std::max<double>(b, box.x1);
            } else {
                close();
            }
        }
        close();
    }
    return new RangeImpl(boxes);
}

// flags is not used. The first line whose vertical span holds y and whose block holds x decides
// the result; no later line is looked at.
int RendererImpl::hitTest(double x, double y, unsigned flags, EngineLocation** location) {
    (void)flags;
    if (location) {
        *location = nullptr;
    }
    if (!ensureScreen()) {
        return dpdoc::HK_NONE;
    }
    std::uint32_t itemIndex = current_.item;
    const ItemLayout& item = items_[itemIndex];
    const Screen& screen = item.screens[current_.screen];
    for (std::uint32_t l = screen.firstLine; l < screen.endLine; ++l) {
        const Line& line = item.lines[l];
        if (y < screenY(line.top) || y >= screenY(line.top + line.height)) {
            continue;
        }
        const Block& block = item.blocks[line.block];
        // Cells of a table row share their lines' heights: the tap belongs to its column.
        double slack = std::abs(block.textIndent) + 1;
        if (x < blockLeft(block) - slack || x >= blockLeft(block) + block.width + slack) {
            continue;
        }
        // A tap on a non-text block returns HK_NONE and sets no location.
        if (block.kind != BlockKind::Text) {
            return dpdoc::HK_NONE;
        }
        const ShapedBlock& shape = shaped(line.block);
        std::uint32_t lineInBlock = l - block.firstLine;
        if (lineInBlock >= shape.carets.size()) {
            return dpdoc::HK_NONE;
        }
        // Converts x to block coordinates, which is where the caret boxes live. Each box is
        // half-open, so a tap on the edge between two neighbours matches only the right-hand one.
        double within = x - blockLeft(block);
        for (const CharBox& box : shape.carets[lineInBlock]) {
            if (within >= box.x0 && within < box.x1) {
                if (location) {
                    *location =
                        new LocationImpl(core_, PositionOf(item, *core_->book->dom(itemIndex),
                                                           itemIndex, {line.block, box.byte}));
                }
                // A character box that carries a box is reported as an image; every other box is
                // reported as text.
                return box.box ? dpdoc::HK_IMAGE : dpdoc::HK_TEXT;
            }
        }
        // When y and x fall on a text line but on no character box, the result is HK_NONE and no
        // other line is tried.
        return dpdoc::HK_NONE;
    }
    return dpdoc::HK_NONE;
}

}  // namespace engine
