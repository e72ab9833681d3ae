/*
 * Implements Win32-style events on a shared State made of a mutex, a condition variable, a
 * signalled flag and a fixed mode. Event handles share that State. The name table holds only weak
 * pointers, so it never keeps an event alive. Once the last handle is released, the name no longer
 * opens anything. Timed waits go through GetClock().WaitUntil, so a ManualClock controls their
 * time-outs.
 */
#include "platform/base/event.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/base/clock.h"

namespace platform {

struct Event::State {
    explicit State(Event::Mode m, bool signalled) : mode(m), signalled(signalled) {}
    const Event::Mode mode;
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled;
};

namespace {

std::mutex g_namesMutex;
std::map<std::wstring, std::weak_ptr<Event::State>>& Names() {
    static std::map<std::wstring, std::weak_ptr<Event::State>> names;
    return names;
}

}  // namespace

Event Event::Create(Event::Mode mode, bool initiallySignalled) {
    return Event(std::make_shared<State>(mode, initiallySignalled));
}

Event Event::CreateNamed(const std::wstring& name, Event::Mode mode, bool initiallySignalled) {
    std::lock_guard<std::mutex> guard(g_namesMutex);
    // operator[] inserts an empty slot for a new name. A slot whose event has died is overwritten
    // here with the new state.
    auto& slot = Names()[name];
    if (auto existing = slot.lock()) {
        // An existing live event is returned as it is. The mode and initial state passed to this
        // call are then ignored.
        return Event(existing);
    }
    auto state = std::make_shared<State>(mode, initiallySignalled);
    slot = state;
    return Event(state);
}

Event Event::OpenNamed(const std::wstring& name) {
    std::lock_guard<std::mutex> guard(g_namesMutex);
    auto it = Names().find(name);
    if (it == Names().end()) {
        return Event();
    }
    auto state = it->second.lock();
    if (!state) {
        // A dead entry is removed from the table when someone tries to open it.
        Names().erase(it);
        return Event();
    }
    return Event(state);
}

void Event::Set() const {
    if (!state_) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        state_->signalled = true;
    }
    // notify_all wakes every waiter. For an auto-reset event, only the first waiter to lock the
    // mutex sees the flag and clears it. The others find the predicate false and keep waiting.
    state_->cv.notify_all();
}

void Event::Reset() const {
    if (!state_) {
        return;
    }
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->signalled = false;
}

DWORD Event::Wait(DWORD ms) const {
    if (!state_) {
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> lock(state_->mutex);
    // A wait of 0 only polls the flag and never blocks.
    const bool signalled = state_->signalled ||
                           (ms != 0 && GetClock().WaitUntil(lock, state_->cv, DeadlineAfter(ms),
                                                            [this] { return state_->signalled; }));
    if (!signalled) {
        return WAIT_TIMEOUT;
    }
    if (state_->mode == Mode::AutoReset) {
        // The flag is cleared under the same lock that observed it, so exactly one wait consumes
        // each signal.
        state_->signalled = false;
    }
    return WAIT_OBJECT_0;
}

}  // namespace platform
