#pragma once

// How a synchronisation asks about the account and signs in again with the stored account: by
// default through the account service (AccountService::isDeviceRegistered and signInStored).
// Tests install fakes.

#include <functional>

#include "store/result_code.h"

using SyncRegisteredCheck = std::function<bool()>;
using SyncSignIn = std::function<ResultCode()>;

// Either may be empty to go back to the default.
void SetSyncAccountOperations(SyncRegisteredCheck isDeviceRegistered, SyncSignIn signInStored);

bool SyncDeviceRegistered();
ResultCode SyncSignInStored();
