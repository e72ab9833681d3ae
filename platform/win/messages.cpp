/*
 * Runs the UI thread's message queue over the shared State from S(), whose mutex guards the posted
 * list, timers, quit flag and windows. TakeMessageLocked alone picks the next message, in the
 * order posted, input, WM_QUIT, WM_PAINT, WM_TIMER. Paint and timer messages are built on demand
 * from update regions and due times rather than stored. GetMessage, PeekMessage and WaitMessage
 * serve calls sent from other threads, then take or probe under the mutex and wait in WaitForMore
 * when nothing matches. Posting, quitting and setting timers call WakeLocked, so a waiting UI
 * thread looks again.
 */
#include "platform/win/messages.h"

#include <algorithm>

#include "platform/base/clock.h"
#include "platform/win/input.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

using namespace platform::win_internal;

namespace {

// Finds the next message in retrieval order; callers hold the mutex. `fromInput` tells
// whether it was made from the input queue.
bool TakeMessageLocked(MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool remove,
                       bool* fromInput = nullptr) {
    State& s = S();
    if (fromInput) {
        *fromInput = false;
    }
    // Posts are taken first in, first out. A post whose window is gone is erased here even by a
    // peek that removes nothing; thread posts with a null hwnd are kept.
    for (auto it = s.posted.begin(); it != s.posted.end();) {
        if (it->hwnd && !FindLocked(it->hwnd)) {
            it = s.posted.erase(it);  // its window is gone: the post is dropped
            continue;
        }
        if (MatchesFilterLocked(*it, filter, filterMin, filterMax)) {
            *out = *it;
            if (remove) {
                s.posted.erase(it);
            }
            return true;
        }
        ++it;
    }
    if (TakeInputLocked(out, filter, filterMin, filterMax, remove)) {
        if (fromInput) {
            *fromInput = true;
        }
        return true;
    }
    // WM_QUIT comes only once no matching post or input is left, and a range of 0..0 means no
    // range filter. Only a removing call clears the flag, so repeated peeks keep seeing it.
    if (s.quitPending &&
        ((filterMin == 0 && filterMax == 0) || (WM_QUIT >= filterMin && WM_QUIT <= filterMax))) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, 0, {0, 0}};
        if (remove) {
            s.quitPending = false;
        }
        return true;
    }
    // WM_PAINT is never queued. It is made for the first visible window with a non-empty update
    // region and stays available until that region is emptied, as DispatchMessage does. The 0..0
    // range in the match checks only the window filter.
    const MSG paintProbe{filter, WM_PAINT, 0, 0, 0, {0, 0}};
    if ((filterMin == 0 && filterMax == 0) || (WM_PAINT >= filterMin && WM_PAINT <= filterMax)) {
        // Parents before children: a depth-first walk that looks at a window before its
        // children.
        std::vector<HWND> stack(s.topLevel.rbegin(), s.topLevel.rend());
        while (!stack.empty()) {
            HWND h = stack.back();
            stack.pop_back();
            auto w = FindLocked(h);
            // A hidden window is skipped together with all its children, because they are pushed
            // only below. With top levels A and B, and A's children C and D, the order is A, C
            // with its subtree, D, then B.
            if (!w || !(w->style & WS_VISIBLE)) {
                continue;
            }
            MSG m = paintProbe;
            m.hwnd = h;
            if (!w->update.Empty() && MatchesFilterLocked(m, filter, 0, 0)) {
                *out = m;
                return true;
            }
            stack.insert(stack.end(), w->children.rbegin(), w->children.rend());
        }
    }
    if ((filterMin == 0 && filterMax == 0) || (WM_TIMER >= filterMin && WM_TIMER <= filterMax)) {
        const std::int64_t now = platform::GetClock().MonotonicMs();
        Timer* best = nullptr;
        // Among due timers that pass the window filter, the earliest due wins; on a tie, the first
        // in the list wins.
        for (Timer& t : s.timers) {
            MSG m{t.hwnd, WM_TIMER, 0, 0, 0, {0, 0}};
            if (t.dueMs <= now && (!best || t.dueMs < best->dueMs) &&
                MatchesFilterLocked(m, filter, 0, 0)) {
                best = &t;
            }
        }
        if (best) {
            *out = MSG{best->hwnd,
                       WM_TIMER,
                       best->id,
                       reinterpret_cast<LPARAM>(best->proc),
                       static_cast<DWORD>(now),
                       {0, 0}};
            if (remove) {
                // A removing call re-arms from now, not from the old due time, so missed ticks are
                // not made up: interval 100, due 1000, taken at 1250, next due 1350. A peek leaves
                // the timer due.
                best->dueMs = now + best->intervalMs;
            }
            return true;
        }
    }
    return false;
}

std::int64_t NextTimerDueLocked() {
    // Gives the earliest due time over all timers, ignoring filters, which may already be past; -1
    // when there are none.
    std::int64_t due = -1;
    for (const Timer& t : S().timers) {
        if (due < 0 || t.dueMs < due) {
            due = t.dueMs;
        }
    }
    return due;
}

// Waits until something may have arrived. The caller has found the queue empty.
void WaitForMore() {
    State& s = S();
    platform::DisplayDriver* driver;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        driver = s.driver;
    }
    if (driver) {
        // The driver's idle hook runs without the mutex held.
        driver->OnIdle();
    }
    std::unique_lock<std::mutex> lock(s.mutex);
    MSG probe;
    // Rechecked under the lock because a post, input or send can arrive during OnIdle. Any message
    // counts here, not only those that match the caller's filter.
    if (!s.calls.empty() || TakeMessageLocked(&probe, nullptr, 0, 0, false)) {
        return;
    }
    const std::int64_t deadline = NextTimerDueLocked();
    // The driver is read again under the lock. Its wait runs unlocked so other threads can post
    // meanwhile, and it is bounded by the next timer's due time.
    if (s.driver) {
        driver = s.driver;
        lock.unlock();
        driver->WaitForInput(deadline);
        return;
    }
    // Without a driver, the wait ends when wakeSeq moves from this snapshot or at the deadline.
    // The snapshot is taken under the same lock as the check above, so a wake between the two is
    // not lost.
    const std::uint64_t seq = s.wakeSeq;
    platform::GetClock().WaitUntil(lock, s.wake, deadline, [&] { return s.wakeSeq != seq; });
}

// A tap on an inactive top-level window (after the program was sent to the background, say)
// makes it active again, as a click does.
void ActivateOnClick(HWND hwnd) {
    HWND top = nullptr;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto w = TopLevelOfLocked(FindLocked(hwnd));
        // Nothing happens for a disabled or no-activate top level, or for one that is already
        // active.
        if (!w || (w->style & WS_DISABLED) || (w->exStyle & WS_EX_NOACTIVATE) ||
            S().active == w->hwnd) {
            return;
        }
        top = w->hwnd;
    }
    SetActiveWindow(top);
}

// A pointer message made from input that the pointer filter takes never leaves the queue.
bool TakenByPointerFilter(const MSG& msg, bool fromInput) {
    if (!fromInput || msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST) {
        return false;
    }
    platform::PointerFilter filter;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        // The filter is copied under the lock and called after it is released, so the filter may
        // use the queue itself.
        filter = S().pointerFilter;
    }
    return filter && filter(msg);
}

}  // namespace

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    SetUiThreadIfUnset();
    State& s = S();
    for (;;) {
        // Sends from other threads are served on every pass, including after each wait.
        ServePendingCalls();
        bool taken, fromInput;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            taken = TakeMessageLocked(msg, hwnd, filterMin, filterMax, true, &fromInput);
        }
        // A pointer message the filter takes has already left the queue, so it is dropped and the
        // loop fetches the next.
        if (taken && TakenByPointerFilter(*msg, fromInput)) {
            continue;
        }
        if (taken) {
            // Only WM_QUIT gives FALSE. It has been taken, so the quit flag is now cleared.
            return msg->message != WM_QUIT;
        }
        WaitForMore();
    }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    SetUiThreadIfUnset();
    // Pending sends are served once, before the first look.
    ServePendingCalls();
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    for (;;) {
        bool taken, fromInput;
        {
            std::lock_guard<std::mutex> lock(S().mutex);
            taken = TakeMessageLocked(msg, hwnd, filterMin, filterMax, remove, &fromInput);
        }
        if (!taken) {
            return FALSE;
        }
        // A peek that leaves the message queued shows it unfiltered: the filter sees it when
        // it is taken.
        if (!remove || !TakenByPointerFilter(*msg, fromInput)) {
            return TRUE;
        }
    }
}

BOOL WaitMessage() {
    SetUiThreadIfUnset();
    ServePendingCalls();
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        MSG probe;
        // Any queued message ends the wait at once, whatever filter the caller uses next.
        if (TakeMessageLocked(&probe, nullptr, 0, 0, false)) {
            return TRUE;
        }
    }
    WaitForMore();
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN) {
        return FALSE;
    }
    const UINT vk = static_cast<UINT>(msg->wParam);
    wchar_t ch = 0;
    // Only Backspace, Tab, Enter, Escape, Space, digits and letters make a character. A letter key
    // always gives its lower-case letter: VK 'A' (0x41) becomes 'a' (0x61).
    if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_SPACE ||
        (vk >= '0' && vk <= '9')) {
        ch = static_cast<wchar_t>(vk);
    } else if (vk >= 'A' && vk <= 'Z') {
        ch = static_cast<wchar_t>(vk - 'A' + 'a');
    }
    if (!ch) {
        return FALSE;
    }
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The character comes next, before anything posted after the key.
    s.posted.push_front(MSG{msg->hwnd, WM_CHAR, static_cast<WPARAM>(ch), 1, msg->time, msg->pt});
    WakeLocked();
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) {
        return 0;
    }
    // A timer with a callback goes to that callback even when its window is gone, never to the
    // window procedure. The message time is passed as the fourth argument.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    auto w = Find(msg->hwnd);
    if (!w) {
        return 0;
    }
    if (msg->message == WM_LBUTTONDOWN) {
        // Activation happens before the procedure sees the press.
        ActivateOnClick(msg->hwnd);
    }
    if (msg->message != WM_PAINT) {
        return CallProc(w, msg->message, msg->wParam, msg->lParam);
    }
    std::uint64_t before;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        before = w->invalidations;
    }
    const LRESULT result = CallProc(w, WM_PAINT, 0, 0);
    // A procedure that neither painted nor validated would be asked again at once, forever;
    // what it left unpainted is taken as painted.
    std::lock_guard<std::mutex> lock(S().mutex);
    // If the counter changed during painting, the update region is kept, so the new damage is
    // painted next.
    if (w->invalidations == before && !w->update.Empty()) {
        w->update.Clear();
        w->erase = false;
    }
    return result;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A null hwnd is accepted and posts to the thread. The point is always zero.
    if (hwnd && !FindLocked(hwnd)) {
        return FALSE;
    }
    s.posted.push_back(
        MSG{hwnd, msg, wParam, lParam, static_cast<DWORD>(platform::GetTickCount()), {0, 0}});
    WakeLocked();
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (OnUiThread()) {
        // On the UI thread, the procedure runs right away, nested in the caller.
        auto w = Find(hwnd);
        return w ? CallProc(w, msg, wParam, lParam) : 0;
    }
    // The window is checked here and again on the UI thread, since it can be destroyed while the
    // call waits; either way the result is then 0.
    if (!IsWindow(hwnd)) {
        return 0;
    }
    LRESULT result = 0;
    RunOnUiThread([&] {
        if (auto w = Find(hwnd)) {
            result = CallProc(w, msg, wParam, lParam);
        }
    });
    return result;
}

void PostQuitMessage(int exitCode) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Only one quit can be pending; a later call replaces the exit code.
    s.quitPending = true;
    s.quitCode = exitCode;
    WakeLocked();
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (hwnd && !FindLocked(hwnd)) {
        return 0;
    }
    // As on the platform, no timer runs faster than every 10 ms.
    const DWORD interval = std::max<UINT>(elapseMs, 10);
    const std::int64_t due = platform::GetClock().MonotonicMs() + interval;
    // A thread timer (null hwnd) with id 0 matches nothing, so each such call makes a new timer
    // with a fresh id from nextThreadTimerId.
    auto it = std::find_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) {
        return t.hwnd == hwnd && t.id == id && (hwnd || id != 0);
    });
    if (it != s.timers.end()) {
        it->intervalMs = interval;
        it->dueMs = due;
        it->proc = proc;
    } else {
        if (!hwnd && id == 0) {
            id = ++s.nextThreadTimerId;
        }
        s.timers.push_back(Timer{hwnd, id, interval, due, proc});
    }
    WakeLocked();
    // Thread timers return their id. A window timer returns its id, or 1 when that id is 0; an
    // elapse of 5 ms runs every 10.
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = std::find_if(s.timers.begin(), s.timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    // WM_TIMER is built from this list when taken, so removing the entry stops all further ticks.
    // FALSE when no timer has exactly this window and id.
    if (it == s.timers.end()) {
        return FALSE;
    }
    s.timers.erase(it);
    return TRUE;
}

void FlushKeyMessages(HWND hwnd) {
    MSG msg;
    // Drains every matching message, posted or input. Mouse input taken here still passes through
    // the pointer filter.
    while (PeekMessage(&msg, hwnd, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
}

void FlushMouseMessages(HWND hwnd) {
    MSG msg;
    while (PeekMessage(&msg, hwnd, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
}
