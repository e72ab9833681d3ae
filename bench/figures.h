#pragma once

// Figures of a benchmark's timed samples.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The sample `p` of the way up the sorted samples (0 the best, 0.5 the median, 1 the worst);
// there must be one at least.
inline double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()));
    return values[index];
}

}  // namespace bench
