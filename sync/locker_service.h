#pragma once

// The user's locker: the products the user holds at the service, with their states.

#include <string>

#include "store/result_code.h"
#include "sync/sync_types.h"

class LockerService {
public:
    // Stores every product of a product-list file (the first-run file) with a locker item of its
    // own EAN and a state of locker status 1, so that each is listed, all or nothing: RC_OK, or
    // why the store refused (RC_NO_SPACE, RC_DB_ERROR) with nothing imported. A missing or
    // broken file imports nothing and gives RC_OK.
    static ResultCode importLocker(const std::string& fileName);

    // One synchronisation with the sync service (sync/synchronization.h): progress events go to
    // the callback (which may be null) with the context. Runs on the session server's worker.
    static ResultCode synchronize(SyncProgressCallback callback, void* context);
};
