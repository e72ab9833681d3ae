/*
 * Drives CFrameAnimator through a counting subclass whose Tick ends the run after `length` calls
 * and whose Finished calls are counted. A popup window owns the animator's timer. Its window
 * procedure hands each WM_TIMER to the animator through a global pointer that SetUp sets and
 * TearDown clears. The headless display's Advance moves the clock, so the tests can step tick by
 * tick and check when runs start, end and are stopped.
 */
#include "shell/frame_animator.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/display/headless_display.h"
#include "platform/win/win.h"

namespace {

// A run of `length` ticks on the window's timer, counted.
class CountingAnimator : public CFrameAnimator {
public:
    int length = 3;
    int ticks = 0;
    int finished = 0;
    std::function<void()> onTick;

protected:
    bool Tick() override {
        ++ticks;
        if (onTick) {
            onTick();
        }
        // Returning true ends the run: with length 3 the third tick returns true, and Finished is
        // then expected once.
        return ticks >= length;
    }
    void Finished() override { ++finished; }
};

// A window procedure has no fixture to reach, so the animator is found through this pointer, which
// is null outside a test.
CountingAnimator* g_animator = nullptr;

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Only a timer the animator claims (OnTimer true) is handled here; every other message falls
    // through to DefWindowProc.
    if (msg == WM_TIMER && g_animator && g_animator->OnTimer(wParam)) {
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class FrameAnimator : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = L"AnimatorOwner";
        RegisterClass(&wc);
        owner_ = CreateWindowEx(0, L"AnimatorOwner", L"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                nullptr, nullptr, nullptr, nullptr);
        g_animator = &animator_;
    }
    void TearDown() override { g_animator = nullptr; }

    platform::HeadlessDisplay display_;
    CountingAnimator animator_;
    HWND owner_ = nullptr;
};

TEST_F(FrameAnimator, TicksAtOnceThenEveryFortyMillisecondsUntilTheRunIsOver) {
    // Start ties the animator to the owner window; a Trigger before Start does nothing, as the
    // next test checks.
    animator_.Start(owner_);
    animator_.Trigger();
    EXPECT_EQ(animator_.ticks, 1);
    EXPECT_TRUE(animator_.IsRunning());
    // One millisecond short of a period gives no tick; the last millisecond gives the second tick.
    display_.Advance(CFrameAnimator::kTickMs - 1);
    EXPECT_EQ(animator_.ticks, 1);
    display_.Advance(1);
    EXPECT_EQ(animator_.ticks, 2);
    display_.Advance(CFrameAnimator::kTickMs);
    EXPECT_EQ(animator_.ticks, 3);
    EXPECT_FALSE(animator_.IsRunning());
    EXPECT_EQ(animator_.finished, 1);
    // Once the run has ended, no further ticks come, however far the clock moves.
    display_.Advance(10 * CFrameAnimator::kTickMs);
    EXPECT_EQ(animator_.ticks, 3);

    // The next trigger runs again; one while a run is in progress changes nothing.
    animator_.ticks = 0;
    animator_.Trigger();
    animator_.Trigger();
    EXPECT_EQ(animator_.ticks, 1);
    display_.Advance(CFrameAnimator::kTickMs);
    display_.Advance(CFrameAnimator::kTickMs);
    EXPECT_EQ(animator_.ticks, 3);
    EXPECT_EQ(animator_.finished, 2);
}

TEST_F(FrameAnimator, StopEndsARunAtOnceWithoutFinishedEvenFromInsideATick) {
    animator_.length = 100;
    animator_.Trigger();  // not started: nothing
    EXPECT_EQ(animator_.ticks, 0);
    animator_.Start(owner_);
    animator_.Trigger();
    display_.Advance(CFrameAnimator::kTickMs);
    animator_.Stop();
    EXPECT_FALSE(animator_.IsRunning());
    display_.Advance(10 * CFrameAnimator::kTickMs);
    EXPECT_EQ(animator_.ticks, 2);
    EXPECT_EQ(animator_.finished, 0);
    animator_.Trigger();  // stopped: untied until started again
    EXPECT_EQ(animator_.ticks, 2);

    animator_.Start(owner_);
    animator_.onTick = [this] {
        if (animator_.ticks == 2) {
            // Stopping on the tick that also returns true (ticks 2, length 2) still leaves
            // Finished uncalled.
            animator_.Stop();
        }
    };
    animator_.length = 2;  // the stopping tick would also have been the last
    animator_.ticks = 0;
    animator_.Trigger();
    display_.Advance(CFrameAnimator::kTickMs);
    EXPECT_EQ(animator_.ticks, 2);
    EXPECT_EQ(animator_.finished, 0);
    EXPECT_FALSE(animator_.IsRunning());
}

TEST_F(FrameAnimator, TheDirectionIsTheOwners) {
    EXPECT_EQ(animator_.GetDirection(), 0);
    animator_.SetDirection(3);
    EXPECT_EQ(animator_.GetDirection(), 3);
}

}  // namespace
