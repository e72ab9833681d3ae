/*
 * Plays back scripted establish outcomes and records every call under one mutex, notifying called_
 * after each so AwaitCalls can watch from another thread. Handles are a counter cast to pointers.
 * held_ tracks handles not yet released, and dropped_ tracks those Drop has turned disconnected.
 */
#include "platform/connmgr/scripted_connection_manager.h"

#include <algorithm>
#include <chrono>

namespace platform {

void ScriptedConnectionManager::Script(std::initializer_list<Outcome> outcomes) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.insert(script_.end(), outcomes.begin(), outcomes.end());
}

void ScriptedConnectionManager::SetDefault(Outcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    default_ = outcome;
}

void ScriptedConnectionManager::Drop() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Marks ids 1 to lastId_, released ones included; handles given out after this call still
    // report connected.
    for (std::uintptr_t id = 1; id <= lastId_; ++id) {
        dropped_.insert(reinterpret_cast<HCONNMGR>(id));
    }
}

std::vector<ScriptedConnectionManager::Call> ScriptedConnectionManager::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

bool ScriptedConnectionManager::AwaitCalls(const std::string& what, size_t count,
                                           int realTimeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked again on each notify, and at the timeout wait_for returns its last
    // value.
    return called_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] {
        return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) {
                   return c.what == what;
               })) >= count;
    });
}

size_t ScriptedConnectionManager::HeldCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.size();
}

HRESULT ScriptedConnectionManager::Establish(const CONNMGR_CONNECTIONINFO& info,
                                             HCONNMGR* connection, DWORD timeoutMs, DWORD* status) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The script's front wins while it lasts; after that default_ decides, which starts as
    // Succeed.
    Outcome outcome = default_;
    if (!script_.empty()) {
        outcome = script_.front();
        script_.pop_front();
    }
    Call call;
    call.what = "establish";
    call.timeoutMs = timeoutMs;
    call.info = info;
    // A failure is still recorded, with a null connection and E_FAIL.
    if (outcome == Outcome::Succeed) {
        *connection = reinterpret_cast<HCONNMGR>(++lastId_);
        held_.insert(*connection);
        *status = CONNMGR_STATUS_CONNECTED;
        call.result = S_OK;
    } else {
        *connection = nullptr;
        *status = CONNMGR_STATUS_CONNECTIONFAILED;
        call.result = E_FAIL;
    }
    call.connection = *connection;
    calls_.push_back(call);
    called_.notify_all();
    return call.result;
}

HRESULT ScriptedConnectionManager::Status(HCONNMGR connection, DWORD* status) {
    std::lock_guard<std::mutex> lock(mutex_);
    Call call;
    call.what = "status";
    call.connection = connection;
    // An unknown or released handle gives E_INVALIDARG and leaves *status untouched.
    call.result = held_.count(connection) != 0 ? S_OK : E_INVALIDARG;
    if (call.result == S_OK) {
        *status = dropped_.count(connection) != 0 ? CONNMGR_STATUS_DISCONNECTED
                                                  : CONNMGR_STATUS_CONNECTED;
    }
    calls_.push_back(call);
    called_.notify_all();
    return call.result;
}

HRESULT ScriptedConnectionManager::Release(HCONNMGR connection, LONG cache) {
    std::lock_guard<std::mutex> lock(mutex_);
    Call call;
    call.what = "release";
    call.connection = connection;
    call.cache = cache;
    // Releasing twice gives E_INVALIDARG the second time; the call is recorded either way.
    call.result = held_.erase(connection) != 0 ? S_OK : E_INVALIDARG;
    calls_.push_back(call);
    called_.notify_all();
    return call.result;
}

}  // namespace platform
