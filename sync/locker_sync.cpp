/*
 * Passes a locker synchronisation straight to SynchronizeLocker and returns its result.
 */
#include "sync/locker_service.h"
#include "sync/synchronization.h"

ResultCode LockerService::synchronize(SyncProgressCallback callback, void* context) {
    return SynchronizeLocker(callback, context);
}
