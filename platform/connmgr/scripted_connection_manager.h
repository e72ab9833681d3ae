#pragma once

// A Connection Manager for tests: each establish succeeds or fails as scripted, a connection
// can be dropped, and every call is recorded.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/connmgr/connmgr.h"

namespace platform {

class ScriptedConnectionManager : public ConnectionManagerBackend {
public:
    enum class Outcome { Succeed, Fail };

    struct Call {
        std::string what;  // "establish", "status" or "release"
        HCONNMGR connection = nullptr;
        DWORD timeoutMs = 0;          // establish
        LONG cache = 0;               // release
        CONNMGR_CONNECTIONINFO info;  // establish
        HRESULT result = S_OK;
    };

    // Outcomes of the next establish calls, in order; after them, `SetDefault` decides.
    void Script(std::initializer_list<Outcome> outcomes);
    void SetDefault(Outcome outcome);
    // Every connection handed out so far reports disconnected from now on.
    void Drop();

    std::vector<Call> Calls() const;
    // Blocks (in real time: the calls come from another thread) until `count` calls of `what`
    // were made, or `realTimeoutMs` passed; whether they were.
    bool AwaitCalls(const std::string& what, size_t count, int realTimeoutMs = 10000) const;
    // Handles handed out and not yet released.
    size_t HeldCount() const;

    HRESULT Establish(const CONNMGR_CONNECTIONINFO& info, HCONNMGR* connection, DWORD timeoutMs,
                      DWORD* status) override;
    HRESULT Status(HCONNMGR connection, DWORD* status) override;
    HRESULT Release(HCONNMGR connection, LONG cache) override;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable called_;
    std::deque<Outcome> script_;
    Outcome default_ = Outcome::Succeed;
    std::uintptr_t lastId_ = 0;
    std::set<HCONNMGR> held_;
    std::set<HCONNMGR> dropped_;
    std::vector<Call> calls_;
};

}  // namespace platform
