#include "platform/shellui/pointer_track.h"

#include <algorithm>

namespace platform {
namespace {

// Input that arrives in one burst (a backlog, a scripted drag) carries no usable interval; a
// frame's worth stands for it.
constexpr std::int64_t kShortestIntervalMs = 10;

}  // namespace

void PointerTrack::Start(POINT point, std::int64_t timeMs) {
    samples_.clear();
    samples_.push_back(Sample{point, timeMs});
}

void PointerTrack::Add(POINT point, std::int64_t timeMs) {
    if (samples_.empty()) {
        Start(point, timeMs);
        return;
    }
    samples_.push_back(Sample{point, std::max(timeMs, samples_.back().timeMs)});
    // Only the recent past is ever read; a long stroke keeps a bounded record.
    if (samples_.size() > 256) {
        samples_.erase(samples_.begin(), samples_.begin() + 128);
    }
}

void PointerTrack::Velocity(int windowMs, double* vx, double* vy) const {
    *vx = *vy = 0;
    if (samples_.size() < 2) {
        return;
    }
    const Sample& last = samples_.back();
    const Sample* anchor = &samples_.front();
    for (const Sample& s : samples_) {
        if (s.timeMs <= last.timeMs - windowMs) {
            anchor = &s;
        }
    }
    const double seconds =
        static_cast<double>(std::max(last.timeMs - anchor->timeMs, kShortestIntervalMs)) / 1000.0;
    *vx = (last.point.x - anchor->point.x) / seconds;
    *vy = (last.point.y - anchor->point.y) / seconds;
}

}  // namespace platform
