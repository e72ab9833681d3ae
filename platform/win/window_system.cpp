/*
 * Keeps the process-wide window state. A slot table maps handles to Window objects, the
 * user-interface thread is recorded once, and other threads queue calls for that thread and wait
 * for them. A handle holds its slot index plus one in the high 32 bits and the slot's generation
 * in the low 32 bits, so a handle whose slot was freed no longer resolves. The geometry helpers
 * walk the parent chain through FindLocked, and invalidation grows a window's update region and
 * wakes waiting threads. Functions ending in Locked expect S().mutex to be held.
 */
#include "platform/win/window_system.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/win/window.h"

namespace platform::win_internal {
namespace {

constexpr std::uint64_t kSlotShift = 32;

HWND MakeHandle(std::size_t slot, std::uint32_t generation) {
    // Slot 2 with generation 5 gives (3 << 32) | 5. The plus one keeps the high word of every real
    // handle nonzero.
    const std::uint64_t value = (static_cast<std::uint64_t>(slot + 1) << kSlotShift) | generation;
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
}

bool DecodeHandle(HWND hwnd, std::size_t* slot, std::uint32_t* generation) {
    const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(hwnd));
    // Any value below 2^32, null included, has index 0 and is refused.
    const std::uint64_t index = value >> kSlotShift;
    if (index == 0) {
        return false;
    }
    *slot = static_cast<std::size_t>(index - 1);
    *generation = static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
    return true;
}

}  // namespace

State& S() {
    // Built once, even when threads race, and never freed. The activity event and the surface
    // provider are set up only here.
    static State* state = [] {
        auto* s = new State();
        s->activityEvent = Event::CreateNamed(kActivityEventName, Event::Mode::AutoReset);
        InstallSurfaceProvider();
        return s;
    }();
    return *state;
}

std::shared_ptr<Window> FindLocked(HWND hwnd) {
    std::size_t slot;
    std::uint32_t generation;
    if (!hwnd || !DecodeHandle(hwnd, &slot, &generation)) {
        return nullptr;
    }
    State& s = S();
    // A generation mismatch means the window in that slot was destroyed, or the slot now holds a
    // newer window.
    if (slot >= s.slots.size() || s.slots[slot].generation != generation) {
        return nullptr;
    }
    return s.slots[slot].window;
}

std::shared_ptr<Window> Find(HWND hwnd) {
    std::lock_guard<std::mutex> lock(S().mutex);
    return FindLocked(hwnd);
}

HWND AllocateHandleLocked(const std::shared_ptr<Window>& window) {
    State& s = S();
    std::size_t slot;
    // A reused slot keeps the generation FreeHandleLocked advanced, so its new handle differs from
    // the freed one.
    if (!s.freeSlots.empty()) {
        slot = s.freeSlots.back();
        s.freeSlots.pop_back();
    } else {
        slot = s.slots.size();
        s.slots.emplace_back();
    }
    s.slots[slot].window = window;
    window->hwnd = MakeHandle(slot, s.slots[slot].generation);
    return window->hwnd;
}

void FreeHandleLocked(HWND hwnd) {
    std::size_t slot;
    std::uint32_t generation;
    if (!DecodeHandle(hwnd, &slot, &generation)) {
        return;
    }
    State& s = S();
    if (slot >= s.slots.size() || s.slots[slot].generation != generation) {
        return;
    }
    s.slots[slot].window.reset();
    // Skip generation 0 so that no handle is ever the same as an earlier one.
    if (++s.slots[slot].generation == 0) {
        s.slots[slot].generation = 1;
    }
    s.freeSlots.push_back(slot);
}

bool OnUiThread() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Until a user-interface thread is recorded, every thread counts as that thread.
    return !s.haveUiThread || s.uiThread == std::this_thread::get_id();
}

void SetUiThreadIfUnset() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.haveUiThread) {
        s.haveUiThread = true;
        s.uiThread = std::this_thread::get_id();
    }
}

void WakeLocked() {
    State& s = S();
    ++s.wakeSeq;
    s.wake.notify_all();
    if (s.driver) {
        s.driver->Wake();
    }
}

void RunOnUiThread(const std::function<void()>& body) {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.haveUiThread || s.uiThread == std::this_thread::get_id()) {
        lock.unlock();
        body();
        return;
    }
    // After the loop has ended, the body is dropped and the caller returns at once.
    if (s.uiEnded) {
        return;
    }
    auto call = std::make_shared<PendingCall>();
    call->body = body;
    s.calls.push_back(call);
    WakeLocked();
    // The wait also ends when the user-interface thread is gone or has ended, so the caller can
    // return without the body having run.
    s.callDone.wait(lock, [&] { return call->done || !s.haveUiThread || s.uiEnded; });
}

void ServePendingCalls() {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!s.calls.empty()) {
        auto call = s.calls.front();
        s.calls.pop_front();
        // The mutex is released while each body runs so it can reenter the window system. Calls
        // queued meanwhile are served by this same loop.
        lock.unlock();
        call->body();
        lock.lock();
        call->done = true;
        s.callDone.notify_all();
    }
}

LRESULT CallProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        proc = w->proc;
    }
    // The procedure is read under the lock but called without it. A window with no procedure
    // yields 0.
    return proc ? proc(w->hwnd, msg, wp, lp) : 0;
}

int ScrollBarWidth() {
    return GetSystemMetrics(SM_CXVSCROLL);
}

RECT ClientRectLocked(const Window& w) {
    // Example: a 10-pixel-wide window showing a 17-pixel bar gets width 0, not -7.
    int width = w.rect.right - w.rect.left;
    if (w.vbar.shown) {
        width -= ScrollBarWidth();
    }
    return RECT{0, 0, width > 0 ? width : 0, w.rect.bottom - w.rect.top};
}

POINT ClientOriginLocked(const Window& w) {
    POINT p{w.rect.left, w.rect.top};
    HWND parent = w.parent;
    // Each ancestor's rect is in its own parent's client coordinates, so summing the left and top
    // values reaches the screen. The walk stops at a parent handle that no longer resolves.
    while (parent) {
        auto pw = FindLocked(parent);
        if (!pw) {
            break;
        }
        p.x += pw->rect.left;
        p.y += pw->rect.top;
        parent = pw->parent;
    }
    return p;
}

bool VisibleLocked(const Window& w) {
    if (!(w.style & WS_VISIBLE)) {
        return false;
    }
    HWND parent = w.parent;
    while (parent) {
        auto pw = FindLocked(parent);
        // A parent handle that no longer resolves counts as hidden.
        if (!pw || !(pw->style & WS_VISIBLE)) {
            return false;
        }
        parent = pw->parent;
    }
    return true;
}

void InvalidateLocked(Window& w, const RECT* rect, bool erase) {
    const RECT client = ClientRectLocked(w);
    // A null rect means the whole client area. The rect is clipped to the client area, so a
    // request entirely outside it changes nothing and wakes no one.
    RECT r = rect ? *rect : client;
    Region add;
    add.Add(r);
    add.Intersect(client);
    for (const RECT& piece : add.Rects()) {
        w.update.Add(piece);
    }
    if (!add.Empty()) {
        // The erase flag is ORed, so a later request without erase does not cancel an earlier one.
        w.erase = w.erase || erase;
        ++w.invalidations;
        WakeLocked();
    }
}

void SetActivityLocked() {
    S().activityEvent.Set();
}

std::shared_ptr<Window> TopLevelOfLocked(std::shared_ptr<Window> w) {
    // Gives null if some ancestor handle no longer resolves.
    while (w && w->parent) {
        w = FindLocked(w->parent);
    }
    return w;
}

}  // namespace platform::win_internal

namespace platform::win_internal {

HWND DesktopWindowLocked() {
    static HWND desktop = nullptr;
    // Created on first use, and created again if its handle ever stops resolving. Its size is the
    // screen configuration at that moment.
    if (!FindLocked(desktop)) {
        auto w = std::make_shared<Window>();
        auto cls = std::make_shared<WindowClass>();
        cls->name = L"#32769";
        cls->proc = DefWindowProc;
        w->cls = cls;
        w->proc = DefWindowProc;
        w->style = WS_VISIBLE;
        const auto screen = GetScreenConfig();
        w->rect = RECT{0, 0, screen.width, screen.height};
        desktop = AllocateHandleLocked(w);
    }
    return desktop;
}

bool MatchesFilterLocked(const MSG& msg, HWND filter, UINT filterMin, UINT filterMax) {
    // Zero for both bounds accepts every message number. A filter window also accepts messages for
    // all of its descendants, found by walking up the parents.
    if (filterMin != 0 || filterMax != 0) {
        if (msg.message < filterMin || msg.message > filterMax) {
            return false;
        }
    }
    if (!filter || msg.hwnd == filter) {
        return true;
    }
    auto w = FindLocked(msg.hwnd);
    while (w && w->parent) {
        if (w->parent == filter) {
            return true;
        }
        w = FindLocked(w->parent);
    }
    return false;
}

}  // namespace platform::win_internal
