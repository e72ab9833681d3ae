#pragma once

// Waking a journey's user-interface thread while it waits for messages, when what it waits for
// happens without one: another thread went to sleep on the manual clock (a countdown began),
// the session server's worker took or ended a request, or a real-time bound ran out. A wake is
// a WM_NULL posted to the thread, which its wait takes like any other message.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/clock.h"

namespace shelltest {

class UiWaker {
public:
    // Listens to `clock` and to the session server's worker. The constructing thread is the
    // user-interface thread: its own waits on the clock wake nobody.
    explicit UiWaker(platform::ManualClock& clock);
    ~UiWaker();
    UiWaker(const UiWaker&) = delete;
    UiWaker& operator=(const UiWaker&) = delete;

private:
    struct State;
    std::shared_ptr<State> state_;
    platform::ManualClock& clock_;
    std::thread thread_;
};

// A real-time bound on a wait of the user-interface thread: when it runs out the thread is
// woken, and rang() tells.
class RealTimeBound {
public:
    explicit RealTimeBound(int ms);
    ~RealTimeBound();
    RealTimeBound(const RealTimeBound&) = delete;
    RealTimeBound& operator=(const RealTimeBound&) = delete;

    bool rang() const { return rang_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    std::atomic<bool> rang_{false};
    std::thread thread_;
};

}  // namespace shelltest
