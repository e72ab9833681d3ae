/*
 * Implements HttpClient with WinInet. Each call opens a fresh session, connection and request
 * through openRequest, and the returned OpenRequest closes them. get, postParams and post all go
 * through exchange, which refuses any address that is not HTTPS, sends the request, maps the
 * status and streams the body to the caller. download instead writes the body to a '.part' file
 * and renames it into place only when it is complete. Shared state is the mutex-guarded session
 * URL, abort event and time-outs, which openRequest copies once per request, plus a thread_local
 * abort event set by ThreadAbortScope that wins on its own thread.
 */
#include "server/wininet_http_client.h"

#include <vector>

#include "foundation/file_writer.h"
#include "foundation/trace_log.h"
#include "platform/base/files.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "server/content_disposition.h"
#include "server/service_endpoints.h"

using namespace platform;

namespace {

// Bodies are read through one small buffer, so a download streams to its file.
constexpr DWORD kChunkBytes = 512;

// The abort event of the innermost ThreadAbortScope of this thread; invalid for none.
thread_local Event t_threadAbortEvent;

// Never the URL: its query may hold a password.
void TraceFailure(const char* what) {
    // Only the last internet error code is written. Each caller calls this right after the call
    // that failed.
    traceLog << "WinInetHttpClient: " << what << " failed, error "
             << static_cast<int>(GetLastInternetError());
    traceLog.endLine();
}

bool QueryStatus(HINTERNET request, DWORD& status) {
    DWORD size = sizeof status;
    return HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                          nullptr) != FALSE;
}

std::wstring QueryText(HINTERNET request, DWORD level, bool& present) {
    DWORD size = 0;
    present = false;
    // The first call passes no buffer. For a present header it must fail with
    // ERROR_INSUFFICIENT_BUFFER and set size to the bytes needed. Success or any other error
    // leaves present false.
    if (HttpQueryInfoW(request, level, nullptr, &size, nullptr) ||
        GetLastInternetError() != static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) {
        return {};
    }
    // size counts bytes, and one extra wchar_t leaves room for the terminator. After the second
    // call, size holds the bytes of the text without the terminator.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
    if (!HttpQueryInfoW(request, level, buffer.data(), &size, nullptr)) {
        return {};
    }
    present = true;
    return std::wstring(buffer.data(), size / sizeof(wchar_t));
}

// Reads the rest of the body into `out`; false when the read failed.
bool ReadBody(HINTERNET request, std::ostream& out, std::uint64_t& bytes) {
    char chunk[kChunkBytes];
    DWORD read = 0;
    for (;;) {
        // bytes is added to, never reset, so the caller must start it at zero.
        if (!InternetReadFile(request, chunk, sizeof chunk, &read)) {
            return false;
        }
        if (read == 0) {
            return true;
        }
        out.write(chunk, read);
        bytes += read;
    }
}

}  // namespace

WinInetHttpClient::WinInetHttpClient() {
    RegisterServiceEndpointRules();
}

WinInetHttpClient::~WinInetHttpClient() = default;

std::string WinInetHttpClient::sessionUrl() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sessionUrl_;
}

void WinInetHttpClient::setSessionUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessionUrl_ = url;
}

void WinInetHttpClient::setAbortEvent(const Event& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    abortEvent_ = event;
}

// The previous event of this thread is saved and restored on destruction, so nested scopes unwind
// like a stack. Because the variable is per thread, a scope must end on the thread that created
// it.
WinInetHttpClient::ThreadAbortScope::ThreadAbortScope(const Event& event)
    : previous_(t_threadAbortEvent) {
    t_threadAbortEvent = event;
}

WinInetHttpClient::ThreadAbortScope::~ThreadAbortScope() {
    t_threadAbortEvent = previous_;
}

void WinInetHttpClient::setTimeouts(DWORD connectMs, DWORD receiveMs) {
    // openRequest reads these values when it opens a request, so new values affect only requests
    // opened afterwards.
    std::lock_guard<std::mutex> lock(mutex_);
    connectTimeoutMs_ = connectMs;
    receiveTimeoutMs_ = receiveMs;
}

WinInetHttpClient::OpenRequest WinInetHttpClient::openRequest(const std::string& url, bool post) {
    // The members are destroyed in reverse order of declaration, so the request handle closes
    // before its connection and session.
    OpenRequest opened;
    std::wstring wide = Utf8ToWide(url);
    DWORD length = 0;
    // The first call, with no buffer, only reports the length needed; a length of zero means
    // canonicalising failed.
    InternetCanonicalizeUrlW(wide.c_str(), nullptr, &length, 0);
    std::vector<wchar_t> canonical(length + 1);
    if (length == 0 || !InternetCanonicalizeUrlW(wide.c_str(), canonical.data(), &length, 0)) {
        TraceFailure("canonicalising a URL");
        return opened;
    }
    URL_COMPONENTSW parts;
    // Nonzero lengths ask InternetCrackUrlW to point into canonical instead of copying. host is
    // therefore built from the pointer and the length, and both pointers are valid only while
    // canonical lives.
    parts.dwHostNameLength = 1;
    parts.dwUrlPathLength = 1;
    if (!InternetCrackUrlW(canonical.data(), 0, 0, &parts)) {
        TraceFailure("cracking a URL");
        return opened;
    }
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    // The object name runs from the path to the end of the URL: the query is part of it.
    std::wstring objectName = parts.lpszUrlPath;
    Event abortEvent;
    DWORD connectMs = 0;
    DWORD receiveMs = 0;
    {
        // The settings are copied under the lock, so one request uses a consistent set even if a
        // setter runs meanwhile. A valid event from a thread scope wins over the client-wide
        // event.
        std::lock_guard<std::mutex> lock(mutex_);
        abortEvent = t_threadAbortEvent.valid() ? t_threadAbortEvent : abortEvent_;
        connectMs = connectTimeoutMs_;
        receiveMs = receiveTimeoutMs_;
    }
    opened.session.reset(InternetOpenW(Utf8ToWide(userAgent()).c_str(),
                                       INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!opened.session) {
        TraceFailure("opening a session");
        return opened;
    }
    if (abortEvent.valid()) {
        InternetSetAbortEvent(opened.session.get(), abortEvent);
    }
    if (connectMs != 0) {
        InternetSetOptionW(opened.session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs,
                           sizeof connectMs);
    }
    if (receiveMs != 0) {
        InternetSetOptionW(opened.session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveMs,
                           sizeof receiveMs);
    }
    opened.connection.reset(InternetConnectW(opened.session.get(), host.c_str(), parts.nPort,
                                             nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!opened.connection) {
        TraceFailure("connecting");
        return opened;
    }
    const wchar_t* acceptTypes[] = {L"*/*", nullptr};
    // Redirects are not followed, so a 3xx status reaches mapStatus as the reply. The secure flag
    // is added only when the cracked scheme is https.
    DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT;
    if (parts.nScheme == INTERNET_SCHEME_HTTPS) {
        flags |= INTERNET_FLAG_SECURE;
    }
    opened.request.reset(HttpOpenRequestW(opened.connection.get(), post ? L"POST" : L"GET",
                                          objectName.c_str(), nullptr, nullptr, acceptTypes, flags,
                                          0));
    // On failure the session and connection are still returned. operator bool is false, and the
    // handles close when the caller drops opened.
    if (!opened.request) {
        TraceFailure("opening a request");
    }
    return opened;
}

bool WinInetHttpClient::refusedAsInsecure(const std::string& url) {
    if (IsSecureServiceUrl(url)) {
        return false;
    }
    // The address itself stays out of the trace: it may carry a query.
    traceLog << "WinInetHttpClient: a service address that is not https was refused";
    traceLog.endLine();
    return true;
}

ResultCode WinInetHttpClient::exchange(const std::string& url, bool post, const std::string& body,
                                       std::ostream& out) {
    if (refusedAsInsecure(url)) {
        return RC_INSECURE_SERVICE;
    }
    OpenRequest opened = openRequest(url, post);
    if (!opened) {
        return RC_NETWORK_ERROR;
    }
    HINTERNET request = opened.request.get();
    // An empty body is sent as a null data pointer with a length of zero.
    if (!HttpSendRequestW(request, nullptr, 0, body.empty() ? nullptr : body.data(),
                          static_cast<DWORD>(body.size()))) {
        TraceFailure("sending a request");
        return RC_NETWORK_ERROR;
    }
    DWORD status = 0;
    if (!QueryStatus(request, status)) {
        TraceFailure("reading the status");
        return RC_NETWORK_ERROR;
    }
    // The mapped status stands unless reading the body fails, so the body of a 4xx or 5xx reply is
    // still written to out.
    ResultCode result = mapStatus(status);
    // 204 and 304 replies never have a body, whatever their Content-Length says.
    std::uint32_t expected = status == 204 || status == 304 ? 0 : contentLength(request);
    // For example, a Content-Length of 1000 with 600 bytes read gives RC_NETWORK_ERROR even for a
    // 200. An absent Content-Length gives 0, so any length passes.
    std::uint64_t received = 0;
    // A body cut short is no reply: the caller must not act on half a document.
    if (!ReadBody(request, out, received) || received < expected) {
        TraceFailure("reading a reply");
        result = RC_NETWORK_ERROR;
    }
    return result;
}

ResultCode WinInetHttpClient::get(const std::string& url, const std::string&,
                                  const HttpFields& fields, std::ostream& out) {
    // The fields always go into the query, after a '?' even when buildQuery yields nothing. The
    // unnamed text argument is ignored.
    return exchange(url + "?" + buildQuery(fields), false, "", out);
}

ResultCode WinInetHttpClient::postParams(const std::string& url, const std::string&,
                                         const HttpFields& fields, std::ostream& out) {
    // Unlike post, the fields travel in the query string, and the POST carries no body.
    return exchange(url + "?" + buildQuery(fields), true, "", out);
}

ResultCode WinInetHttpClient::post(const std::string& url, const std::string&,
                                   const std::string& body, std::ostream& out) {
    return exchange(url, true, body, out);
}

ResultCode WinInetHttpClient::download(const std::string& url, const HttpFields& fields,
                                       HttpProgressCallback, void*, DownloadResult& result,
                                       std::ostream& errors, std::uint32_t rangeStart,
                                       std::uint32_t rangeLength) {
    // The file's path comes from the caller, never from the reply.
    if (result.destination.empty()) {
        return RC_INVALID_ARGUMENT;
    }
    if (refusedAsInsecure(url)) {
        return RC_INSECURE_SERVICE;
    }
    // The progress callback and its context are never used, and the fields always form the query.
    OpenRequest opened = openRequest(url + "?" + buildQuery(fields), false);
    if (!opened) {
        return RC_NETWORK_ERROR;
    }
    HINTERNET request = opened.request.get();
    if (rangeLength != 0) {
        // Both ends of an HTTP range are included.
        std::uint64_t last = std::uint64_t{rangeStart} + rangeLength - 1;
        // last is computed in 64 bits so that start plus length cannot wrap. A start of 100 with a
        // length of 50 gives "bytes=100-149".
        std::wstring header = FormatWide(L"Range: bytes=%u-%llu\r\n", rangeStart,
                                         static_cast<unsigned long long>(last));
        if (!HttpAddRequestHeadersW(request, header.c_str(), static_cast<DWORD>(-1),
                                    HTTP_ADDREQ_FLAG_ADD)) {
            return RC_NETWORK_ERROR;
        }
    }
    DWORD status = 0;
    if (!HttpSendRequestW(request, nullptr, 0, nullptr, 0)) {
        TraceFailure("sending a download request");
        return RC_NETWORK_ERROR;
    }
    if (!QueryStatus(request, status)) {
        return RC_NETWORK_ERROR;
    }
    // Any status outside 2xx drains its body into errors and returns the mapped status without
    // touching any file. A 206 reply to a range request therefore passes.
    if (status < 200 || status > 299) {
        std::uint64_t ignored = 0;
        ReadBody(request, errors, ignored);
        return mapStatus(status);
    }
    result.contentLength = contentLength(request);
    result.dispositionName = contentDispositionName(request);
    std::string extension = SafeFileExtension(result.dispositionName);
    // The extension comes only through SafeFileExtension of the Content-Disposition name. When
    // there is none, the file is the destination itself.
    result.filePath = extension.empty() ? result.destination : result.destination + "." + extension;

    // The body goes to a file beside the target and replaces it only when it is complete, so
    // an interrupted transfer never leaves half a book under the book's name.
    std::string partial = result.filePath + ".part";
    FileWriter writer;
    // A body this device cannot store is no fault of the connection: a full disk says so.
    auto localFailure = [&writer] {
        return IsNoSpaceError(writer.lastError()) ? RC_NO_SPACE : RC_NETWORK_ERROR;
    };
    if (!writer.open(partial)) {
        traceLog << "WinInetHttpClient: cannot create the download file";
        traceLog.endLine();
        return localFailure();
    }
    char chunk[kChunkBytes];
    DWORD read = 0;
    // complete tracks the transfer and stored tracks the local writes, so the two kinds of failure
    // can be reported apart.
    bool complete = true;
    bool stored = true;
    for (;;) {
        if (!InternetReadFile(request, chunk, sizeof chunk, &read)) {
            TraceFailure("reading a download");
            complete = false;
            break;
        }
        if (read == 0) {
            break;
        }
        if (!writer.write(chunk, read)) {
            stored = false;
            break;
        }
        result.bytesWritten += read;
    }
    // close runs even after a failed write, and a failed close also marks the data as not stored.
    stored = writer.close() && stored;
    // A Content-Length of 0, which includes an absent header, never marks a body as short.
    complete = complete && result.bytesWritten >= result.contentLength;
    // Any failure, including a failed rename, deletes the part file. A local write failure returns
    // localFailure's code; anything else, a failed rename included, returns RC_NETWORK_ERROR.
    // bytesWritten keeps its count in every case.
    if (!stored || !complete || !RenameReplacing(partial, result.filePath)) {
        DeleteFile(partial);
        return stored ? RC_NETWORK_ERROR : localFailure();
    }
    if (rangeLength != 0) {
        std::uint32_t total = 0;
        // The result of contentRange is ignored, so rangeStart and rangeEnd keep their earlier
        // values when the header is missing, and total is discarded.
        contentRange(request, result.rangeStart, result.rangeEnd, total);
    }
    return RC_OK;
}

std::uint32_t WinInetHttpClient::contentLength(HINTERNET request) {
    DWORD length = 0;
    DWORD size = sizeof length;
    // The numeric flag makes HttpQueryInfoW parse the header into length. Any failure returns 0,
    // the same as a missing header, so callers cannot tell the two apart.
    if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size,
                        nullptr)) {
        return 0;
    }
    return length;
}

std::string WinInetHttpClient::contentDispositionName(HINTERNET request) {
    bool present = false;
    std::wstring header = QueryText(request, HTTP_QUERY_CONTENT_DISPOSITION, present);
    // The Content-Disposition parser runs only when the header is present; an absent header gives
    // "".
    return present ? ContentDispositionFileName(WideToUtf8(header)) : std::string();
}

bool WinInetHttpClient::contentRange(HINTERNET request, std::uint32_t& first, std::uint32_t& last,
                                     std::uint32_t& total) {
    bool present = false;
    std::string header = WideToUtf8(QueryText(request, HTTP_QUERY_CONTENT_RANGE, present));
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    if (!present || std::sscanf(header.c_str(), "bytes %u-%u/%u", &a, &b, &c) < 2) {
        return false;
    }
    first = a;
    last = b;
    total = c;
    return true;
}
