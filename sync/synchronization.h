#pragma once

// One synchronisation of the user's locker with the sync service: the only way into the SyncML
// client (LockerService::synchronize runs it). Signs in again with the stored account, sends
// the journal's changes, applies the service's reply, repeats the exchange once as a slow sync
// when the service asks for one, and stores the new anchor only when a complete reply was
// accepted.
//
// Results: RC_OK; RC_SYNC_BUSY when another synchronisation runs (reported at once as
// Finished); RC_NOT_REGISTERED without a registered device (nothing reported); the sign-in's
// failure (only Started reported); a failed post's result (1014 to 1017); RC_AUTH_FAILED for a
// 401 in the reply; RC_NETWORK_ERROR (1017) for a reply that is cut off or does not parse;
// RC_HTTP_SERVER_ERROR (1016) for Alert statuses that are missing, not 2xx, or a second 508;
// RC_DB_ERROR when the store could not take the reply. Every failure leaves the store, the
// journal and the anchor as they were.

#include "store/result_code.h"
#include "sync/sync_types.h"

ResultCode SynchronizeLocker(SyncProgressCallback callback, void* context);
