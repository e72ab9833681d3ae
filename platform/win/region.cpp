/*
 * Implements Region operations on a list of rectangles kept pairwise disjoint: Add inserts only
 * the parts of a new rectangle not covered yet, and Subtract splits each member around the cut.
 * Rectangles are half-open, so right and bottom edges lie outside and rectangles that only touch
 * do not overlap. Pieces are never merged, so the list can grow with each cut.
 */
#include "platform/win/region.h"

#include <algorithm>

namespace platform {
namespace {

bool IsEmpty(const RECT& r) {
    // Zero or negative width or height counts as empty; Add and Subtract ignore such rectangles.
    return r.right <= r.left || r.bottom <= r.top;
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Appends the parts of `r` outside `cut` (at most four rectangles).
void AppendDifference(const RECT& r, const RECT& cut, std::vector<RECT>* out) {
    if (!Overlap(r, cut)) {
        out->push_back(r);
        return;
    }
    // Full-width bands above and below the cut come first, then left and right pieces limited to
    // the rows the cut spans, so the pieces never overlap: 0,0,10,10 minus 2,2,5,5 gives 0,0,10,2,
    // then 0,5,10,10, 0,2,2,5 and 5,2,10,5.
    if (cut.top > r.top) {
        out->push_back({r.left, r.top, r.right, cut.top});
    }
    if (cut.bottom < r.bottom) {
        out->push_back({r.left, cut.bottom, r.right, r.bottom});
    }
    const LONG top = std::max(r.top, cut.top);
    const LONG bottom = std::min(r.bottom, cut.bottom);
    if (cut.left > r.left) {
        out->push_back({r.left, top, cut.left, bottom});
    }
    if (cut.right < r.right) {
        out->push_back({cut.right, top, r.right, bottom});
    }
}

}  // namespace

RECT Region::Bounds() const {
    if (rects_.empty()) {
        // An empty region reports 0,0,0,0, which callers use as an empty clip or update rectangle.
        return RECT{0, 0, 0, 0};
    }
    RECT b = rects_.front();
    for (const RECT& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

void Region::Add(const RECT& rect) {
    if (IsEmpty(rect)) {
        return;
    }
    // Keep the rectangles disjoint: add only what is not covered yet.
    std::vector<RECT> pieces{rect};
    // The new rectangle is cut against each member in turn; the early return handles a rectangle
    // already wholly inside the region.
    for (const RECT& existing : rects_) {
        std::vector<RECT> next;
        for (const RECT& piece : pieces) {
            AppendDifference(piece, existing, &next);
        }
        pieces.swap(next);
        if (pieces.empty()) {
            return;
        }
    }
    rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::Subtract(const RECT& rect) {
    if (IsEmpty(rect)) {
        return;
    }
    std::vector<RECT> next;
    for (const RECT& r : rects_) {
        AppendDifference(r, rect, &next);
    }
    rects_.swap(next);
}

void Region::Intersect(const RECT& rect) {
    std::vector<RECT> next;
    for (const RECT& r : rects_) {
        // An empty `rect` is not skipped here: it empties the region, as every intersection comes
        // out empty.
        RECT i{std::max(r.left, rect.left), std::max(r.top, rect.top),
               std::min(r.right, rect.right), std::min(r.bottom, rect.bottom)};
        if (!IsEmpty(i)) {
            next.push_back(i);
        }
    }
    rects_.swap(next);
}

void Region::Offset(int dx, int dy) {
    for (RECT& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

bool Region::Contains(int x, int y) const {
    // Half-open test: a point on the right or bottom edge is outside.
    return std::any_of(rects_.begin(), rects_.end(), [&](const RECT& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    });
}

}  // namespace platform
