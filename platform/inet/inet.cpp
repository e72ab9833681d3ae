// The WinInet handles (session, connection, request) and the calls on them.

#include "platform/inet/inet.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/inet/inet_internal.h"
#include "platform/inet/transfer.h"

namespace platform {

namespace {

// Each thread keeps its own last error, so a failure on one thread never overwrites what another
// thread reads through GetLastInternetError.
thread_local DWORD t_lastError = 0;

// Guards the default time-outs and the trusted-authorities file name below; every read and write
// of them takes this lock.
std::mutex g_settingsMutex;
// Copied into each session when InternetOpenW runs, so changing the defaults later affects only
// sessions opened afterwards.
DWORD g_defaultConnectTimeoutMs = 60000;
DWORD g_defaultReceiveTimeoutMs = 30000;
std::string g_caFile;
// Tells whether g_caFile is settled, either from the environment on first use or by
// SetInternetCaFile. The environment is thus read at most once, and an earlier explicit setting
// keeps it from being read at all.
bool g_caFileRead = false;

}  // namespace

// What a session's connections and requests inherit; shared so that a request outlives the
// session handle it came from.
struct SessionSettings {
    std::string agent;
    bool directAccess = false;
    DWORD connectTimeoutMs = 60000;
    DWORD receiveTimeoutMs = 30000;
    // Copied into a request's options only when that request starts, like the agent and time-outs.
    // A new event or time-out therefore reaches requests started afterwards, not ones already
    // running.
    Event abortEvent;
};

// Every HINTERNET points at one of these, and each call finds out the handle's kind with
// dynamic_cast. The virtual destructor lets InternetCloseHandle delete any kind through this base.
// The shared_ptr keeps the settings alive while any handle made from the session remains.
struct InternetObject {
    explicit InternetObject(std::shared_ptr<SessionSettings> s) : settings(std::move(s)) {}
    virtual ~InternetObject() = default;
    std::shared_ptr<SessionSettings> settings;
};

namespace {

struct SessionObject : InternetObject {
    using InternetObject::InternetObject;
};

// Only keeps host and port until HttpOpenRequestW builds the request URL from them; no network
// work is done for a connection.
struct ConnectionObject : InternetObject {
    using InternetObject::InternetObject;
    std::string host;
    INTERNET_PORT port = 0;
};

// options collects what the request will send; transfer stays null until a start, and its presence
// is what marks the request as sent for every other call.
struct RequestObject : InternetObject {
    using InternetObject::InternetObject;
    inet::TransferOptions options;
    std::unique_ptr<inet::Transfer> transfer;
};

// The handle-returning calls use this to record the error and give back null in one step.
HINTERNET FailNull(DWORD error) {
    inet::SetLastError(error);
    return nullptr;
}

std::string Narrow(const wchar_t* text) {
    return text != nullptr ? WideToUtf8(text) : std::string();
}

std::string Narrow(const wchar_t* text, DWORD length) {
    if (text == nullptr) {
        return {};
    }
    // (DWORD)-1 means a terminated text; any other length is a count of wide characters, so the
    // text need not be terminated.
    if (length == static_cast<DWORD>(-1)) {
        return WideToUtf8(text);
    }
    return WideToUtf8(std::wstring_view(text, length));
}

// "Name: value" lines separated by CRLF (or LF), empty lines skipped.
std::vector<std::string> HeaderLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        // A line keeps its inner and leading blanks; only a trailing CR is dropped, so CRLF and
        // bare LF endings give the same result.
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Lines without a colon, empty ones included, are dropped. For example, "A: 1\r\n\r\nB: 2"
        // gives the two lines "A: 1" and "B: 2".
        if (line.find(':') != std::string::npos) {
            lines.push_back(line);
        }
        // When the last line has no LF, end is the text's size, so begin passes the size and the
        // loop ends.
        begin = end + 1;
    }
    return lines;
}

BOOL StartRequest(RequestObject* request) {
    // A request starts at most once. A failed start still leaves its Transfer in place, so the
    // handle cannot be started again.
    if (request->transfer) {
        return inet::Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    // Settings are copied at start rather than at open, so time-outs or an abort event set on the
    // session between open and send still apply.
    request->options.agent = request->settings->agent;
    request->options.directAccess = request->settings->directAccess;
    request->options.connectTimeoutMs = request->settings->connectTimeoutMs;
    request->options.receiveTimeoutMs = request->settings->receiveTimeoutMs;
    request->options.abortEvent = request->settings->abortEvent;
    request->transfer = std::make_unique<inet::Transfer>(request->options);
    DWORD error = 0;
    if (!request->transfer->Start(&error)) {
        return inet::Fail(error);
    }
    return TRUE;
}

std::string HostForUrl(const std::string& host) {
    // A host holding a colon and no leading bracket is taken as an IPv6 literal and bracketed so
    // the port can follow it. For example, "::1" gives "[::1]", while "example.com" and "[::1]"
    // pass unchanged. Empty hosts never reach here, since InternetConnectW rejects them.
    return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

}  // namespace

namespace inet {

void SetLastError(DWORD error) {
    t_lastError = error;
}

BOOL Fail(DWORD error) {
    t_lastError = error;
    return FALSE;
}

void EnsureCurl() {
    static std::once_flag once;
    // call_once makes curl_global_init run once even when several threads open sessions at the
    // same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string CaFile() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    // Only the first call consults the environment; an unset variable settles on "", meaning the
    // system's store only. A copy is returned under the lock.
    if (!g_caFileRead) {
        const char* fromEnvironment = std::getenv("TQ_CA_FILE");
        g_caFile = fromEnvironment != nullptr ? fromEnvironment : "";
        g_caFileRead = true;
    }
    return g_caFile;
}

DWORD ErrorFromCurl(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return 0;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_PEER_FAILED_VERIFICATION:
            return ERROR_INTERNET_INVALID_CA;
        case CURLE_SSL_CONNECT_ERROR:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_ABORTED_BY_CALLBACK:
            return ERROR_INTERNET_OPERATION_CANCELLED;
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        // Any code not listed above becomes ERROR_INTERNET_CONNECTION_ABORTED.
        default:
            return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

}  // namespace inet

DWORD GetLastInternetError() {
    return t_lastError;
}

void SetInternetCaFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_caFile = path;
    // Marking the value as read keeps a later CaFile from replacing it with the environment's
    // value.
    g_caFileRead = true;
}

// Proxy, bypass list and flags are not used. Any access type other than direct sets no proxy
// option, so libcurl's default proxy handling applies.
HINTERNET InternetOpenW(const wchar_t* agent, DWORD accessType, const wchar_t*, const wchar_t*,
                        DWORD) {
    inet::EnsureCurl();
    auto settings = std::make_shared<SessionSettings>();
    settings->agent = Narrow(agent);
    settings->directAccess = accessType == INTERNET_OPEN_TYPE_DIRECT;
    {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        settings->connectTimeoutMs = g_defaultConnectTimeoutMs;
        settings->receiveTimeoutMs = g_defaultReceiveTimeoutMs;
    }
    return new SessionObject(std::move(settings));
}

HINTERNET InternetConnectW(HINTERNET session, const wchar_t* serverName, INTERNET_PORT port,
                           const wchar_t*, const wchar_t*, DWORD service, DWORD, DWORD_PTR) {
    // A null handle or a handle of another kind fails alike, since dynamic_cast of either gives
    // null.
    if (dynamic_cast<SessionObject*>(session) == nullptr) {
        return FailNull(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    }
    // Only the HTTP service is accepted; user name, password, flags and context are not used.
    if (serverName == nullptr || *serverName == L'\0' || service != INTERNET_SERVICE_HTTP) {
        return FailNull(ERROR_INVALID_PARAMETER);
    }
    // Shares the session's settings, so closing the session afterwards leaves this connection
    // usable.
    auto* connection = new ConnectionObject(session->settings);
    connection->host = Narrow(serverName);
    connection->port = port;
    return connection;
}

HINTERNET HttpOpenRequestW(HINTERNET connection, const wchar_t* verb, const wchar_t* objectName,
                           const wchar_t*, const wchar_t* referrer,
                           const wchar_t* const* acceptTypes, DWORD flags, DWORD_PTR) {
    auto* parent = dynamic_cast<ConnectionObject*>(connection);
    if (parent == nullptr) {
        return FailNull(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    }
    bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
    INTERNET_PORT port = parent->port;
    if (port == INTERNET_DEFAULT_PORT) {
        port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    }
    std::string object = Narrow(objectName);
    // The object name is made to start with '/', so "index.html" gives "/index.html" and an empty
    // name gives "/".
    if (object.empty() || object[0] != '/') {
        object.insert(0, "/");
    }
    auto* request = new RequestObject(parent->settings);
    request->options.url = std::string(secure ? "https://" : "http://") + HostForUrl(parent->host) +
                           ":" + std::to_string(port) + object;
    // A null or empty verb means GET. Only a verb of exactly "POST" makes the transfer send a
    // body; other verbs such as "PUT" go out as a custom method.
    request->options.verb = verb != nullptr && *verb != L'\0' ? Narrow(verb) : "GET";
    request->options.post = request->options.verb == "POST";
    request->options.followRedirects = (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
    // The object name goes on the request line as it is (an empty query keeps its '?').
    std::string target = object.substr(0, object.find('#'));
    // The target goes verbatim on the request line, so one holding a blank or line break is not
    // kept, and libcurl then builds the path from the URL. For example, "/a?b#c" gives "/a?b".
    if (target.find_first_of(" \t\r\n") == std::string::npos) {
        request->options.requestTarget = target;
    }
    std::string accept;
    for (const wchar_t* const* type = acceptTypes; type != nullptr && *type != nullptr; ++type) {
        accept += (accept.empty() ? "" : ", ") + Narrow(*type);
    }
    if (!accept.empty()) {
        request->options.headers.push_back("Accept: " + accept);
    }
    if (referrer != nullptr && *referrer != L'\0') {
        request->options.headers.push_back("Referer: " + Narrow(referrer));
    }
    return request;
}

// Modifiers are not used, and lines are always appended, never merged or replaced. Headers can be
// added only before the request is sent.
BOOL HttpAddRequestHeadersW(HINTERNET request, const wchar_t* headers, DWORD length, DWORD) {
    auto* target = dynamic_cast<RequestObject*>(request);
    if (target == nullptr) {
        return inet::Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    }
    if (target->transfer) {
        return inet::Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    std::vector<std::string> lines = HeaderLines(Narrow(headers, length));
    // A null text, or one with no line holding a colon, fails with invalid parameter.
    if (lines.empty()) {
        return inet::Fail(ERROR_INVALID_PARAMETER);
    }
    target->options.headers.insert(target->options.headers.end(), lines.begin(), lines.end());
    return TRUE;
}

BOOL HttpSendRequestW(HINTERNET request, const wchar_t* headers, DWORD headersLength,
                      const void* body, DWORD bodyLength) {
    auto* target = dynamic_cast<RequestObject*>(request);
    if (target == nullptr) {
        return inet::Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    }
    // Unlike HttpAddRequestHeadersW, headers without a usable line are accepted silently here.
    if (headers != nullptr) {
        std::vector<std::string> lines = HeaderLines(Narrow(headers, headersLength));
        target->options.headers.insert(target->options.headers.end(), lines.begin(), lines.end());
    }
    if (body != nullptr && bodyLength != 0) {
        // The body is copied into the options, so the caller's buffer need not outlive this call.
        target->options.body.assign(static_cast<const char*>(body), bodyLength);
    }
    // Blocks until the final reply's headers have arrived or the transfer fails, through
    // Transfer::Start's pumping.
    return StartRequest(target);
}

BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD*) {
    auto* target = dynamic_cast<RequestObject*>(request);
    if (target == nullptr) {
        return inet::Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    }
    if (!target->transfer) {
        return inet::Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    if (bufferLength == nullptr) {
        return inet::Fail(ERROR_INVALID_PARAMETER);
    }
    std::optional<std::string> value;
    // Only the low 16 bits pick the level, so HTTP_QUERY_FLAG_NUMBER does not change which value
    // is found. Any level other than these four gives header-not-found.
    switch (infoLevel & 0xFFFF) {
        case HTTP_QUERY_STATUS_CODE:
            // The status code exists once the request has started, so this level never fails for
            // lack of a header; with the number flag it gives, for example, 200 as a DWORD.
            value = std::to_string(target->transfer->status());
            break;
        case HTTP_QUERY_CONTENT_LENGTH:
            value = target->transfer->Header("Content-Length");
            break;
        case HTTP_QUERY_CONTENT_DISPOSITION:
            value = target->transfer->Header("Content-Disposition");
            break;
        case HTTP_QUERY_CONTENT_RANGE:
            value = target->transfer->Header("Content-Range");
            break;
        default:
            break;
    }
    if (!value) {
        return inet::Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    }
    if ((infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0) {
        // With the number flag, a Content-Length of "1234" gives 1234, while "-1" fails as an
        // invalid server response.
        const std::optional<std::uint32_t> number = inet::HeaderNumber(*value);
        if (!number) {
            return inet::Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        }
        // A null or short buffer learns that it needs sizeof(DWORD) bytes.
        if (buffer == nullptr || *bufferLength < sizeof(DWORD)) {
            *bufferLength = sizeof(DWORD);
            return inet::Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        DWORD result = *number;
        std::memcpy(buffer, &result, sizeof result);
        *bufferLength = sizeof(DWORD);
        return TRUE;
    }
    std::wstring wide = Utf8ToWide(*value);
    // The size needed counts bytes with the terminator: "bytes" needs 6 wide characters, which is
    // 12 bytes with a 2-byte wchar_t or 24 with a 4-byte one. On success the reported length
    // leaves out the terminator.
    DWORD needed = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    if (buffer == nullptr || *bufferLength < needed) {
        *bufferLength = needed;
        return inet::Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, wide.c_str(), needed);
    *bufferLength = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
    return TRUE;
}

BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD toRead, DWORD* read) {
    auto* target = dynamic_cast<RequestObject*>(request);
    if (target == nullptr) {
        return inet::Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    }
    // These checks come before *read is written, since read itself may be null. Every later
    // failure leaves *read at 0.
    if (read == nullptr || (buffer == nullptr && toRead != 0)) {
        return inet::Fail(ERROR_INVALID_PARAMETER);
    }
    *read = 0;
    if (!target->transfer) {
        return inet::Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    }
    DWORD error = 0;
    // Waits for body bytes; TRUE with *read 0 means the body has ended.
    if (!target->transfer->Read(buffer, toRead, read, &error)) {
        return inet::Fail(error);
    }
    return TRUE;
}

HINTERNET InternetOpenUrlW(HINTERNET session, const wchar_t* url, const wchar_t* headers,
                           DWORD headersLength, DWORD, DWORD_PTR) {
    if (dynamic_cast<SessionObject*>(session) == nullptr) {
        return FailNull(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    }
    if (url == nullptr) {
        return FailNull(ERROR_INVALID_PARAMETER);
    }
    DWORD error = 0;
    // CanonicalUrl yields "" with the error set for anything that is not a usable http or https
    // URL.
    std::string canonical = inet::CanonicalUrl(WideToUtf8(url), &error);
    if (canonical.empty()) {
        return FailNull(error);
    }
    // Held in a unique_ptr so a failed start frees the request. StartRequest has already recorded
    // the error, so null is returned without setting another.
    auto request = std::make_unique<RequestObject>(session->settings);
    request->options.url = canonical;
    // This Accept comes first, and the caller's headers follow it.
    request->options.headers.push_back("Accept: */*");
    if (headers != nullptr) {
        std::vector<std::string> lines = HeaderLines(Narrow(headers, headersLength));
        request->options.headers.insert(request->options.headers.end(), lines.begin(), lines.end());
    }
    if (!StartRequest(request.get())) {
        return nullptr;
    }
    return request.release();
}

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, const void* buffer, DWORD length) {
    // Only the two time-outs are supported. The value is read with memcpy, so the buffer need not
    // be aligned, and any length of at least sizeof(DWORD) is accepted, with extra bytes ignored.
    if (option != INTERNET_OPTION_CONNECT_TIMEOUT && option != INTERNET_OPTION_RECEIVE_TIMEOUT) {
        return inet::Fail(ERROR_INVALID_PARAMETER);
    }
    if (buffer == nullptr || length < sizeof(DWORD)) {
        return inet::Fail(ERROR_INVALID_PARAMETER);
    }
    DWORD value = 0;
    std::memcpy(&value, buffer, sizeof value);
    // A null handle changes the defaults for sessions opened later. Any other handle writes into
    // the settings it shares with its session, so setting a time-out on a connection or request
    // changes it for every later request of that session.
    if (handle == nullptr) {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        (option == INTERNET_OPTION_CONNECT_TIMEOUT ? g_defaultConnectTimeoutMs
                                                   : g_defaultReceiveTimeoutMs) = value;
        return TRUE;
    }
    (option == INTERNET_OPTION_CONNECT_TIMEOUT ? handle->settings->connectTimeoutMs
                                               : handle->settings->receiveTimeoutMs) = value;
    return TRUE;
}

BOOL InternetSetAbortEvent(HINTERNET session, const Event& event) {
    if (dynamic_cast<SessionObject*>(session) == nullptr) {
        return inet::Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    }
    // Replaces any earlier event; only requests started from now on copy it.
    session->settings->abortEvent = event;
    return TRUE;
}

BOOL InternetCloseHandle(HINTERNET handle) {
    if (handle == nullptr) {
        return inet::Fail(ERROR_INVALID_HANDLE);
    }
    // Deleting a request destroys its Transfer and with it the libcurl handles. The shared
    // settings outlive the handle while others still use them.
    delete handle;
    return TRUE;
}

BOOL InternetGetCookieW(const wchar_t* url, const wchar_t* cookieName, wchar_t* cookieData,
                        DWORD* size) {
    // Only the jar's whole cookie string can be asked for, so any cookie name is rejected.
    if (url == nullptr || cookieName != nullptr || size == nullptr) {
        return inet::Fail(ERROR_INVALID_PARAMETER);
    }
    DWORD error = 0;
    std::string canonical = inet::CanonicalUrl(WideToUtf8(url), &error);
    if (canonical.empty()) {
        return inet::Fail(error);
    }
    std::wstring cookies = Utf8ToWide(inet::CookiesForUrl(canonical));
    if (cookies.empty()) {
        return inet::Fail(ERROR_NO_MORE_ITEMS);
    }
    // The size counts characters with the terminator: "a=1; b=2" has 8 characters and needs 9. The
    // same 9 is reported on failure and on success.
    if (cookieData == nullptr || *size < cookies.size() + 1) {
        *size = static_cast<DWORD>(cookies.size() + 1);
        return inet::Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::wmemcpy(cookieData, cookies.c_str(), cookies.size() + 1);
    *size = static_cast<DWORD>(cookies.size() + 1);
    return TRUE;
}

void InternetClearCookies() {
    // Empties the one jar that every transfer attaches to, so later requests send no earlier
    // cookies.
    inet::ClearCookies();
}

}  // namespace platform
