// Signing in and out through the session server.

#include <vector>

#include "foundation/conversions.h"
#include "foundation/trace_log.h"
#include "platform/crypt/crypt.h"
#include "platform/inet/inet.h"
#include "platform/win/messages.h"
#include "server/account_service.h"
#include "server/client_api.h"
#include "server/connection_manager.h"
#include "server/server_messages.h"
#include "server/service_results.h"
#include "server/tq_server.h"
#include "server/wininet_http_client.h"
#include "store/device.h"
#include "store/library_query.h"
#include "store/local_store.h"
#include "store/product.h"

namespace {

// The value of `name` ("pds%5Fsess=") among "name=value; name2=value2", when a pair starts
// with it; false when none does.
bool CookieValue(const std::wstring& cookies, const std::wstring& name, std::wstring& value) {
    size_t start = 0;
    while (start <= cookies.size()) {
        size_t end = cookies.find(L';', start);
        if (end == std::wstring::npos) {
            end = cookies.size();
        }
        size_t first = cookies.find_first_not_of(L' ', start);
        if (first != std::wstring::npos && first < end &&
            cookies.compare(first, name.size(), name) == 0) {
            value = cookies.substr(first + name.size(), end - first - name.size());
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

void TQServer::ClearCookies() {
    std::lock_guard<std::mutex> lock(mutex_);
    sessionCookie_.clear();
    inactivityCookie_.clear();
}

void TQServer::SetSignInResult(ResultCode result, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastSignInResult_ = result;
    lastSignInMessage_ =
        result == RC_OK ? "" : (message.empty() ? ResultCodeText(result) : message);
}

void TQServer::AbortSignIn() {
    signInAborted_ = true;
    signInAbort_.Set();
}

bool TQServer::SignInAllowed() {
    if (!signInAborted_.load()) {
        return true;
    }
    SetSignInResult(RC_NETWORK_ERROR, "Signing in was cancelled.");
    return false;
}

ResultCode TQServer::LastSignInResult() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastSignInResult_;
}

std::string TQServer::LastSignInMessage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastSignInMessage_;
}

std::wstring TQServer::GetSessionCookie() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sessionCookie_;
}

std::wstring TQServer::GetInactivityCookie() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inactivityCookie_;
}

bool TQServer::LogIn() {
    if (loggedIn_.load()) {
        return true;
    }
    if (!SignInAllowed()) {
        return false;
    }
    const WinInetHttpClient::ThreadAbortScope abortable(signInAbort_);
    ConnectionManager* connection = ConnectionManager::GetInstance();
    if (!IsConnected() || !connection->Connect()) {
        SetSignInResult(RC_NETWORK_ERROR, "");
        return false;
    }
    bool signedIn = false;
    if (!SignInAllowed()) {
        // Aborted while the connection came up.
    } else if (HttpClient::instance() == nullptr || !AccountService::isDeviceRegistered()) {
        SetSignInResult(RC_NOT_REGISTERED, "");
    } else {
        ClearCookies();
        const ResultCode result = AccountService::signInStored();
        if (result != RC_OK) {
            traceLog << "TQServer::LogIn failed " << result;
            traceLog.endLine();
            SetSignInResult(result, "");
        } else if (SignInAllowed()) {
            SetSignInResult(result, "");
            ReadSessionCookies(HttpClient::instance()->sessionUrl());
            loggedIn_ = true;
            signedIn = true;
        }
        SignInAllowed();  // an aborted sign-in says so, whatever its transfer answered
    }
    connection->Release();
    return signedIn;
}

bool TQServer::LogIn(const std::wstring& email, const std::wstring& password) {
    if (loggedIn_.load()) {
        return true;
    }
    if (!SignInAllowed()) {
        return false;
    }
    const WinInetHttpClient::ThreadAbortScope abortable(signInAbort_);
    ConnectionManager* connection = ConnectionManager::GetInstance();
    // Without a connection nothing can be sent, so the connection set-up (up to 60 s) is not
    // waited for.
    const bool connected = IsConnected() && connection->Connect();
    std::string narrowEmail = WideToAnsi(email).str();
    std::string narrowPassword = WideToAnsi(password).str();
    if (!SignInAllowed()) {
        // Aborted while the connection came up.
    } else if (!IsConnected() || HttpClient::instance() == nullptr) {
        SetSignInResult(RC_NETWORK_ERROR, "");
    } else if (narrowEmail.empty() || narrowPassword.empty()) {
        SetSignInResult(RC_INVALID_ARGUMENT, "Please enter your e-mail address and password.");
    } else {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            accountEmail_ = narrowEmail;
        }
        ClearCookies();
        ResultCode result = AccountService::signIn(narrowEmail, narrowPassword);
        std::string message;
        if (result == RC_OK) {
            ReadSessionCookies(HttpClient::instance()->sessionUrl());
            // Signed in but not kept: the next start or sync could not sign in again, so the
            // user hears of it now.
            result = StoreAccount(narrowEmail, narrowPassword, &message);
        }
        if (result != RC_OK || signInAborted_.load()) {
            traceLog << "TQServer::LogIn failed " << result;
            traceLog.endLine();
            ClearCookies();
            loggedIn_ = false;
        } else {
            loggedIn_ = true;
        }
        SetSignInResult(result, message);
        SignInAllowed();  // an aborted sign-in says so, whatever its transfer answered
    }
    platform::WipeSecret(narrowPassword);
    if (connected) {
        connection->Release();
    }
    return loggedIn_.load();
}

ResultCode TQServer::StoreAccount(const std::string& email, const std::string& password,
                                  std::string* message) {
    const ClientInfo info;
    // Each installation is a sync identity of its own (the SyncHdr Source and the prefix of its
    // store URIs), so two installations on one account never answer each other's anchors. The
    // id is made once, at registration; a registered record keeps its id, except the one an
    // older release made from the program version, which all its installations shared.
    const std::string registered = Device::loadCurrent()->deviceId();
    std::string deviceId = registered;
    if (deviceId.empty() || AccountService::isSharedDeviceId(deviceId)) {
        deviceId = AccountService::newDeviceId();
        if (deviceId.empty()) {
            if (message != nullptr) {
                *message = "This device could not make its identity for the store.";
            }
            return RC_STORE_REFUSED;
        }
    }
    if (registered.empty()) {
        AccountService::registerDevice(deviceId, info.platform);
    }
    return AccountService::signInAndStore(email, password, deviceId, info.platform, message);
}

void TQServer::ReadSessionCookies(const std::string& url) {
    const std::wstring wideUrl = AnsiToWide(url).str();
    DWORD size = 0;
    platform::InternetGetCookieW(wideUrl.c_str(), nullptr, nullptr, &size);
    if (size == 0) {
        return;
    }
    std::vector<wchar_t> buffer(size + 1, L'\0');
    if (!platform::InternetGetCookieW(wideUrl.c_str(), nullptr, buffer.data(), &size)) {
        return;
    }
    const std::wstring cookies(buffer.data());
    std::wstring value;
    std::lock_guard<std::mutex> lock(mutex_);
    if (CookieValue(cookies, L"pds%5Fsess=", value)) {
        sessionCookie_ = value;
    }
    if (CookieValue(cookies, L"pds%5Finactive=", value)) {
        inactivityCookie_ = value;
    }
}

void TQServer::SignOut() {
    for (const auto& product :
         LibraryQuery::getProducts(LOCKER_STATUS_ANY, PRODUCT_TYPE_ANY, SORT_NONE,
                                   SIDELOADED_EXCLUDED, SUBSCRIPTIONS_ANY)) {
        DeleteBookFile(product.get());
    }
    // Signing out goes on whatever the store answers: the account's session ends in any case,
    // and a library that could not be cleared (no room for the deletion's journal) is only
    // traced.
    const ResultCode signedOut = AccountService::signOut();
    const ResultCode cleared = LocalStore::instance()->clearSyncedData(true);
    if (signedOut != RC_OK || cleared != RC_OK) {
        traceLog << "TQServer::SignOut() the store kept part of the account: " << signedOut << " "
                 << cleared;
        traceLog.endLine();
    }
    loggedIn_ = false;
    // The session ends here: nothing queued for the account may run without it.
    ClearCookies();
    platform::InternetClearCookies();
    std::vector<std::unique_ptr<Request>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        accountEmail_.clear();
        for (auto it = requests_.begin(); it != requests_.end();) {
            if ((*it)->type == Sync || (*it)->type == Download) {
                dropped.push_back(std::move(*it));
                it = requests_.erase(it);
            } else {
                ++it;
            }
        }
    }
    idleChanged_.notify_all();
    for (const auto& request : dropped) {
        if (request->type == Sync) {
            syncQueued_ = false;
            if (request->window != nullptr) {
                PostMessage(request->window, WM_SYNC_STATUS, static_cast<WPARAM>(-1),
                            static_cast<LPARAM>(RC_NOT_REGISTERED));
            }
        } else {
            const int id = AddDownloadRecord(request->ean);
            AppendDownloadError(id, ResultCodeText(RC_NOT_REGISTERED));
            if (request->window != nullptr) {
                PostMessage(request->window, WM_DOWNLOAD_STATUS,
                            DownloadStatusParam(2, RC_NOT_REGISTERED), id);
            }
        }
    }
}
