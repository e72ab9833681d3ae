/*
 * Keeps one connection-manager handle to the Internet and a count of its holders, both guarded by
 * lock_, while a separate mutex guards the lazily created instance. Connect reuses the held handle
 * while it reports connected and otherwise establishes a fresh one; Release drops one holder and
 * frees the handle when the count reaches zero.
 */
#include "server/connection_manager.h"

#include <mutex>

#include "server/service_endpoints.h"

using namespace platform;

namespace {

std::mutex g_instanceMutex;
ConnectionManager* g_instance = nullptr;

// Asks for the Internet destination network, allowing HTTP and SOCKS proxies, non-exclusive and at
// user-interactive priority.
CONNMGR_CONNECTIONINFO InternetRequest() {
    CONNMGR_CONNECTIONINFO info;
    info.cbSize = 64;
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.dwFlags = CONNMGR_FLAG_PROXY_HTTP | CONNMGR_FLAG_PROXY_SOCKS4 | CONNMGR_FLAG_PROXY_SOCKS5;
    info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
    info.bExclusive = FALSE;
    info.bDisabled = FALSE;
    info.guidDestNet = IID_DestNetInternet;
    return info;
}

}  // namespace

ConnectionManager* ConnectionManager::GetInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_instance == nullptr) {
        g_instance = new ConnectionManager();
    }
    return g_instance;
}

ConnectionManager::ConnectionManager() {
    RegisterServiceEndpointRules();
}

ConnectionManager::~ConnectionManager() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

bool ConnectionManager::Connect() {
    std::lock_guard<CriticalSection> guard(lock_);
    if (connection_ != nullptr) {
        DWORD status = 0;
        if (SUCCEEDED(ConnMgrConnectionStatus(connection_, &status)) &&
            status == CONNMGR_STATUS_CONNECTED) {
            ++referenceCount_;
            return true;
        }
    }
    CONNMGR_CONNECTIONINFO info = InternetRequest();
    HCONNMGR fresh = nullptr;
    DWORD status = 0;
    if (ConnMgrEstablishConnectionSync(&info, &fresh, kEstablishTimeoutMs, &status) != S_OK ||
        fresh == nullptr) {
        // The held handle (if any) stays: its holders still release it.
        return false;
    }
    // The new handle replaces the old one without resetting the count, so holders that got true
    // earlier now release the new handle.
    if (connection_ != nullptr) {
        ConnMgrReleaseConnection(connection_, 0);
    }
    connection_ = fresh;
    ++referenceCount_;
    return true;
}

bool ConnectionManager::Release() {
    std::lock_guard<CriticalSection> guard(lock_);
    if (referenceCount_ == 0) {
        return true;
    }
    if (--referenceCount_ > 0) {
        return false;
    }
    // When the release call fails, the handle stays held with the count at zero, and a later
    // Connect starts again from that handle.
    if (connection_ != nullptr && SUCCEEDED(ConnMgrReleaseConnection(connection_, 0))) {
        connection_ = nullptr;
        return true;
    }
    return false;
}
