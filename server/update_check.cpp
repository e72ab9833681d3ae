/*
 * Decides whether a newer release is offered. CheckForUpdate opens a direct WinInet session,
 * optionally tied to an abort event, and ReadDescription fetches the body at VersionUrl under a
 * size cap. EvaluateUpdateDescription trims that body to one file name, takes its version with
 * ReleaseVersion and compares it with the program's through CompareVersions, which parses both
 * with VersionParts. Only a strictly greater version rebuilds updateUrl from the folder of
 * VersionUrl; a failure before the comparison leaves it untouched, while an equal or older version
 * empties it.
 */
#include "server/update_check.h"

#include <algorithm>
#include <vector>

#include "foundation/platform_utils_module.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/inet/inet.h"
#include "server/service_endpoints.h"

using namespace platform;

namespace {

// A description is one file name; anything longer is not one.
constexpr size_t kMaxDescriptionBytes = 4096;
// The size cap is checked after each chunk is appended, so a body of 4096 bytes passes and one of
// 4097 fails.
constexpr DWORD kReadChunk = 1000;

// Removes spaces, tabs and line ends at both ends, so "  r_2.0.exe\r\n" gives "r_2.0.exe"; a text
// made only of these gives an empty view.
std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The parts of a version; nothing when a part is empty or not all digits.
std::optional<std::vector<std::wstring>> VersionParts(std::wstring_view version) {
    std::vector<std::wstring> parts;
    // An empty version is an empty list, not a failure, so it compares as all zeros.
    if (version.empty()) {
        return parts;
    }
    size_t start = 0;
    for (;;) {
        const size_t dot = version.find(L'.', start);
        std::wstring_view part = version.substr(
            start, dot == std::wstring_view::npos ? std::wstring_view::npos : dot - start);
        // A doubled, leading or trailing dot gives an empty part, so "1..2" or "1." fails the
        // whole version.
        if (part.empty() || part.find_first_not_of(L"0123456789") != std::wstring_view::npos) {
            return std::nullopt;
        }
        // Leading zeros dropped, a number's size is its length: no limit on the digits.
        const size_t significant = part.find_first_not_of(L'0');
        // For example, "1.02.0" gives {"1", "2", ""}; an all-zero part becomes empty, which
        // CompareVersions treats like a missing part.
        parts.emplace_back(significant == std::wstring_view::npos ? std::wstring_view()
                                                                  : part.substr(significant));
        if (dot == std::wstring_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

// Reads the whole reply of a 200; nothing for another status, a broken transfer or a body
// too long to be a description.
std::optional<std::string> ReadDescription(HINTERNET session, const std::wstring& url) {
    InternetHandle reply(
        InternetOpenUrlW(session, url.c_str(), nullptr, 0,
                         INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE, 0));
    if (!reply) {
        return std::nullopt;
    }
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!HttpQueryInfoW(reply.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                        &size, nullptr) ||
        status != 200) {
        return std::nullopt;
    }
    std::string body;
    char chunk[kReadChunk];
    for (;;) {
        DWORD read = 0;
        if (!InternetReadFile(reply.get(), chunk, kReadChunk, &read)) {
            return std::nullopt;
        }
        if (read == 0) {
            return body;
        }
        body.append(chunk, read);
        if (body.size() > kMaxDescriptionBytes) {
            return std::nullopt;
        }
    }
}

}  // namespace

std::wstring ReleaseVersion(std::wstring_view fileName) {
    const size_t underscore = fileName.rfind(L'_');
    // A name with no '_', or one that starts with it, has no version; "reader_1.2.3.exe" gives
    // "1.2.3".
    if (underscore == std::wstring_view::npos || underscore == 0) {
        return {};
    }
    const std::wstring_view rest = fileName.substr(underscore + 1);
    const size_t dot = rest.rfind(L'.');
    // At least one character must come between the '_' and the last dot, so "x_.exe" gives "".
    if (dot == std::wstring_view::npos || dot == 0) {
        return {};
    }
    return std::wstring(rest.substr(0, dot));
}

std::optional<int> CompareVersions(std::wstring_view a, std::wstring_view b) {
    const auto left = VersionParts(a);
    const auto right = VersionParts(b);
    if (!left || !right) {
        return std::nullopt;
    }
    // Parts missing on the shorter side compare as empty, that is as zero, so "1.0" equals "1".
    const size_t count = std::max(left->size(), right->size());
    for (size_t i = 0; i < count; ++i) {
        const std::wstring x = i < left->size() ? (*left)[i] : std::wstring();
        const std::wstring y = i < right->size() ? (*right)[i] : std::wstring();
        // Without leading zeros, a longer digit string is the larger number, so length decides
        // first: "1.10" against "1.9" gives 1 at the second part. For equal lengths, the character
        // order is the numeric order.
        if (x.size() != y.size()) {
            return x.size() < y.size() ? -1 : 1;
        }
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

int EvaluateUpdateDescription(std::string_view body, const std::wstring& versionUrl,
                              const std::wstring& programVersion, std::wstring& updateUrl) {
    const std::string_view name = Trim(body);
    const size_t slash = versionUrl.rfind(L'/');
    if (!IsSafeFileName(name) || slash == std::wstring::npos) {
        return 0;
    }
    const std::wstring fileName = Utf8ToWide(name);
    const std::wstring version = ReleaseVersion(fileName);
    const std::optional<int> order = CompareVersions(version, programVersion);
    // An empty version is refused here because CompareVersions would read it as zero rather than
    // as no version.
    if (version.empty() || !order) {
        return 0;
    }
    if (*order <= 0) {
        updateUrl.clear();
        return 0;
    }
    // The file name replaces everything after the last '/' of versionUrl.
    updateUrl = versionUrl.substr(0, slash) + L"/" + fileName;
    return 1;
}

int CheckForUpdate(std::wstring& updateUrl) {
    return CheckForUpdate(updateUrl, Event());
}

int CheckForUpdate(std::wstring& updateUrl, const Event& abort) {
    InternetHandle session(
        InternetOpenW(L"Vellinghast", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    if (!session) {
        return 0;
    }
    // The event is attached to the session only when it is valid, so ReadDescription's transfer on
    // this session answers to it.
    if (abort.valid()) {
        InternetSetAbortEvent(session.get(), abort);
    }
    const std::wstring versionUrl = Utf8ToWide(VersionUrl());
    if (versionUrl.empty()) {
        return 0;
    }
    const std::optional<std::string> body = ReadDescription(session.get(), versionUrl);
    if (!body) {
        return 0;
    }
    return EvaluateUpdateDescription(*body, versionUrl, GetProductVersionString(), updateUrl);
}
