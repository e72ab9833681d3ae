/*
 * Checks the Win32-style synchronisation wrappers: Event in auto-reset, manual-reset and named
 * forms, Thread with cooperative stopping through a StopToken, and a reentrant CriticalSection.
 * Waits return WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED. A timed wait on a Thread counts as a
 * sleeper of an installed ManualClock, while unlimited waits do not.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/critical_section.h"
#include "platform/base/event.h"
#include "platform/base/thread.h"

namespace {

using platform::Event;

TEST(Event, AutoResetConsumesOneSignalManualResetStays) {
    Event autoEvent = Event::Create(Event::Mode::AutoReset, true);
    // The event was created signalled, and the first wait takes that one signal.
    EXPECT_EQ(autoEvent.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(autoEvent.Wait(0), WAIT_TIMEOUT);
    Event manual = Event::Create(Event::Mode::ManualReset);
    EXPECT_EQ(manual.Wait(0), WAIT_TIMEOUT);
    manual.Set();
    EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0);
    manual.Reset();
    EXPECT_EQ(manual.Wait(0), WAIT_TIMEOUT);
    // A default-constructed Event has no underlying event, so waiting on it fails.
    EXPECT_EQ(Event().Wait(0), WAIT_FAILED);
}

TEST(Event, SetFromAnotherThreadWakesAnUnlimitedWait) {
    Event event = Event::Create(Event::Mode::AutoReset);
    // The copy captured by the setter refers to the same event, so its Set wakes the wait on the
    // original.
    std::thread setter([event] { event.Set(); });
    EXPECT_EQ(event.Wait(INFINITE), WAIT_OBJECT_0);
    setter.join();
}

TEST(Event, NamedEventsAreOpenedWhileAHandleLives) {
    EXPECT_FALSE(Event::OpenNamed(L"tq-test-activity").valid());
    Event created = Event::CreateNamed(L"tq-test-activity", Event::Mode::AutoReset);
    Event opened = Event::OpenNamed(L"tq-test-activity");
    ASSERT_TRUE(opened.valid());
    EXPECT_TRUE(opened == created);
    // Creating a name that already exists gives an event equal to the first one.
    EXPECT_TRUE(Event::CreateNamed(L"tq-test-activity", Event::Mode::ManualReset) == created);
    std::thread other([] { Event::OpenNamed(L"tq-test-activity").Set(); });
    other.join();
    // A Set made through a handle opened on another thread is seen through the creating handle.
    EXPECT_EQ(created.Wait(0), WAIT_OBJECT_0);
    created.Close();
    opened.Close();
    EXPECT_FALSE(Event::OpenNamed(L"tq-test-activity").valid());
}

TEST(Thread, StopsCooperativelyAndCanBeWaitedFor) {
    platform::Thread thread;
    Event wake = Event::Create(Event::Mode::AutoReset);
    Event started = Event::Create(Event::Mode::ManualReset);
    ASSERT_TRUE(thread.Start([&](const platform::StopToken& stop) {
        started.Set();
        while (!stop.StopRequested()) {
            wake.Wait(INFINITE);
        }
    }));
    // Waiting for started ensures the body is running before the second Start and the Running
    // check.
    ASSERT_EQ(started.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(thread.Start([](const platform::StopToken&) {}));  // one body at a time
    EXPECT_TRUE(thread.Running());
    thread.Stop();
    wake.Set();
    EXPECT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(thread.Running());
    EXPECT_EQ(thread.Wait(0), WAIT_FAILED);  // joined: no thread any more
}

TEST(Thread, TimedWaitOnAThreadFollowsTheClock) {
    platform::ManualClock clock;
    platform::ScopedClock installed(clock);
    platform::Thread thread;
    ASSERT_TRUE(
        thread.Start([](const platform::StopToken& stop) { stop.StopEvent().Wait(INFINITE); }));
    std::atomic<DWORD> result{0};
    std::thread waiter([&] { result = thread.Wait(1000); });
    // The body's unlimited wait is no sleeper; the timed Wait is.
    ASSERT_TRUE(clock.AwaitSleepers(1));
    clock.Advance(1000);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
    thread.Stop();
    EXPECT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
    platform::CriticalSection section;
    section.Enter();
    EXPECT_TRUE(section.TryEnter());  // the owner may enter again
    bool otherGotIn = true;
    // A different thread cannot enter while the section is held.
    std::thread other([&] { otherGotIn = section.TryEnter(); });
    other.join();
    EXPECT_FALSE(otherGotIn);
    section.Leave();
    // Two Leaves match the Enter and the reentrant TryEnter; only after both is the section free.
    section.Leave();
    std::thread after([&] {
        // Once the section is free, another thread gets in, and it leaves again at once.
        otherGotIn = section.TryEnter();
        if (otherGotIn)
            section.Leave();
    });
    after.join();
    EXPECT_TRUE(otherGotIn);
}

}  // namespace
