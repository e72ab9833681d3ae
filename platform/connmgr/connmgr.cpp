/*
 * Carries the Connection Manager calls to a backend held in an atomic pointer, the built-in one
 * unless a ScopedConnectionManagerBackend swaps it. The built-in backend hands out a handle once
 * the installed network-available rule holds, rechecking every half second until the deadline. It
 * keeps handles in a set, so Status and Release reject ones it never gave or already took back.
 */
#include "platform/connmgr/connmgr.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <set>

#include "platform/base/clock.h"

namespace platform {
namespace {

// How often a waiting establish looks at the network again.
constexpr DWORD kRecheckMs = 500;

std::mutex g_checkMutex;
std::function<bool()> g_networkAvailable;

bool NetworkAvailable() {
    std::function<bool()> check;
    {
        std::lock_guard<std::mutex> lock(g_checkMutex);
        // The rule is copied under the lock and run outside it, so a slow rule does not hold up
        // SetNetworkAvailableCheck.
        check = g_networkAvailable;
    }
    return !check || check();
}

class SystemConnectionManager : public ConnectionManagerBackend {
public:
    HRESULT Establish(const CONNMGR_CONNECTIONINFO& info, HCONNMGR* connection, DWORD timeoutMs,
                      DWORD* status) override {
        *connection = nullptr;
        // A zero size or a disabled request fails at once, without waiting.
        if (info.cbSize == 0 || info.bDisabled) {
            *status = CONNMGR_STATUS_CONNECTIONFAILED;
            return E_INVALIDARG;
        }
        std::int64_t deadline = DeadlineAfter(timeoutMs);
        {
            std::unique_lock<std::mutex> waitLock(waitMutex_);
            while (!NetworkAvailable()) {
                std::int64_t now = GetClock().MonotonicMs();
                // A negative deadline never ends the wait, so the loop then runs until the rule
                // holds.
                if (deadline >= 0 && now >= deadline) {
                    *status = CONNMGR_STATUS_WAITINGCONNECTION;
                    return E_FAIL;
                }
                // Each pass waits until the next recheck or the deadline, whichever is earlier. At
                // 1000 ms with a deadline of 1200 it waits until 1200; with a deadline of 5000,
                // until 1500. The predicate is always false, so only the loop decides when to
                // stop.
                std::int64_t next = now + kRecheckMs;
                GetClock().WaitUntil(waitLock, wake_,
                                     deadline >= 0 && deadline < next ? deadline : next,
                                     [] { return false; });
            }
        }
        // Guarded by mutex_, not waitMutex_, so Status and Release do not queue behind a waiting
        // establish. Ids start at 1, so a handle is never null, and ids are not reused.
        std::lock_guard<std::mutex> lock(mutex_);
        *connection = reinterpret_cast<HCONNMGR>(static_cast<std::uintptr_t>(++lastId_));
        held_.insert(*connection);
        *status = CONNMGR_STATUS_CONNECTED;
        return S_OK;
    }

    HRESULT Status(HCONNMGR connection, DWORD* status) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // The status follows the rule at call time, not at establish time: a held handle reads
        // disconnected while the rule fails.
        if (held_.count(connection) == 0) {
            return E_INVALIDARG;
        }
        *status = NetworkAvailable() ? CONNMGR_STATUS_CONNECTED : CONNMGR_STATUS_DISCONNECTED;
        return S_OK;
    }

    // The cache value has no effect here.
    HRESULT Release(HCONNMGR connection, LONG) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_.erase(connection) != 0 ? S_OK : E_INVALIDARG;
    }

private:
    std::mutex mutex_;  // guards the held handles
    std::mutex waitMutex_;
    std::condition_variable wake_;
    std::uintptr_t lastId_ = 0;
    std::set<HCONNMGR> held_;
};

SystemConnectionManager g_system;
std::atomic<ConnectionManagerBackend*> g_backend{&g_system};

}  // namespace

bool ParseGuid(const wchar_t* text, ConnMgrGuid* guid) {
    if (text == nullptr || guid == nullptr || std::wcslen(text) != 38) {
        return false;
    }
    unsigned values[11];
    wchar_t close = 0;
    // %8x and the other conversions accept fewer digits, so the fixed length of 38 and the dash
    // positions checked below pin each field to its width. Twelve conversions and a closing brace
    // are required.
    int read = std::swscanf(text, L"{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%lc", &values[0],
                            &values[1], &values[2], &values[3], &values[4], &values[5], &values[6],
                            &values[7], &values[8], &values[9], &values[10], &close);
    if (read != 12 || close != L'}') {
        return false;
    }
    for (size_t i : {9u, 14u, 19u, 24u}) {
        if (text[i] != L'-') {
            return false;
        }
    }
    guid->data1 = values[0];
    guid->data2 = static_cast<std::uint16_t>(values[1]);
    guid->data3 = static_cast<std::uint16_t>(values[2]);
    for (int i = 0; i < 8; ++i) {
        guid->data4[i] = static_cast<std::uint8_t>(values[3 + i]);
    }
    return true;
}

HRESULT ConnMgrEstablishConnectionSync(const CONNMGR_CONNECTIONINFO* info, HCONNMGR* connection,
                                       DWORD timeoutMs, DWORD* status) {
    if (info == nullptr || connection == nullptr) {
        return E_INVALIDARG;
    }
    // The status pointer may be null; the backend then writes into this local.
    DWORD ignored = 0;
    return g_backend.load()->Establish(*info, connection, timeoutMs,
                                       status != nullptr ? status : &ignored);
}

HRESULT ConnMgrConnectionStatus(HCONNMGR connection, DWORD* status) {
    if (connection == nullptr || status == nullptr) {
        return E_INVALIDARG;
    }
    return g_backend.load()->Status(connection, status);
}

HRESULT ConnMgrReleaseConnection(HCONNMGR connection, LONG cache) {
    if (connection == nullptr) {
        return E_INVALIDARG;
    }
    return g_backend.load()->Release(connection, cache);
}

void SetNetworkAvailableCheck(std::function<bool()> check) {
    std::lock_guard<std::mutex> lock(g_checkMutex);
    g_networkAvailable = std::move(check);
}

// exchange returns the previous backend, which the destructor restores, so nested scopes must end
// in reverse order.
ScopedConnectionManagerBackend::ScopedConnectionManagerBackend(ConnectionManagerBackend& backend)
    : previous_(g_backend.exchange(&backend)) {}

ScopedConnectionManagerBackend::~ScopedConnectionManagerBackend() {
    g_backend.store(previous_);
}

}  // namespace platform
