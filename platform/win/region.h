#pragma once

// An update region: a set of non-overlapping rectangles. Enough for invalidation, validation
// and clipping a paint; no operation here is on a hot path.

#include <vector>

#include "platform/gdi/gdi_types.h"

namespace platform {

class Region {
public:
    bool Empty() const { return rects_.empty(); }
    const std::vector<RECT>& Rects() const { return rects_; }
    // The smallest rectangle holding the region; empty when the region is.
    RECT Bounds() const;

    void Clear() { rects_.clear(); }
    void Add(const RECT& rect);
    void Subtract(const RECT& rect);
    // Keeps only the part inside `rect`.
    void Intersect(const RECT& rect);
    void Offset(int dx, int dy);
    bool Contains(int x, int y) const;

private:
    std::vector<RECT> rects_;
};

}  // namespace platform
