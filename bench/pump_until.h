#pragma once

// Running the program on its headless screen until something shows.

#include <chrono>
#include <functional>
#include <thread>

#include "platform/display/headless_display.h"

namespace bench {

// Pumps the display's messages until `done` holds, a minute at the most (the layout threads
// work meanwhile); whether it came.
inline bool PumpUntil(platform::HeadlessDisplay& display, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        display.PumpUntilIdle();
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
}

}  // namespace bench
