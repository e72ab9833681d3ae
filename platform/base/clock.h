#pragma once

// The one clock of the program. Every timer, sleep and timed wait reads it, so a test can
// install a ManualClock and move time by hand: waits whose deadline passes wake at once.
// (Network transfer time-outs are the exception: the transport measures them in real time.)

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/base/win_types.h"

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic scale with an arbitrary origin.
    virtual std::int64_t MonotonicMs() = 0;
    // Wall time: milliseconds since 1970-01-01 00:00:00 UTC.
    virtual std::int64_t UtcUnixMs() = 0;

    // Waits on `cv` (with `lock` held) until `ready()` or until MonotonicMs() reaches
    // `deadlineMs`; a negative deadline waits without limit. Returns ready().
    virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           std::int64_t deadlineMs, const std::function<bool()>& ready) = 0;
};

// The clock of the process: the real one unless a test installed another.
Clock& GetClock();

// A clock that moves only when told. Installing it (see ScopedClock) makes every timed wait
// of the process follow it.
class ManualClock : public Clock {
public:
    explicit ManualClock(std::int64_t utcUnixMs = 1'700'000'000'000);

    std::int64_t MonotonicMs() override;
    std::int64_t UtcUnixMs() override;
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   std::int64_t deadlineMs, const std::function<bool()>& ready) override;

    // Moves both scales forward and wakes every wait whose deadline has come.
    void Advance(std::int64_t ms);
    void SetUtcUnixMs(std::int64_t utcUnixMs);
    // Number of threads in a timed wait on this clock right now (for tests that must know a
    // worker has gone to sleep before they advance time).
    int Sleepers();
    // Blocks (in real time) until at least `count` threads are in a timed wait, or
    // `realTimeoutMs` real milliseconds pass. Returns whether they arrived.
    bool AwaitSleepers(int count, int realTimeoutMs = 5000);
    // Tells `listener` each time a thread begins or ends a timed wait on this clock (a test
    // wakes its own waits with it). It runs on that thread with the wait's lock held, so it
    // must neither block nor read this clock. An empty one removes it.
    void SetSleepersListener(std::function<void()> listener);

private:
    struct Waiter;
    void WakeAll();
    void SleepersChanged();

    std::mutex mutex_;
    std::condition_variable sleepersChanged_;
    std::int64_t monotonicMs_ = 0;
    std::int64_t utcUnixMs_;
    std::vector<Waiter*> waiters_;
    std::function<void()> sleepersListener_;
};

// Installs a clock for the life of the object and restores the previous one after it.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

// Win32-flavoured readings of the clock.
void Sleep(DWORD ms);
DWORD GetTickCount();
bool QueryPerformanceCounter(std::int64_t* count);
bool QueryPerformanceFrequency(std::int64_t* countsPerSecond);

// Milliseconds (INFINITE for no limit) to an absolute deadline on the clock, -1 for none.
std::int64_t DeadlineAfter(DWORD ms);

// Names the system's local time zone in TZ when nothing does, so the C library reads the zone
// file once instead of looking at it again on every local-time conversion. The zone is the
// same one. Call first in main, before any
// thread starts: the environment is not safe to change later.
void KeepLocalTimeZone();

}  // namespace platform
