/*
 * Implements the engine's location, range and error-list objects. A location turns its position
 * into a bookmark through the book's item path and DOM, or into a page position through the
 * renderer; it falls back to an empty string or 0 when either is absent. A range hands out its
 * boxes, optionally mapped through an affine matrix, and an error list hands out its strings by
 * index; an out-of-range index gives false or an empty string.
 */
#include "engine/location_impl.h"

#include <algorithm>

#include "engine/bookmark.h"
#include "engine/renderer_impl.h"

namespace engine {

EngineString LocationImpl::getBookmark() {
    // The position's item must lie within the book's items before itemPath and dom are asked for
    // it.
    if (!core_->book || position_.item >= core_->book->itemCount()) {
        return EngineString("");
    }
    const Book& book = *core_->book;
    return EngineString(
        WriteBookmark(book.itemPath(position_.item), *book.dom(position_.item), position_));
}

double LocationImpl::getPagePosition() {
    return core_->renderer ? core_->renderer->pagePositionOf(position_) : 0.0;
}

int LocationImpl::compare(EngineLocation* other) {
    const Position* theirs = PositionOf(other);
    // A location from another engine, or null, compares as equal.
    if (!theirs) {
        return 0;
    }
    return position_ < *theirs ? -1 : *theirs < position_ ? 1 : 0;
}

const Position* LocationImpl::PositionOf(EngineLocation* location) {
    auto* impl = dynamic_cast<LocationImpl*>(location);
    return impl ? &impl->position_ : nullptr;
}

bool RangeImpl::getBox(int index, double* xMin, double* yMin, double* xMax, double* yMax,
                       const EngineMatrix* matrix) {
    if (index < 0 || index >= static_cast<int>(boxes_.size())) {
        return false;
    }
    Box box = boxes_[index];
    if (matrix) {
        // All four corners are mapped and their bounds taken, so a rotated box becomes the upright
        // box around it: a quarter turn (a=0, b=1, c=-1, d=0) maps (0,0)-(2,1) to (-1,0)-(0,2).
        double xs[4], ys[4];
        double cx[4] = {box.xMin, box.xMax, box.xMin, box.xMax};
        double cy[4] = {box.yMin, box.yMin, box.yMax, box.yMax};
        for (int i = 0; i < 4; ++i) {
            xs[i] = matrix->a * cx[i] + matrix->c * cy[i] + matrix->e;
            ys[i] = matrix->b * cx[i] + matrix->d * cy[i] + matrix->f;
        }
        box = {*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
               *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)};
    }
    if (xMin) {
        *xMin = box.xMin;
    }
    if (yMin) {
        *yMin = box.yMin;
    }
    if (xMax) {
        *xMax = box.xMax;
    }
    if (yMax) {
        *yMax = box.yMax;
    }
    return true;
}

EngineString ErrorListImpl::getItem(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        return EngineString();
    }
    return EngineString(items_[index]);
}

}  // namespace engine
