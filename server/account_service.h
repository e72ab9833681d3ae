#pragma once

// Signing in at the account service and the single device record that makes an account
// registered on this device (registered: the record's device id is not empty). The record keeps
// the e-mail address in clear and the password sealed (server/protected_password.h).
//
// Every synchronisation and every book delivery signs in again first with signInStored; any
// thread may call these functions.

#include <ostream>
#include <string>

#include "server/http_client.h"
#include "store/result_code.h"

class AccountService {
public:
    // Posts the sign-in request to the account service. RC_OK when the reply signs in (the
    // client then keeps the service URL as its session URL); 1002 when it refuses; the HTTP or
    // network failure as it came (1014 to 1017); 1004 without an HTTP client.
    static ResultCode signIn(const std::string& email, const std::string& password);
    // Signs in again with the account of the device record: 1004 when none is registered,
    // 1002 when its password cannot be unsealed, else what signIn gives.
    static ResultCode signInStored();
    // Signs in and stores the e-mail, password, device id and device name in the device
    // record. The same e-mail (letters compared without case) updates the stored password; a
    // different e-mail is refused with 1003 until the user signs out. 1003 too when the
    // password cannot be sealed, 1008 when the record cannot be written; a failed sign-in
    // returns its result. `message` (optional) receives the text to show for a failure.
    static ResultCode signInAndStore(const std::string& email, const std::string& password,
                                     const std::string& deviceId, const std::string& deviceName,
                                     std::string* message = nullptr);
    // Makes the device record registered: 1000, 1003 when it already is, 1008 when it cannot
    // be written.
    static ResultCode registerDevice(const std::string& deviceId, const std::string& deviceName);
    // A new sync identity for this installation (32 hexadecimal characters); "" when the
    // random source fails.
    static std::string newDeviceId();
    // An older release registered every installation under the program version ("1.0.0.27"),
    // so all its installations on one account were one sync partner to the service and forced
    // each other into a slow sync at every exchange. Such an id is replaced at the next
    // sign-in (signInStored and the session server's StoreAccount).
    static bool isSharedDeviceId(const std::string& deviceId);
    static bool isDeviceRegistered();
    // The e-mail of the device record, "" when there is none.
    static std::string getEmail();
    // With a stored e-mail: clears the client's session, removes the device record and empties
    // the sync journal (1000). Without one: 1004, nothing changed.
    static ResultCode signOut();
};

// Posts a request to an account service with the fields "service" = "1" and, when the device
// record has a device id, "devID" added. 1004 without an HTTP client.
ResultCode postServiceRequest(const std::string& url, const std::string& text, HttpFields fields,
                              std::ostream& out);
