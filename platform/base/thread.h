#pragma once

// A thread with a waitable handle and a cooperative stop: Stop() raises a flag and signals a
// manual-reset event that the thread's body can wait on beside its own events; the body
// returns by itself. There is no way to kill a thread.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/base/event.h"

namespace platform {

// What a thread's body sees of its stop request.
class StopToken {
public:
    bool StopRequested() const { return stop_->load(); }
    // Signalled once a stop is requested (manual reset).
    const Event& StopEvent() const { return event_; }

private:
    friend class Thread;
    StopToken(std::shared_ptr<std::atomic<bool>> stop, Event event)
        : stop_(std::move(stop)), event_(std::move(event)) {}
    std::shared_ptr<std::atomic<bool>> stop_;
    Event event_;
};

class Thread {
public:
    Thread() = default;
    // Joins: a thread object never outlives its thread silently. Call Stop() first when the
    // body waits for it.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body on a new thread; false when a thread is running already.
    bool Start(std::function<void(const StopToken&)> body);
    void Stop();
    // Waits for the body to return: WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED when there is
    // no thread. Joins when it has returned.
    DWORD Wait(DWORD ms = INFINITE);
    bool Running() const;
    // True while called from this thread's body.
    bool IsCurrent() const;

private:
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> stop_;
    Event stopEvent_;
    Event finished_;
};

}  // namespace platform
