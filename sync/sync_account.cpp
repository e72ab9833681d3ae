/*
 * Routes the device-registered check and the stored-account sign-in through installed callables,
 * falling back to AccountService when none is installed; one mutex guards swapping them.
 */
#include "sync/sync_account.h"

#include <mutex>

#include "server/account_service.h"

namespace {

std::mutex g_mutex;
SyncRegisteredCheck g_registered;
SyncSignIn g_signIn;

}  // namespace

void SetSyncAccountOperations(SyncRegisteredCheck isDeviceRegistered, SyncSignIn signInStored) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_registered = std::move(isDeviceRegistered);
    g_signIn = std::move(signInStored);
}

bool SyncDeviceRegistered() {
    SyncRegisteredCheck check;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        check = g_registered;
    }
    // The copy is called after the lock is released, so a callable may itself call
    // SetSyncAccountOperations without deadlocking.
    return check ? check() : AccountService::isDeviceRegistered();
}

ResultCode SyncSignInStored() {
    SyncSignIn signIn;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        signIn = g_signIn;
    }
    return signIn ? signIn() : AccountService::signInStored();
}
