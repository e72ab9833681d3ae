#include "engine/engine_document.h"
#include "host/document_host.h"
#include "host/quillet.h"

namespace emh {

namespace {

void Release(EngineLocation* location) {
    if (location) {
        location->release();
    }
}

// True when a box of the range holds the point strictly inside its bounds (truncated).
bool RangeHolds(EngineRange* range, int x, int y) {
    for (int j = 0; j < range->getBoxCount(); ++j) {
        double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        if (!range->getBox(j, &xMin, &yMin, &xMax, &yMax, nullptr)) {
            continue;
        }
        if (static_cast<int>(xMin) < x && x < static_cast<int>(xMax) &&
            static_cast<int>(yMin) < y && y < static_cast<int>(yMax)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// A link out of the book (or one the engine cannot resolve) has no target: it is not
// followed, and the search goes on.
bool Quillet::followLinkAt(int x, int y) {
    if (!hasRenderer()) {
        return false;
    }
    EngineRenderer* renderer = host_->renderer();
    if (renderer->getLinkCount() == 0) {
        return false;
    }
    EngineLocation* under = nullptr;
    const int hit = renderer->hitTest(static_cast<double>(x), static_cast<double>(y), 6, &under);
    // The location under the point is only a gate.
    const bool somethingUnder = hit != 0 && under;
    Release(under);
    if (!somethingUnder) {
        return false;
    }
    for (int i = 0; i < renderer->getLinkCount(); ++i) {
        EngineLocation* begin = nullptr;
        EngineLocation* end = nullptr;
        EngineLocation* target = nullptr;
        renderer->getLinkInfo(i, &begin, &end, &target);
        bool linkHit = false;
        if (begin && end) {
            if (EngineRange* range = renderer->createRange(begin, end)) {
                linkHit = RangeHolds(range, x, y);
                range->release();
            }
        }
        Release(begin);
        Release(end);
        if (linkHit && target) {
            renderer->navigateToLocation(target);
            target->release();
            return true;
        }
        Release(target);
    }
    return false;
}

}  // namespace emh
