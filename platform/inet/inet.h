#pragma once

// WinInet, as far as the program uses it, on libcurl: sessions, connections and HTTP requests
// read in chunks, URLs opened directly, URL canonicalisation and cracking, and the cookies of
// one process-wide jar that every request shares.
//
// Differences from the phone that callers rely on:
// - TLS certificates and host names are always verified; there is no option to ignore an
//   unknown authority. SetInternetCaFile (or $TQ_CA_FILE) names extra trusted authorities.
// - Connect and receive time-outs are finite (60 s and 30 s unless set otherwise). They are
//   measured in real time by the transport, not by the injectable clock.
// - A request started under a session with an abort event fails with
//   ERROR_INTERNET_OPERATION_CANCELLED soon after the event is signalled.
// - Errors are reported through GetLastInternetError (per thread), not GetLastError.

#include <memory>
#include <string>

#include "platform/base/event.h"
#include "platform/base/win_types.h"

namespace platform {

struct InternetObject;
using HINTERNET = InternetObject*;
using INTERNET_PORT = WORD;
using DWORD_PTR = std::uintptr_t;

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;

inline constexpr INTERNET_PORT INTERNET_DEFAULT_PORT = 0;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

// Request flags.
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr DWORD INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000;

inline constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000;

// HttpQueryInfoW levels; combine with HTTP_QUERY_FLAG_NUMBER for a DWORD result.
inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_CONTENT_DISPOSITION = 47;
inline constexpr DWORD HTTP_QUERY_CONTENT_RANGE = 53;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// InternetSetOptionW options (milliseconds, a DWORD). On a null handle they set the default
// of every session opened afterwards; on a session they apply to its requests.
inline constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
inline constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;

enum INTERNET_SCHEME : int {
    INTERNET_SCHEME_UNKNOWN = -1,
    INTERNET_SCHEME_HTTP = 3,
    INTERNET_SCHEME_HTTPS = 4,
};

// Errors.
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;

// The error of the last failed call on this thread.
DWORD GetLastInternetError();

// Parts of a URL. For each text part: a null pointer with a non-zero length asks for a pointer
// into the given URL and its length; a buffer with its size in characters asks for a
// terminated copy (ERROR_INSUFFICIENT_BUFFER when it does not fit); a zero length skips it.
struct URL_COMPONENTSW {
    DWORD dwStructSize = sizeof(URL_COMPONENTSW);
    wchar_t* lpszScheme = nullptr;
    DWORD dwSchemeLength = 0;
    INTERNET_SCHEME nScheme = INTERNET_SCHEME_UNKNOWN;
    wchar_t* lpszHostName = nullptr;
    DWORD dwHostNameLength = 0;
    INTERNET_PORT nPort = 0;
    wchar_t* lpszUserName = nullptr;
    DWORD dwUserNameLength = 0;
    wchar_t* lpszPassword = nullptr;
    DWORD dwPasswordLength = 0;
    wchar_t* lpszUrlPath = nullptr;
    DWORD dwUrlPathLength = 0;
    wchar_t* lpszExtraInfo = nullptr;  // the query and fragment
    DWORD dwExtraInfoLength = 0;
};

// Escapes blanks, control and non-ASCII characters (as UTF-8) and unsafe characters, removes
// "." and ".." path segments. *length: the buffer's size in characters; on success the
// length written without the terminator, else the size needed.
BOOL InternetCanonicalizeUrlW(const wchar_t* url, wchar_t* buffer, DWORD* length, DWORD flags);
// Splits an http or https URL; `urlLength` 0 means a terminated text.
BOOL InternetCrackUrlW(const wchar_t* url, DWORD urlLength, DWORD flags,
                       URL_COMPONENTSW* components);

HINTERNET InternetOpenW(const wchar_t* agent, DWORD accessType, const wchar_t* proxy,
                        const wchar_t* proxyBypass, DWORD flags);
HINTERNET InternetConnectW(HINTERNET session, const wchar_t* serverName, INTERNET_PORT port,
                           const wchar_t* userName, const wchar_t* password, DWORD service,
                           DWORD flags, DWORD_PTR context);
// `acceptTypes` is a null-terminated list, or null. Redirects are followed unless the flags
// hold INTERNET_FLAG_NO_AUTO_REDIRECT.
HINTERNET HttpOpenRequestW(HINTERNET connection, const wchar_t* verb, const wchar_t* objectName,
                           const wchar_t* version, const wchar_t* referrer,
                           const wchar_t* const* acceptTypes, DWORD flags, DWORD_PTR context);
// Lines "Name: value" separated by CRLF; `length` (DWORD)-1 for a terminated text.
BOOL HttpAddRequestHeadersW(HINTERNET request, const wchar_t* headers, DWORD length,
                            DWORD modifiers);
// Sends the request and returns once the reply's headers have arrived.
BOOL HttpSendRequestW(HINTERNET request, const wchar_t* headers, DWORD headersLength,
                      const void* body, DWORD bodyLength);
// Text results are wide and *bufferLength counts bytes (as on the phone); numeric results
// need a DWORD buffer. A missing header gives ERROR_HTTP_HEADER_NOT_FOUND.
BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* bufferLength,
                    DWORD* index);
// Reads the next body bytes; *read 0 with TRUE is the end. A transfer cut short (fewer bytes
// than the Content-Length, a dropped connection, a time-out) gives FALSE.
BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD toRead, DWORD* read);
// GET of a whole http or https URL (redirects followed); the handle is read with
// InternetReadFile and queried with HttpQueryInfoW, whatever the reply's status.
HINTERNET InternetOpenUrlW(HINTERNET session, const wchar_t* url, const wchar_t* headers,
                           DWORD headersLength, DWORD flags, DWORD_PTR context);
BOOL InternetSetOptionW(HINTERNET handle, DWORD option, const void* buffer, DWORD length);
BOOL InternetCloseHandle(HINTERNET handle);

// The cookies the jar would send to `url`, as "name=value; name2=value2". `cookieName` must be
// null. *size counts characters with the terminator; a null or short buffer gives
// ERROR_INSUFFICIENT_BUFFER with the size needed; no cookie gives ERROR_NO_MORE_ITEMS.
BOOL InternetGetCookieW(const wchar_t* url, const wchar_t* cookieName, wchar_t* cookieData,
                        DWORD* size);

// --- Additions of this platform ---

// Extra trusted certificate authorities (a PEM file) for every request from now on; "" goes
// back to the system's store only. The default comes from $TQ_CA_FILE.
void SetInternetCaFile(const std::string& path);
// Requests of this session (and of its connections) are cancelled once `event` is signalled.
// The event should be manual-reset: looking at an auto-reset event would consume its signal.
BOOL InternetSetAbortEvent(HINTERNET session, const Event& event);
// Empties the cookie jar.
void InternetClearCookies();

struct InternetHandleCloser {
    void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
// Closes its handle when it goes away.
using InternetHandle = std::unique_ptr<InternetObject, InternetHandleCloser>;

}  // namespace platform
