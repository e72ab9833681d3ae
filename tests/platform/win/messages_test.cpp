/*
 * Exercises message delivery: what happens to handles and queued messages when windows are
 * destroyed, nested and cross-thread SendMessage, painting forced from another thread, timers
 * driven by the fixture's manual clock, quit ordering, selective peeking and flushing, and the end
 * of the UI thread. Worker threads reach the UI thread only through the window API, and the UI
 * thread serves their sends while it waits in GetMessage. The cross-thread tests therefore pump
 * first, so the queue holds only what the worker produces.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "win_fixture.h"

namespace wintest {
namespace {

using Messages = WinTest;

TEST_F(Messages, DestroyedHandleStaysDeadEvenWhenItsSlotIsReused) {
    HWND parent = Make("parent", nullptr, 0, 0, 100, 100);
    HWND child = Make("child", parent, 0, 0, 10, 10);
    ASSERT_TRUE(DestroyWindow(parent));
    // Destruction runs top-down for WM_DESTROY and bottom-up for WM_NCDESTROY: the parent's
    // WM_DESTROY comes first and its WM_NCDESTROY last.
    EXPECT_EQ(Recorder::Get().Log({WM_DESTROY, WM_NCDESTROY}),
              (std::vector<std::string>{"parent:DESTROY", "child:DESTROY", "child:NCDESTROY",
                                        "parent:NCDESTROY"}));
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    // The new window gets a fresh handle, so the stale handles used below cannot reach it.
    HWND again = Make("again", nullptr, 0, 0, 10, 10);
    EXPECT_NE(again, parent);
    EXPECT_NE(again, child);
    // Posting to a dead handle fails, and sending to it returns 0 even though a handler returning
    // 7 exists for the new window.
    EXPECT_FALSE(PostMessage(parent, WM_USER, 0, 0));
    Recorder::Get().On(again, WM_USER, [](HWND, WPARAM, LPARAM) -> LRESULT { return 7; });
    EXPECT_EQ(SendMessage(parent, WM_USER, 0, 0), 0);
    EXPECT_EQ(SendMessage(again, WM_USER, 0, 0), 7);
}

TEST_F(Messages, PostToAWindowDestroyedBeforeDispatchIsDropped) {
    HWND a = Make("a", nullptr, 0, 0, 10, 10);
    HWND b = Make("b", nullptr, 0, 0, 10, 10);
    PostMessage(a, WM_USER + 1, 0, 0);
    PostMessage(b, WM_USER + 2, 0, 0);
    // Destroying a drops its queued message; b's message, posted after a's, is still delivered.
    DestroyWindow(a);
    Pump();
    EXPECT_TRUE(Recorder::Get().Of(a, WM_USER + 1).empty());
    EXPECT_EQ(Recorder::Get().Of(b, WM_USER + 2).size(), 1u);
}

TEST_F(Messages, SendIsNestedAndReentrant) {
    // A view asks its frame to lay out; the frame moves the view, whose WM_SIZE runs inside.
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    HWND view = Make("view", frame, 0, 0, 100, 100);
    Recorder::Get().On(frame, WM_USER, [&](HWND, WPARAM, LPARAM) -> LRESULT {
        MoveWindow(view, 0, 50, 480, 700, FALSE);
        return 1;
    });
    Recorder::Get().On(view, WM_USER + 1, [&](HWND, WPARAM, LPARAM) -> LRESULT {
        return SendMessage(frame, WM_USER, 0, 0) + 1;
    });
    const auto before = Recorder::Get().Of(view, WM_SIZE).size();
    // The view's handler returns the frame's answer plus one, 1 + 1 = 2; the frame's handler moves
    // the view, so the view's WM_SIZE arrives while both sends are still running.
    EXPECT_EQ(SendMessage(view, WM_USER + 1, 0, 0), 2);
    auto sizes = Recorder::Get().Of(view, WM_SIZE);
    ASSERT_EQ(sizes.size(), before + 1);
    EXPECT_EQ(sizes.back().lParam, MAKELPARAM(480, 700));
    // Proc logs each message on arrival, so the SIZE entry following both WM_USER entries shows it
    // was delivered inside the nested sends.
    EXPECT_EQ(Recorder::Get().Log({WM_USER, WM_USER + 1, WM_SIZE}).back(), "view:SIZE");
}

TEST_F(Messages, OtherThreadsPostAndSendWhileTheUiThreadWaits) {
    HWND frame = Make("frame", nullptr, 0, 0, 10, 10);
    // Drains creation messages so the first GetMessage below returns the worker's post.
    Pump();
    const auto ui = std::this_thread::get_id();
    std::thread::id handledOn;
    Recorder::Get().On(frame, WM_USER, [&](HWND, WPARAM w, LPARAM) -> LRESULT {
        handledOn = std::this_thread::get_id();
        return static_cast<LRESULT>(w * 2);
    });
    std::atomic<LRESULT> sent{0};
    std::thread worker([&] {
        EXPECT_TRUE(IsWindow(frame));
        sent = SendMessage(frame, WM_USER, 21, 0);  // blocks until the UI thread handled it
        PostMessage(frame, WM_USER + 5, 1, 2);
    });
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));  // serves the send while it waits
    // GetMessage returns only the posted message; the send was handled inside it and is never
    // returned as a message.
    EXPECT_EQ(msg.message, WM_USER + 5u);
    worker.join();
    // The handler doubles wParam, 21 * 2 = 42, and ran on the UI thread.
    EXPECT_EQ(sent.load(), 42);
    EXPECT_EQ(handledOn, ui);
}

TEST_F(Messages, SendFromAnotherThreadToADeadWindowReturnsZero) {
    HWND w = Make("w", nullptr, 0, 0, 10, 10);
    DestroyWindow(w);
    LRESULT result = -1;
    std::thread worker([&] { result = SendMessage(w, WM_USER, 0, 0); });
    worker.join();  // no UI pumping needed: nothing was queued
    // A send to a destroyed window yields 0 from another thread as well.
    EXPECT_EQ(result, 0);
}

TEST_F(Messages, UpdateWindowFromAnotherThreadPaintsOnTheUiThreadAtOnce) {
    HWND view = Make("view", nullptr, 0, 0, 50, 50);
    Pump();
    const auto ui = std::this_thread::get_id();
    std::thread::id paintedOn;
    // The handler validates through BeginPaint and EndPaint and records which thread ran it.
    Recorder::Get().On(view, WM_PAINT, [&](HWND h, WPARAM, LPARAM) -> LRESULT {
        paintedOn = std::this_thread::get_id();
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    });
    std::atomic<bool> paintedBeforeReturn{false};
    std::thread worker([&] {
        InvalidateRect(view, nullptr, FALSE);
        UpdateWindow(view);
        // Read as soon as UpdateWindow returns: the paint must already have run on the UI thread,
        // which is blocked in GetMessage.
        paintedBeforeReturn = paintedOn == ui;
        // This post ends the UI thread's loop below.
        PostMessage(view, WM_USER, 0, 0);
    });
    MSG msg;
    // The queued WM_PAINT is never dispatched here: only UpdateWindow can paint.
    while (GetMessage(&msg, nullptr, 0, 0) && msg.message != WM_USER) {
    }
    worker.join();
    EXPECT_TRUE(paintedBeforeReturn);
    RECT r;
    // BeginPaint and EndPaint validated the window, so no update region is left.
    EXPECT_FALSE(GetUpdateRect(view, &r, FALSE));
}

TEST_F(Messages, TimersRunOnTheManualClockAndRestartWithTheSameId) {
    HWND w = Make("w", nullptr, 0, 0, 10, 10);
    // Timer id 1000, due 300 ms after this call on the manual clock.
    SetTimer(w, 1000, 300, nullptr);
    clock_.Advance(299);
    Pump();
    EXPECT_TRUE(Recorder::Get().Of(w, WM_TIMER).empty());
    SetTimer(w, 1000, 300, nullptr);  // restarts: due 300 ms from now
    // The clock is at 499 and the restarted timer is due at 599, so nothing fires yet.
    clock_.Advance(200);
    Pump();
    EXPECT_TRUE(Recorder::Get().Of(w, WM_TIMER).empty());
    clock_.Advance(100);
    // At 599 the timer fires; wParam carries the timer id.
    Pump();
    ASSERT_EQ(Recorder::Get().Of(w, WM_TIMER).size(), 1u);
    EXPECT_EQ(Recorder::Get().Of(w, WM_TIMER)[0].wParam, 1000u);
    // The timer repeats every 300 ms until it is killed.
    clock_.Advance(300);
    Pump();
    EXPECT_EQ(Recorder::Get().Of(w, WM_TIMER).size(), 2u);
    EXPECT_TRUE(KillTimer(w, 1000));
    // KillTimer returned TRUE for the live id; after it no WM_TIMER arrives however far the clock
    // moves.
    clock_.Advance(1000);
    Pump();
    EXPECT_EQ(Recorder::Get().Of(w, WM_TIMER).size(), 2u);
}

TEST_F(Messages, GetMessageSleepsOnTheClockUntilATimerIsDue) {
    HWND w = Make("w", nullptr, 0, 0, 10, 10);
    Pump();
    SetTimer(w, 7, 5000, nullptr);
    std::thread advancer([&] {
        // Waits until the UI thread is asleep on the clock inside GetMessage, so the advance lands
        // while GetMessage is sleeping.
        ASSERT_TRUE(clock_.AwaitSleepers(1));
        clock_.Advance(5000);
    });
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    advancer.join();
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(Messages, QuitComesAfterPostedMessages) {
    HWND w = Make("w", nullptr, 0, 0, 10, 10);
    // The quit is requested before the post, yet GetMessage returns the posted message first.
    PostQuitMessage(3);
    PostMessage(w, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    // GetMessage returns FALSE for WM_QUIT and passes the PostQuitMessage code in wParam.
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(Messages, PeekTakesMessagesByRangeAndWindowTree) {
    HWND a = Make("a", nullptr, 0, 0, 10, 10);
    HWND child = Make("child", a, 0, 0, 5, 5);
    HWND b = Make("b", nullptr, 0, 0, 10, 10);
    Pump();
    PostMessage(child, WM_KEYDOWN, VK_LEFT, 0);
    PostMessage(a, WM_USER, 0, 0);
    PostMessage(b, WM_KEYDOWN, VK_RIGHT, 0);
    PostMessage(a, WM_LBUTTONUP, 0, 0);
    FlushKeyMessages(a);  // a's own and its child's keys, not b's
    // Removes a's WM_LBUTTONUP but leaves its WM_USER, which is not mouse input.
    FlushMouseMessages(a);
    MSG msg;
    std::vector<UINT> left;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        left.push_back(msg.message);
        EXPECT_TRUE(msg.hwnd == a || msg.hwnd == b);
    }
    // What remains keeps posting order: a's WM_USER, then b's WM_KEYDOWN.
    EXPECT_EQ(left, (std::vector<UINT>{WM_USER, WM_KEYDOWN}));
}

TEST_F(Messages, FlushDiscardsQueuedInputRoutedToTheWindow) {
    HWND view = Make("view", nullptr, 0, 0, 480, 800);
    Pump();
    SetFocus(view);
    platform::InjectPointer(platform::PointerAction::Down, 10, 10);
    platform::InjectPointer(platform::PointerAction::Up, 10, 10);
    platform::InjectKey(VK_DOWN, true);
    // The injected press, release and key are still queued for the view; flushing drops them
    // before Pump can dispatch them.
    FlushMouseMessages(view);
    FlushKeyMessages(view);
    Pump();
    EXPECT_TRUE(Recorder::Get().Of(view, WM_LBUTTONDOWN).empty());
    EXPECT_TRUE(Recorder::Get().Of(view, WM_KEYDOWN).empty());
}

TEST_F(Messages, TranslateMessagePostsTheCharacterNext) {
    HWND w = Make("w", nullptr, 0, 0, 10, 10);
    SetFocus(w);
    Pump();
    platform::InjectKey('A', true);
    // Posted after the key was injected, yet delivered first: the log shows posted messages ahead
    // of queued input.
    PostMessage(w, WM_USER, 0, 0);
    Pump();
    // TranslateMessage in Pump turns the key into a WM_CHAR that arrives right after its
    // WM_KEYDOWN, carrying the lowercase 'a'.
    EXPECT_EQ(Recorder::Get().Log({WM_KEYDOWN, WM_CHAR, WM_USER}),
              (std::vector<std::string>{"w:USER", "w:KEYDOWN", "w:CHAR"}));
    EXPECT_EQ(Recorder::Get().Of(w, WM_CHAR)[0].wParam, static_cast<WPARAM>(L'a'));
}

}  // namespace
}  // namespace wintest

namespace wintest {
namespace {

TEST_F(Messages, AfterTheUiThreadEndsOtherThreadsStopWaitingForIt) {
    HWND frame = Make("frame", nullptr, 0, 0, 10, 10);
    Pump();
    Recorder::Get().On(frame, WM_USER, [](HWND, WPARAM, LPARAM) -> LRESULT { return 9; });
    std::atomic<bool> sending{false};
    LRESULT stuck = -1;
    std::thread worker([&] {
        sending = true;
        stuck = SendMessage(frame, WM_USER, 0, 0);  // the UI thread never serves it
    });
    // Waits until the worker is about to send, so the UI thread ends with the send either queued
    // or not yet made.
    while (!sending) {
        std::this_thread::yield();
    }
    // Ending the UI thread releases any thread waiting on it; later cross-thread calls into it
    // return at once.
    platform::EndUiThread();
    worker.join();
    EXPECT_EQ(stuck, 0);  // queued before the end or refused after it: never run
    int answer = -1;
    // A message box from another thread after the end returns 0 instead of blocking.
    std::thread late([&] { answer = MessageBox(frame, L"Too late", L"", MB_OK); });
    late.join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(SendMessage(frame, WM_USER, 0, 0), 9);  // the UI thread itself still works
}

}  // namespace
}  // namespace wintest
