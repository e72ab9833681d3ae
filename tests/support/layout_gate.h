#pragma once

// Holds the engine's layout threads as they take an item of a layout that goes on behind the
// first screen (the renderer client's reportBackgroundLayout), until the test opens it; notes
// which items were taken.

#include <condition_variable>
#include <mutex>
#include <set>

namespace tqtest {

class LayoutGate {
public:
    // From a layout thread: waits here until the gate is open.
    void pass(int item) {
        std::unique_lock<std::mutex> lock(mutex_);
        taken_.insert(item);
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits until a layout thread stands at the gate.
    void awaitArrival() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !taken_.empty(); });
    }
    std::set<int> taken() {
        std::lock_guard<std::mutex> lock(mutex_);
        return taken_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::set<int> taken_;
};

}  // namespace tqtest
