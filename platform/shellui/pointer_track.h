#pragma once

// The positions of one pointer stroke, for the speed at which it ends. The gesture recogniser
// and pan scrolling read a release the same way.

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_types.h"

namespace platform {

class PointerTrack {
public:
    void Start(POINT point, std::int64_t timeMs);
    void Add(POINT point, std::int64_t timeMs);

    // The speed in pixels per second over the last `windowMs` before the last sample: from
    // the newest sample at least that old (else the first) to the last. A finger that rested
    // through the window before letting go ends at speed 0.
    void Velocity(int windowMs, double* vx, double* vy) const;

    static constexpr int kVelocityWindowMs = 100;

private:
    struct Sample {
        POINT point;
        std::int64_t timeMs;
    };
    std::vector<Sample> samples_;
};

}  // namespace platform
