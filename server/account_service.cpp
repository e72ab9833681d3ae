/*
 * Signs the user in to the account service and keeps the account on the stored device record.
 * postServiceRequest adds the service flag and the device id to every request. signIn posts the
 * credentials and records the session URL, and signInStored and signInAndStore respectively read
 * or write the sealed password around it. Before a stored sign-in, a device id of the shared
 * four-number form is replaced by a random one. signOut clears the session, removes the record,
 * then clears the sync journal.
 */
#include "server/account_service.h"

#include <mutex>
#include <sstream>

#include "foundation/conversions.h"
#include "foundation/trace_log.h"
#include "platform/crypt/crypt.h"
#include "server/protected_password.h"
#include "server/service_endpoints.h"
#include "server/service_reply.h"
#include "server/service_results.h"
#include "store/device.h"
#include "store/sync_journal.h"

namespace {

constexpr size_t kDeviceIdBytes = 16;

// Two threads signing in at once (the start-up thread and the worker's sync) replace a shared
// id once, not one id each.
std::mutex g_renewMutex;

// Replaces a shared id of the stored record with an own one; the service then sees a new
// device once (it asks for one slow sync) and never again the shared one.
void RenewSharedDeviceId() {
    // The lock covers load, check and save, so a second thread reloads the already renewed id and
    // returns.
    std::lock_guard<std::mutex> lock(g_renewMutex);
    const auto device = Device::loadCurrent();
    if (!AccountService::isSharedDeviceId(device->deviceId())) {
        return;
    }
    const std::string deviceId = AccountService::newDeviceId();
    if (deviceId.empty()) {
        return;  // the old identity still signs in; the next sign-in tries again
    }
    device->setDeviceId(deviceId);
    if (device->save() != RC_OK) {
        traceLog << "AccountService: the shared device id could not be replaced";
        traceLog.endLine();
        return;
    }
    traceLog << "AccountService: the shared device id was replaced by an own one";
    traceLog.endLine();
}

}  // namespace

ResultCode postServiceRequest(const std::string& url, const std::string& text, HttpFields fields,
                              std::ostream& out) {
    // `fields` is a copy, so these additions never reach the caller. The device id is sent only
    // when one is stored.
    fields["service"] = "1";
    const std::string deviceId = Device::loadCurrent()->deviceId();
    if (!deviceId.empty()) {
        fields["devID"] = deviceId;
    }
    HttpClient* client = HttpClient::instance();
    // Without an HTTP client nothing is posted.
    if (client == nullptr) {
        return RC_NOT_REGISTERED;
    }
    return client->postParams(url, text, fields, out);
}

ResultCode AccountService::signIn(const std::string& email, const std::string& password) {
    HttpFields fields{{"UIAction", "signIn"},  {"acctPassword", password},
                      {"emailAddress", email}, {"outFormat", "0"},
                      {"schema", "1"},         {"stage", "signIn"}};
    std::ostringstream reply;
    const std::string url = AccountServiceUrl();
    const ResultCode result = postServiceRequest(url, "", fields, reply);
    // The password copy inside the fields is wiped right after the post, whether it succeeded or
    // not.
    platform::WipeSecret(fields["acctPassword"]);
    if (result != RC_OK) {
        return result;
    }
    HttpClient* client = HttpClient::instance();
    if (client == nullptr) {
        return RC_NOT_REGISTERED;
    }
    // A true reply check counts as a rejected sign-in. The session is dropped so no half-open
    // session remains.
    if (checkSignInReply(reply.str())) {
        client->clearSession();
        return RC_AUTH_FAILED;
    }
    client->setSessionUrl(url);
    return RC_OK;
}

ResultCode AccountService::signInStored() {
    if (!isDeviceRegistered()) {
        return RC_NOT_REGISTERED;
    }
    // Runs before the device is read, so the sign-in request carries the renewed id.
    RenewSharedDeviceId();
    const auto device = Device::loadCurrent();
    std::string password;
    if (!UnprotectPassword(device->password(), password)) {
        traceLog << "AccountService::signInStored() the stored password cannot be read";
        traceLog.endLine();
        return RC_AUTH_FAILED;
    }
    const ResultCode result = signIn(device->email(), password);
    // Wiped on success and failure alike.
    platform::WipeSecret(password);
    return result;
}

ResultCode AccountService::signInAndStore(const std::string& email, const std::string& password,
                                          const std::string& deviceId,
                                          const std::string& deviceName, std::string* message) {
    auto say = [message](const std::string& text) {
        if (message != nullptr) {
            *message = text;
        }
    };
    say("");
    const auto device = Device::loadCurrent();
    // Emails are compared without regard to case. An empty stored email accepts any account.
    if (!device->email().empty() && !EqualsNoCase(device->email(), email)) {
        say("Another account is registered on this device. Sign out before signing in with a "
            "different account.");
        return RC_STORE_REFUSED;
    }
    // Signing in comes before anything is stored, so rejected credentials leave the record
    // unchanged.
    const ResultCode signedIn = signIn(email, password);
    if (signedIn != RC_OK) {
        say(ResultCodeText(signedIn));
        return signedIn;
    }
    std::string sealed;
    if (!ProtectPassword(password, sealed)) {
        traceLog << "AccountService::signInAndStore() the password cannot be sealed";
        traceLog.endLine();
        say("Your password could not be stored safely on this device.");
        return RC_STORE_REFUSED;
    }
    // The record is changed only in memory until save. A failed save reports RC_DB_ERROR.
    device->setEmail(email);
    device->setPassword(sealed);
    device->setDeviceId(deviceId);
    device->setDeviceName(deviceName);
    if (device->save() != RC_OK) {
        say(ResultCodeText(RC_DB_ERROR));
        return RC_DB_ERROR;
    }
    return RC_OK;
}

ResultCode AccountService::registerDevice(const std::string& deviceId,
                                          const std::string& deviceName) {
    const auto device = Device::loadCurrent();
    // An existing id is never overwritten.
    if (!device->deviceId().empty()) {
        return RC_STORE_REFUSED;
    }
    device->setDeviceId(deviceId);
    device->setDeviceName(deviceName);
    return device->save() == RC_OK ? RC_OK : RC_DB_ERROR;
}

std::string AccountService::newDeviceId() {
    return platform::RandomHex(kDeviceIdBytes);
}

bool AccountService::isSharedDeviceId(const std::string& deviceId) {
    // Four decimal numbers joined by points, as a program version is written.
    int numbers = 0;
    size_t start = 0;
    // Using <= lets the field after the last point be checked. A trailing point leaves an empty
    // final field, which fails.
    while (start <= deviceId.size()) {
        size_t end = deviceId.find('.', start);
        if (end == std::string::npos) {
            end = deviceId.size();
        }
        // find_first_not_of scans to the end of the string, but only a hit before `end` lies in
        // this field. npos is never less than `end`.
        if (end == start || end - start > 5 ||
            deviceId.find_first_not_of("0123456789", start) < end) {
            return false;
        }
        ++numbers;
        start = end + 1;
    }
    return numbers == 4;
}

bool AccountService::isDeviceRegistered() {
    return !Device::loadCurrent()->deviceId().empty();
}

std::string AccountService::getEmail() {
    return Device::loadCurrent()->email();
}

ResultCode AccountService::signOut() {
    const auto device = Device::loadCurrent();
    // Without a stored email nothing is cleared. The session is dropped before the record is
    // removed, and the journal is cleared only when the removal succeeded.
    if (device->email().empty()) {
        return RC_NOT_REGISTERED;
    }
    if (HttpClient* client = HttpClient::instance()) {
        client->clearSession();
    }
    if (const ResultCode removed = device->remove(); removed != RC_OK) {
        return removed;
    }
    return SyncJournal::clear();
}
