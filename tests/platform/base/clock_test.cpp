/*
 * Checks that a ManualClock installed through ScopedClock drives timed event waits, Sleep, the
 * tick count, the performance counter and UTC time, and that the real clock returns once the scope
 * ends. Most tests follow one order: start a thread that makes a timed wait, block in
 * AwaitSleepers until that wait is registered, then Advance the clock and join the thread before
 * checking. Waiting for the sleeper first matters, because an advance that lands before the wait
 * records its deadline would not count toward it.
 */
#include "platform/base/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/event.h"

namespace {

TEST(ManualClock, TimedWaitEndsOnlyWhenTimeIsAdvancedPastItsDeadline) {
    platform::ManualClock clock;
    platform::ScopedClock installed(clock);
    platform::Event event = platform::Event::Create(platform::Event::Mode::AutoReset);
    std::atomic<DWORD> result{12345};
    std::thread waiter([&] { result = event.Wait(15000); });
    // Advancing before the waiter is registered would move time ahead of its deadline rather than
    // toward it, so the test stops here if that never happens.
    ASSERT_TRUE(clock.AwaitSleepers(1));
    // 14999 of the 15000 ms leaves the deadline 1 ms away, so the wait must still be pending.
    clock.Advance(14999);
    EXPECT_EQ(result.load(), 12345u);  // still waiting one millisecond short
    // This brings the total to exactly 15000 ms, which is enough to end the wait; nothing calls
    // Set, so the result is a time-out rather than a signal.
    clock.Advance(1);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
}

TEST(ManualClock, SleepAndTickCountFollowTheClock) {
    platform::ManualClock clock;
    platform::ScopedClock installed(clock);
    const DWORD start = platform::GetTickCount();
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        platform::Sleep(2000);
        woke = true;
    });
    ASSERT_TRUE(clock.AwaitSleepers(1));
    clock.Advance(1000);
    EXPECT_FALSE(woke.load());
    clock.Advance(1000);
    sleeper.join();
    EXPECT_TRUE(woke.load());
    // The tick count moved by exactly the two 1000 ms advances, with no real time added.
    EXPECT_EQ(platform::GetTickCount() - start, 2000u);
    std::int64_t counter = 0, frequency = 0;
    ASSERT_TRUE(platform::QueryPerformanceFrequency(&frequency));
    ASSERT_TRUE(platform::QueryPerformanceCounter(&counter));
    // Dividing the counter by ticks per millisecond turns it into milliseconds; for example, a
    // frequency of 10,000,000 per second gives a divisor of 10,000.
    EXPECT_EQ(counter / (frequency / 1000), clock.MonotonicMs());
}

// A test's wait learns when another thread's countdown begins and ends, on that thread.
TEST(ManualClock, TheSleepersListenerHearsEachTimedWaitBeginAndEnd) {
    platform::ManualClock clock;
    platform::ScopedClock installed(clock);
    std::mutex mutex;
    std::vector<std::thread::id> heard;
    // The listener runs on the sleeping thread, as the recorded ids show, so the mutex guards the
    // shared vector.
    clock.SetSleepersListener([&] {
        std::lock_guard<std::mutex> lock(mutex);
        heard.push_back(std::this_thread::get_id());
    });
    platform::Event event = platform::Event::Create(platform::Event::Mode::AutoReset);
    std::thread sleeper([&] { event.Wait(1000); });
    const std::thread::id sleeperId = sleeper.get_id();
    ASSERT_TRUE(clock.AwaitSleepers(1));
    event.Set();
    sleeper.join();

    // An untimed wait, which time cannot end, is no sleeper; a removed listener hears nothing.
    std::thread untimed([&] { event.Wait(); });
    event.Set();
    untimed.join();
    clock.SetSleepersListener(nullptr);
    std::thread unheard([&] { event.Wait(1000); });
    ASSERT_TRUE(clock.AwaitSleepers(1));
    event.Set();
    unheard.join();
    // Only the first timed wait is heard, once as it begins and once as it ends; the untimed wait
    // and the wait after the listener was removed add nothing.
    EXPECT_EQ(heard, (std::vector<std::thread::id>{sleeperId, sleeperId}));
}

TEST(ManualClock, UtcMovesWithItAndCanBeSet) {
    // The constructor argument is the starting UTC value in ms, so after the 500 ms advance the
    // expected value is 86,400,000 + 500 = 86,400,500.
    platform::ManualClock clock(86'400'000);
    platform::ScopedClock installed(clock);
    clock.Advance(500);
    EXPECT_EQ(platform::GetClock().UtcUnixMs(), 86'400'500);
    clock.SetUtcUnixMs(2'000'000'000'000);  // after 2038 in seconds
    EXPECT_EQ(platform::GetClock().UtcUnixMs(), 2'000'000'000'000);
}

TEST(RealClock, IsRestoredAfterAScopedClock) {
    {
        platform::ManualClock clock(0);
        platform::ScopedClock installed(clock);
        EXPECT_EQ(platform::GetClock().UtcUnixMs(), 0);
    }
    // Outside the scope, the real wall clock reports a value far above the manual clock's zero.
    EXPECT_GT(platform::GetClock().UtcUnixMs(), 1'600'000'000'000);
}

}  // namespace
