#include "engine/font_set_warm_up.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/layout_cache.h"

namespace engine {

namespace {

class WarmUp {
public:
    // The process's exit waits for the thread (a static object: joined before the engine's
    // other statics go).
    ~WarmUp() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void start() {
        std::lock_guard lock(mutex_);
        if (started_) {
            return;
        }
        started_ = true;
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // Fontconfig starts when first used, the identity when the key is made.
            identityKnown_ = true;
            ended_ = true;
        }
    }

    // Cheap once `flag` is set: the first use of every font map and every layout key asks.
    void waitFor(const std::atomic<bool>& flag) {
        if (flag.load(std::memory_order_acquire)) {
            return;
        }
        std::unique_lock lock(mutex_);
        if (!started_ || thread_.get_id() == std::this_thread::get_id()) {
            return;
        }
        changed_.wait(lock, [&] { return flag.load(std::memory_order_acquire); });
    }

    const std::atomic<bool>& identityKnown() const { return identityKnown_; }
    const std::atomic<bool>& ended() const { return ended_; }

private:
    void run() {
        try {
            if (LayoutCacheLimit() > 0) {
                InstalledFontSetIdentity();
            }
        } catch (...) {
            // Read again, on the layout's thread, when the key is made.
        }
        signal(identityKnown_);
        StartFontconfig();
        signal(ended_);
    }

    void signal(std::atomic<bool>& flag) {
        {
            std::lock_guard lock(mutex_);
            flag.store(true, std::memory_order_release);
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    std::atomic<bool> identityKnown_{false};
    std::atomic<bool> ended_{false};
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

void WaitForFontSetIdentity() {
    WarmUp& warmUp = TheWarmUp();
    warmUp.waitFor(warmUp.identityKnown());
}

void WaitForFontSetWarmUp() {
    WarmUp& warmUp = TheWarmUp();
    warmUp.waitFor(warmUp.ended());
}

bool StartFontconfig() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = FcInit() == FcTrue; });
    return started;
}

}  // namespace engine
