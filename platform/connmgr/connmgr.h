#pragma once

// The phone's Connection Manager, as far as the program uses it: establish a connection to the
// Internet destination network synchronously, ask for its status, release it.
//
// A connection here is a claim on the machine's network, not a link of its own: it is
// "connected" while the network-available rule says so. The program installs that rule
// (SetNetworkAvailableCheck) from the same connection state that the registry publishes
// (a wireless or wired interface up, or the configured service endpoints on loopback).
// Tests install a scripted backend instead (scripted_connection_manager.h).

#include <cstdint>
#include <functional>

#include "platform/base/win_types.h"

namespace platform {

struct ConnMgrGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
    friend bool operator==(const ConnMgrGuid&, const ConnMgrGuid&) = default;
};

// The Internet destination network, {436EF144-B4FB-4863-A041-8F905A62C572}.
inline constexpr ConnMgrGuid IID_DestNetInternet = {
    0x436EF144, 0xB4FB, 0x4863, {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}};

// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; false for any other text.
bool ParseGuid(const wchar_t* text, ConnMgrGuid* guid);

struct ConnMgrConnection;
using HCONNMGR = ConnMgrConnection*;

inline constexpr DWORD CONNMGR_PARAM_GUIDDESTNET = 0x1;
inline constexpr DWORD CONNMGR_FLAG_PROXY_HTTP = 0x1;
inline constexpr DWORD CONNMGR_FLAG_PROXY_SOCKS4 = 0x4;
inline constexpr DWORD CONNMGR_FLAG_PROXY_SOCKS5 = 0x8;
inline constexpr DWORD CONNMGR_PRIORITY_USERINTERACTIVE = 0x8000;

inline constexpr DWORD CONNMGR_STATUS_UNKNOWN = 0x00;
inline constexpr DWORD CONNMGR_STATUS_CONNECTED = 0x10;
inline constexpr DWORD CONNMGR_STATUS_DISCONNECTED = 0x20;
inline constexpr DWORD CONNMGR_STATUS_CONNECTIONFAILED = 0x21;
inline constexpr DWORD CONNMGR_STATUS_WAITINGCONNECTION = 0x40;

struct CONNMGR_CONNECTIONINFO {
    DWORD cbSize = 0;
    DWORD dwParams = 0;
    DWORD dwFlags = 0;
    DWORD dwPriority = 0;
    BOOL bExclusive = FALSE;
    BOOL bDisabled = FALSE;
    ConnMgrGuid guidDestNet;
    void* hWnd = nullptr;
    UINT uMsg = 0;
    std::intptr_t lParam = 0;
    std::uint32_t ulMaxCost = 0;
    std::uint32_t ulMinRcvBw = 0;
    std::uint32_t ulMaxConnLatency = 0;
};

// Waits up to `timeoutMs` (on the process clock) for the connection. S_OK with a new handle
// and CONNMGR_STATUS_CONNECTED, else E_FAIL with *connection null and the status reached.
HRESULT ConnMgrEstablishConnectionSync(const CONNMGR_CONNECTIONINFO* info, HCONNMGR* connection,
                                       DWORD timeoutMs, DWORD* status);
HRESULT ConnMgrConnectionStatus(HCONNMGR connection, DWORD* status);
// `cache` non-zero lets the system keep the link up for others (no difference here).
HRESULT ConnMgrReleaseConnection(HCONNMGR connection, LONG cache);

// The rule that tells whether the network is available. Without one it counts as available.
void SetNetworkAvailableCheck(std::function<bool()> check);

// What the calls above run on; the system one unless a test installed another.
class ConnectionManagerBackend {
public:
    virtual ~ConnectionManagerBackend() = default;
    virtual HRESULT Establish(const CONNMGR_CONNECTIONINFO& info, HCONNMGR* connection,
                              DWORD timeoutMs, DWORD* status) = 0;
    virtual HRESULT Status(HCONNMGR connection, DWORD* status) = 0;
    virtual HRESULT Release(HCONNMGR connection, LONG cache) = 0;
};

// Installs a backend for the life of the object and restores the previous one after it.
class ScopedConnectionManagerBackend {
public:
    explicit ScopedConnectionManagerBackend(ConnectionManagerBackend& backend);
    ~ScopedConnectionManagerBackend();
    ScopedConnectionManagerBackend(const ScopedConnectionManagerBackend&) = delete;
    ScopedConnectionManagerBackend& operator=(const ScopedConnectionManagerBackend&) = delete;

private:
    ConnectionManagerBackend* previous_;
};

}  // namespace platform
