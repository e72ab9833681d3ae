/*
 * Reads and writes the image cache's settings under the current user's registry key: the cache
 * root, the tidy cycle and the next tidy time. The next tidy time is kept as two DWORD halves.
 * IsTidyDue goes through GetNextTidyTime, which seeds a missing time with now plus the cycle. On a
 * due run IsTidyDue stores the following time itself, so a caller asks only once per start. Times
 * are local-time FILETIME values built from the process clock.
 */
#include "server/image_cache_settings.h"

#include <time.h>

#include <algorithm>

#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"

namespace {

constexpr DWORD kDefaultTidyCycleDays = 7;
constexpr DWORD kMaxTidyCycleDays = 3650;
constexpr UINT kMaxRootChars = 260;
// FILETIME of 1970-01-01 00:00:00.
constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000ull;

DWORD ReadDword(const wchar_t* name) {
    // Starts at 0, so a read that does not fill it yields 0, which the callers treat as not set.
    DWORD value = 0;
    RegistryGetDWORD(HKEY_CURRENT_USER, kImageCacheSettingsKey, name, &value);
    return value;
}

std::uint64_t CycleFileTime() {
    return GetImageCacheTidyCycleDays() * kFileTimeUnitsPerDay;
}

void StoreNextTidyTime(std::uint64_t time) {
    RegistrySetDWORD(HKEY_CURRENT_USER, kImageCacheSettingsKey, L"T1",
                     static_cast<DWORD>(time >> 32));
    RegistrySetDWORD(HKEY_CURRENT_USER, kImageCacheSettingsKey, L"T2",
                     static_cast<DWORD>(time & 0xFFFFFFFFu));
}

}  // namespace

std::wstring GetImageCacheRoot() {
    wchar_t path[kMaxRootChars] = L"";
    RegistryGetString(HKEY_CURRENT_USER, kImageCacheSettingsKey, L"Path", path, kMaxRootChars);
    if (path[0] != L'\0') {
        return path;
    }
    return platform::Utf8ToWide(platform::JoinPath(platform::DataHome(), "TQImages"));
}

DWORD GetImageCacheTidyCycleDays() {
    const DWORD days = ReadDword(L"CacheTidyCycleDays");
    // Example: a stored 0 gives 7, 30 gives 30, and 5000 gives 3650.
    return days == 0 ? kDefaultTidyCycleDays : std::min(days, kMaxTidyCycleDays);
}

std::uint64_t LocalFileTimeNow() {
    const std::int64_t utcMs = platform::GetClock().UtcUnixMs();
    const time_t seconds = static_cast<time_t>(utcMs / 1000);
    struct tm local {};
    localtime_r(&seconds, &local);
    // tm_gmtoff is the local offset east of UTC in seconds, so adding it turns UTC milliseconds
    // into local wall time; an offset of 3600 adds 3,600,000 ms.
    const std::int64_t localMs = utcMs + static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
    // A FILETIME counts 100-ns units, 10,000 per millisecond; a result before 1970 is clamped to
    // the epoch.
    return kUnixEpochFileTime +
           static_cast<std::uint64_t>(std::max<std::int64_t>(localMs, 0)) * 10000u;
}

bool GetNextTidyTime(std::uint64_t* next) {
    const std::uint64_t stored =
        (static_cast<std::uint64_t>(ReadDword(L"T1")) << 32) | ReadDword(L"T2");
    // Both halves 0 means nothing is stored, so the first tidy is scheduled a full cycle from now
    // instead of running at once.
    if (stored == 0) {
        StoreNextTidyTime(LocalFileTimeNow() + CycleFileTime());
        return false;
    }
    *next = stored;
    return true;
}

bool IsTidyDue() {
    std::uint64_t next = 0;
    if (!GetNextTidyTime(&next)) {
        return false;
    }
    const std::uint64_t now = LocalFileTimeNow();
    if (next > now) {
        return false;
    }
    // Stored before the tidy runs, so a tidy that is cut short is not repeated at the next start
    // but waits a whole cycle.
    StoreNextTidyTime(now + CycleFileTime());
    return true;
}
