#pragma once

// Running another program from a benchmark: its output thrown away, its wall time and peak
// resident memory taken.

#include <string>
#include <vector>

namespace bench {

struct SpawnRun {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system, which a loaded machine stretches less
    long peakKb = 0;
    bool ok = false;  // started, and ended with status 0
};

SpawnRun Spawn(const std::vector<std::string>& args);

}  // namespace bench
