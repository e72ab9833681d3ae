/*
 * Provides the process-wide clock behind every sleep, tick count and timed wait. An atomic pointer
 * selects the clock in use: RealClock reads std::chrono, and ScopedClock swaps another clock in
 * for its lifetime. ManualClock keeps a registry of threads in timed waits. Advance moves time and
 * then notifies each of those threads through its own condition variable. The waiters then
 * re-check their deadlines against the new time. The Win32-style helpers at the end all read
 * GetClock(), so they follow whichever clock is installed.
 */
#include "platform/base/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace platform {
namespace {

class RealClock : public Clock {
public:
    std::int64_t MonotonicMs() override {
        using namespace std::chrono;
        // Uses steady_clock, so MonotonicMs never goes backwards when the wall time is changed.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    std::int64_t UtcUnixMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   std::int64_t deadlineMs, const std::function<bool()>& ready) override {
        if (deadlineMs < 0) {
            cv.wait(lock, ready);
            return true;
        }
        // The deadline is rebuilt on the same steady_clock scale that MonotonicMs reports, so
        // deadlines from DeadlineAfter line up. wait_until returns the predicate's value, which
        // makes a late-but-ready wait count as success.
        const auto deadline =
            std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadlineMs));
        return cv.wait_until(lock, deadline, ready);
    }
};

RealClock g_realClock;
std::atomic<Clock*> g_clock{&g_realClock};

}  // namespace

Clock& GetClock() {
    return *g_clock.load();
}

// A thread in a timed wait on the manual clock: Advance reaches its condition variable
// through its own mutex, so a wake-up between the check and the wait is never lost.
struct ManualClock::Waiter {
    std::mutex* mutex;
    std::condition_variable* cv;
};

ManualClock::ManualClock(std::int64_t utcUnixMs) : utcUnixMs_(utcUnixMs) {}

std::int64_t ManualClock::MonotonicMs() {
    std::lock_guard<std::mutex> guard(mutex_);
    return monotonicMs_;
}

std::int64_t ManualClock::UtcUnixMs() {
    std::lock_guard<std::mutex> guard(mutex_);
    return utcUnixMs_;
}

bool ManualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            std::int64_t deadlineMs, const std::function<bool()>& ready) {
    if (deadlineMs < 0) {
        // Time cannot end an unlimited wait, so it need not hear of time moving.
        cv.wait(lock, ready);
        return true;
    }
    // The waiter is registered before the first check of ready() and the deadline. An Advance that
    // happens after the check therefore still finds this thread and wakes it. The Waiter lives on
    // this stack frame, so it must leave waiters_ before the function returns.
    Waiter waiter{lock.mutex(), &cv};
    {
        std::lock_guard<std::mutex> guard(mutex_);
        waiters_.push_back(&waiter);
    }
    SleepersChanged();
    bool result;
    // Every wake-up, spurious or from WakeAll, re-checks ready() first and then the manual time.
    // For example, with a deadline of 500, Advance(300) wakes the thread at 300, which waits
    // again; a later Advance(200) reaches 500 and ends the wait with false.
    for (;;) {
        if (ready()) {
            result = true;
            break;
        }
        // Reading the clock takes mutex_ while the caller's lock is held. This is the lock order
        // that WakeAll must not invert.
        if (MonotonicMs() >= deadlineMs) {
            result = false;
            break;
        }
        cv.wait(lock);
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
    }
    SleepersChanged();
    return result;
}

void ManualClock::SleepersChanged() {
    // The listener is copied under mutex_ and called after mutex_ is released. A listener can then
    // call back into methods that lock mutex_ without deadlocking.
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        listener = sleepersListener_;
    }
    sleepersChanged_.notify_all();
    if (listener) {
        listener();
    }
}

void ManualClock::SetSleepersListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> guard(mutex_);
    sleepersListener_ = std::move(listener);
}

// Only the two time values change under the lock. WakeAll takes mutex_ itself, so it runs after
// the guard is released.
void ManualClock::Advance(std::int64_t ms) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        monotonicMs_ += ms;
        utcUnixMs_ += ms;
    }
    WakeAll();
}

// Leaves waiters asleep: deadlines are measured on the monotonic scale, which this does not move.
void ManualClock::SetUtcUnixMs(std::int64_t utcUnixMs) {
    std::lock_guard<std::mutex> guard(mutex_);
    utcUnixMs_ = utcUnixMs;
}

void ManualClock::WakeAll() {
    std::vector<Waiter*> waiters;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        waiters = waiters_;
    }
    // A waiter holds its own mutex while it reads this clock (which takes mutex_), so we may
    // not block on its mutex while holding mutex_. Holding mutex_ keeps the waiter registered
    // and alive; a failed try means it is between its check and its wait: let it get there.
    for (Waiter* waiter : waiters) {
        for (;;) {
            std::unique_lock<std::mutex> guard(mutex_);
            if (std::find(waiters_.begin(), waiters_.end(), waiter) == waiters_.end()) {
                break;
            }
            if (waiter->mutex->try_lock()) {
                waiter->cv->notify_all();
                waiter->mutex->unlock();
                break;
            }
            guard.unlock();
            std::this_thread::yield();
        }
    }
}

int ManualClock::Sleepers() {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(waiters_.size());
}

bool ManualClock::AwaitSleepers(int count, int realTimeoutMs) {
    // sleepersChanged_ is notified after every registration and removal, so the count is
    // re-checked each time. The timeout runs in real time because this is a plain
    // std::condition_variable wait.
    std::unique_lock<std::mutex> guard(mutex_);
    return sleepersChanged_.wait_for(guard, std::chrono::milliseconds(realTimeoutMs),
                                     [&] { return static_cast<int>(waiters_.size()) >= count; });
}

// exchange returns the clock installed before, so nested ScopedClocks restore in reverse order.
ScopedClock::ScopedClock(Clock& clock) : previous_(g_clock.exchange(&clock)) {}

ScopedClock::~ScopedClock() {
    g_clock.store(previous_);
}

std::int64_t DeadlineAfter(DWORD ms) {
    if (ms == INFINITE) {
        return -1;
    }
    // For example, with MonotonicMs at 1000, DeadlineAfter(250) returns 1250.
    return GetClock().MonotonicMs() + ms;
}

// The local condition variable is never notified by anyone except ManualClock's WakeAll, and the
// predicate never becomes true. The wait therefore ends only at the deadline, and Sleep(INFINITE)
// never returns.
void Sleep(DWORD ms) {
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(mutex);
    if (ms == 0) {
        lock.unlock();
        std::this_thread::yield();
        return;
    }
    GetClock().WaitUntil(lock, cv, DeadlineAfter(ms), [] { return false; });
}

DWORD GetTickCount() {
    // Truncating to 32 bits makes the tick count wrap about every 49.7 days, as the Win32 call
    // does.
    return static_cast<DWORD>(GetClock().MonotonicMs());
}

bool QueryPerformanceCounter(std::int64_t* count) {
    if (!count) {
        return false;
    }
    *count = GetClock().MonotonicMs() * 1000;
    return true;
}

bool QueryPerformanceFrequency(std::int64_t* countsPerSecond) {
    if (!countsPerSecond) {
        return false;
    }
    *countsPerSecond = 1'000'000;
    return true;
}

void KeepLocalTimeZone() {
    // The third argument 0 keeps any TZ value that was set between the check and the call.
    if (!std::getenv("TZ")) {
        ::setenv("TZ", ":/etc/localtime", 0);
    }
}

}  // namespace platform
