/*
 * Runs a body on a std::thread with a fresh stop flag, stop event and finished event for each run.
 * Stop signals the first two, and Wait and Running look at the third.
 */
#include "platform/base/thread.h"

namespace platform {

Thread::~Thread() {
    if (thread_.joinable()) {
        // A body can't join its own thread (join throws), so it detaches instead.
        if (IsCurrent()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

bool Thread::Start(std::function<void(const StopToken&)> body) {
    if (Running()) {
        return false;
    }
    // A finished but unjoined thread must be joined before thread_ is reassigned, or
    // std::terminate runs.
    if (thread_.joinable()) {
        thread_.join();
    }
    stop_ = std::make_shared<std::atomic<bool>>(false);
    stopEvent_ = Event::Create(Event::Mode::ManualReset);
    finished_ = Event::Create(Event::Mode::ManualReset);
    StopToken token(stop_, stopEvent_);
    Event finished = finished_;
    thread_ = std::thread([body = std::move(body), token, finished] {
        body(token);
        finished.Set();
    });
    return true;
}

void Thread::Stop() {
    if (stop_) {
        stop_->store(true);
        stopEvent_.Set();
    }
}

DWORD Thread::Wait(DWORD ms) {
    if (!thread_.joinable()) {
        return WAIT_FAILED;
    }
    const DWORD result = finished_.Wait(ms);
    if (result == WAIT_OBJECT_0 && !IsCurrent()) {
        thread_.join();
    }
    return result;
}

bool Thread::Running() const {
    return thread_.joinable() && finished_.Wait(0) != WAIT_OBJECT_0;
}

bool Thread::IsCurrent() const {
    return thread_.get_id() == std::this_thread::get_id();
}

}  // namespace platform
