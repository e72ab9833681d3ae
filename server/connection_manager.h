#pragma once

// Brings up the Internet connection before network work and lets it go afterwards. One
// instance, shared by the session server's worker (around every request) and the sign-in
// operations; it counts its holders, so the connection is released when the last one lets go.
// Every holder that got true from Connect calls Release exactly once. Any thread may call it.

#include "platform/base/critical_section.h"
#include "platform/connmgr/connmgr.h"

class ConnectionManager {
public:
    // The instance, created on first use. The program deletes it at exit; a later call
    // creates a new one.
    static ConnectionManager* GetInstance();
    // Does not release a held connection.
    virtual ~ConnectionManager();
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    // True when the connection is up (within 60 seconds); every true adds one holder.
    bool Connect();
    // Drops one holder; true when that released the connection (or there was no holder).
    bool Release();

    static constexpr DWORD kEstablishTimeoutMs = 60000;

private:
    ConnectionManager();

    platform::CriticalSection lock_;
    platform::HCONNMGR connection_ = nullptr;
    unsigned referenceCount_ = 0;
};
