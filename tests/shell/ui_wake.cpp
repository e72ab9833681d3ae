#include "tests/shell/ui_wake.h"

#include <chrono>

#include "platform/win/messages.h"
#include "server/tq_server.h"

namespace shelltest {

namespace {

void WakeUiThread() {
    PostMessage(nullptr, WM_NULL, 0, 0);
}

}  // namespace

// Shared with the listeners, which may still be running on another thread as the waker goes.
struct UiWaker::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool wake = false;
    bool stop = false;

    void Wake() {
        std::lock_guard<std::mutex> lock(mutex);
        wake = true;
        changed.notify_all();
    }
};

UiWaker::UiWaker(platform::ManualClock& clock) : state_(std::make_shared<State>()), clock_(clock) {
    // The listeners run with other locks held (the clock's with the sleeper's own): they only
    // note the wake, and the waker's thread posts it.
    const std::thread::id uiThread = std::this_thread::get_id();
    clock_.SetSleepersListener([state = state_, uiThread] {
        if (std::this_thread::get_id() != uiThread) {
            state->Wake();
        }
    });
    TQServer::SetWorkerListener([state = state_] { state->Wake(); });
    thread_ = std::thread([state = state_] {
        std::unique_lock<std::mutex> lock(state->mutex);
        for (;;) {
            state->changed.wait(lock, [&] { return state->wake || state->stop; });
            if (state->stop) {
                return;
            }
            state->wake = false;
            lock.unlock();
            WakeUiThread();
            lock.lock();
        }
    });
}

UiWaker::~UiWaker() {
    TQServer::SetWorkerListener(nullptr);
    clock_.SetSleepersListener(nullptr);
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stop = true;
        state_->changed.notify_all();
    }
    thread_.join();
}

RealTimeBound::RealTimeBound(int ms) {
    thread_ = std::thread([this, ms] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return over_; })) {
            rang_ = true;
            WakeUiThread();
        }
    });
}

RealTimeBound::~RealTimeBound() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        over_ = true;
    }
    ended_.notify_all();
    thread_.join();
}

}  // namespace shelltest
