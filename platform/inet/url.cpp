// URL canonicalisation and cracking.

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/base/text.h"
#include "platform/inet/inet.h"
#include "platform/inet/inet_internal.h"

namespace platform {
namespace {

// True for control bytes, the space, DEL, every byte at or above 0x7F (so each byte of a
// multi-byte UTF-8 character) and the listed punctuation. CanonicalUrl percent-escapes each such
// byte before libcurl parses the text.
bool IsUnsafe(unsigned char c) {
    return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr;
}

// Owns one libcurl URL handle for a scope, so every early return in CanonicalUrl releases it.
// `handle` is null when curl_url could not make one, and the caller checks for that.
struct CurlUrl {
    CURLU* handle = curl_url();
    ~CurlUrl() { curl_url_cleanup(handle); }
};

// Hands out a wide result the Win32 way: *length is the buffer's size in characters on entry.
BOOL CopyOut(const std::wstring& text, wchar_t* buffer, DWORD* length) {
    if (buffer == nullptr || *length < text.size() + 1) {
        *length = static_cast<DWORD>(text.size() + 1);
        return inet::Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    *length = static_cast<DWORD>(text.size());
    return TRUE;
}

// One part of URL_COMPONENTSW: a pointer into the URL, or a copy into the caller's buffer.
bool SetPart(const wchar_t* url, size_t begin, size_t end, wchar_t*& pointer, DWORD& length) {
    // A zero length means the caller does not want this part, so it is left untouched and counts
    // as fitting.
    if (length == 0) {
        return true;
    }
    // With a null pointer and a nonzero length, the part is handed out in place. The pointer
    // points into the caller's URL, the length is set, and no terminator is added.
    if (pointer == nullptr) {
        pointer = const_cast<wchar_t*>(url) + begin;
        length = static_cast<DWORD>(end - begin);
        return true;
    }
    // A caller's buffer must hold the part plus a null. When it is too small, the needed size is
    // stored and false returned, while InternetCrackUrlW still fills the other parts.
    if (length < end - begin + 1) {
        length = static_cast<DWORD>(end - begin + 1);
        return false;
    }
    std::wmemcpy(pointer, url + begin, end - begin);
    pointer[end - begin] = L'\0';
    length = static_cast<DWORD>(end - begin);
    return true;
}

}  // namespace

namespace inet {

// Returns the empty string with *error set on any failure, so callers treat an empty result as
// failure. It escapes unsafe bytes, lets libcurl parse and rebuild the URL, and accepts only the
// http and https schemes.
std::string CanonicalUrl(const std::string& url, DWORD* error) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : url) {
        if (IsUnsafe(c)) {
            escaped += '%';
            // Each unsafe byte becomes '%' and two upper-case hex digits, high nibble first. A
            // space (0x20) becomes "%20".
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    EnsureCurl();
    CurlUrl parsed;
    if (parsed.handle == nullptr) {
        *error = ERROR_INTERNET_INTERNAL_ERROR;
        return {};
    }
    CURLUcode rc = curl_url_set(parsed.handle, CURLUPART_URL, escaped.c_str(), 0);
    if (rc != CURLUE_OK) {
        *error = ERROR_INTERNET_INVALID_URL;
        return {};
    }
    char* scheme = nullptr;
    // A failed lookup leaves `scheme` null, which counts as not a web scheme.
    curl_url_get(parsed.handle, CURLUPART_SCHEME, &scheme, 0);
    bool web = scheme != nullptr &&
               (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
    curl_free(scheme);
    if (!web) {
        *error = ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        return {};
    }
    char* text = nullptr;
    if (curl_url_get(parsed.handle, CURLUPART_URL, &text, 0) != CURLUE_OK) {
        *error = ERROR_INTERNET_INVALID_URL;
        return {};
    }
    std::string result = text;
    curl_free(text);
    // libcurl drops an empty query; WinInet keeps the '?' and so do the services' requests.
    size_t query = escaped.find('?');
    size_t fragment = escaped.find('#');
    bool emptyQuery =
        query != std::string::npos && (query + 1 == escaped.size() || query + 1 == fragment);
    if (emptyQuery && result.find('?') == std::string::npos) {
        size_t at = std::min(result.find('#'), result.size());
        result = result.substr(0, at) + '?' + result.substr(at);
    }
    return result;
}

}  // namespace inet

// Converts the wide URL to UTF-8, canonicalises it and copies the wide result out; the flags
// argument is ignored. An empty canonical result fails with the error CanonicalUrl set.
BOOL InternetCanonicalizeUrlW(const wchar_t* url, wchar_t* buffer, DWORD* length, DWORD) {
    if (url == nullptr || length == nullptr) {
        return inet::Fail(ERROR_INVALID_PARAMETER);
    }
    DWORD error = 0;
    std::string canonical = inet::CanonicalUrl(WideToUtf8(url), &error);
    if (canonical.empty()) {
        return inet::Fail(error);
    }
    return CopyOut(Utf8ToWide(canonical), buffer, length);
}

// Splits the URL by hand into scheme, user, password, host, port, path and extra info (query plus
// fragment), and hands each part to SetPart. A urlLength of 0 means the URL is null-terminated,
// and only http and https are accepted.
BOOL InternetCrackUrlW(const wchar_t* url, DWORD urlLength, DWORD, URL_COMPONENTSW* components) {
    if (url == nullptr || components == nullptr) {
        return inet::Fail(ERROR_INVALID_PARAMETER);
    }
    size_t size = urlLength != 0 ? urlLength : std::wcslen(url);
    std::wstring_view text(url, size);
    // The scheme is everything before the first "://" and must not be empty. It is compared
    // lower-cased but handed out as written.
    size_t schemeEnd = text.find(L"://");
    if (schemeEnd == std::wstring_view::npos || schemeEnd == 0) {
        return inet::Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    }
    std::wstring scheme(text.substr(0, schemeEnd));
    for (auto& c : scheme) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    INTERNET_SCHEME number = scheme == L"http"    ? INTERNET_SCHEME_HTTP
                             : scheme == L"https" ? INTERNET_SCHEME_HTTPS
                                                  : INTERNET_SCHEME_UNKNOWN;
    if (number == INTERNET_SCHEME_UNKNOWN) {
        return inet::Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    }
    size_t authority = schemeEnd + 3;
    // The authority runs up to the first '/', '?' or '#'. When there is none, the rest of the URL
    // is authority and the path is empty.
    size_t pathBegin = text.find_first_of(L"/?#", authority);
    if (pathBegin == std::wstring_view::npos) {
        pathBegin = size;
    }
    size_t hostBegin = authority;
    size_t at = text.substr(0, pathBegin).rfind(L'@');
    size_t userEnd = authority, passwordBegin = authority, passwordEnd = authority;
    if (at != std::wstring_view::npos && at >= authority) {
        hostBegin = at + 1;
        size_t colon = text.substr(0, at).find(L':', authority);
        userEnd = colon == std::wstring_view::npos ? at : colon;
        passwordBegin = colon == std::wstring_view::npos ? at : colon + 1;
        passwordEnd = at;
    }
    size_t hostEnd = pathBegin;
    size_t portBegin = pathBegin;
    // A bracketed IPv6 host keeps its brackets, and its inner colons are not read as a port. A
    // port starts only after "]:".
    if (hostBegin < size && text[hostBegin] == L'[') {
        size_t close = text.find(L']', hostBegin);
        if (close == std::wstring_view::npos || close > pathBegin) {
            return inet::Fail(ERROR_INTERNET_INVALID_URL);
        }
        hostEnd = close + 1;
        portBegin = close + 1 < pathBegin && text[close + 1] == L':' ? close + 2 : pathBegin;
    } else {
        size_t colon = text.substr(0, pathBegin).find(L':', hostBegin);
        if (colon != std::wstring_view::npos) {
            hostEnd = colon;
            portBegin = colon + 1;
        }
    }
    if (hostEnd == hostBegin) {
        return inet::Fail(ERROR_INTERNET_INVALID_URL);
    }
    // The port defaults by scheme, and explicit digits replace it. Each digit is checked and the
    // running value capped at 65535, so "h:65536" and "h:8x" both fail. An empty port, as in "h:",
    // keeps the default.
    INTERNET_PORT port =
        number == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    if (portBegin < pathBegin) {
        unsigned long value = 0;
        for (size_t i = portBegin; i < pathBegin; ++i) {
            if (text[i] < L'0' || text[i] > L'9' ||
                (value = value * 10 + (text[i] - L'0')) > 65535) {
                return inet::Fail(ERROR_INTERNET_INVALID_URL);
            }
        }
        port = static_cast<INTERNET_PORT>(value);
    }
    size_t extraBegin = text.find_first_of(L"?#", pathBegin);
    if (extraBegin == std::wstring_view::npos) {
        extraBegin = size;
    }
    // Every part is tried even after one does not fit, so each too-small buffer learns its needed
    // size in one call. nScheme and nPort are set either way.
    bool fits = SetPart(url, 0, schemeEnd, components->lpszScheme, components->dwSchemeLength);
    fits &=
        SetPart(url, hostBegin, hostEnd, components->lpszHostName, components->dwHostNameLength);
    fits &=
        SetPart(url, authority, userEnd, components->lpszUserName, components->dwUserNameLength);
    fits &= SetPart(url, passwordBegin, passwordEnd, components->lpszPassword,
                    components->dwPasswordLength);
    fits &=
        SetPart(url, pathBegin, extraBegin, components->lpszUrlPath, components->dwUrlPathLength);
    fits &=
        SetPart(url, extraBegin, size, components->lpszExtraInfo, components->dwExtraInfoLength);
    components->nScheme = number;
    components->nPort = port;
    return fits ? TRUE : inet::Fail(ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace platform
