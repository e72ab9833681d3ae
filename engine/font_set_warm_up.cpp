#include "engine/font_set_warm_up.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "engine/layout_cache.h"

namespace engine {

namespace {

class WarmUp {
public:
    ~WarmUp() { wait(); }

    void start() {
        std::lock_guard lock(mutex_);
        if (started_) {
            return;
        }
        started_ = true;
        try {
            thread_ = std::thread([] {
                try {
                    if (LayoutCacheLimit() > 0) {
                        InstalledFontSetIdentity();
                    } else {
                        FcInit();
                    }
                } catch (...) {
                    // Read again, on the layout's thread, when the key is made.
                }
            });
        } catch (const std::system_error&) {
            // Fontconfig starts when first used.
        }
    }

    void wait() {
        std::lock_guard lock(mutex_);
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::mutex mutex_;
    bool started_ = false;
    std::thread thread_;
};

WarmUp& TheWarmUp() {
    static WarmUp warmUp;
    return warmUp;
}

}  // namespace

void StartFontSetWarmUp() {
    TheWarmUp().start();
}

void WaitForFontSetWarmUp() {
    TheWarmUp().wait();
}

}  // namespace engine
