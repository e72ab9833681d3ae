#pragma once

// The image cache's settings under HKCU Software\Vellinghast\ImageCache:
//   "Path"                string  the cache root; absent or empty: "TQImages" in the data home
//   "CacheTidyCycleDays"  DWORD   days between tidy runs, and the age by last access after
//                                 which a cached file goes; absent or 0: 7, else 1 to 3650
//   "T1", "T2"            DWORD   high and low half of the next tidy time, a FILETIME
//                                 (100-ns units since 1601) in local time

#include <cstdint>
#include <string>

#include "platform/base/win_types.h"

inline constexpr const wchar_t* kImageCacheSettingsKey = L"Software\\Vellinghast\\ImageCache";

inline constexpr std::uint64_t kFileTimeUnitsPerDay = 864000000000ull;

std::wstring GetImageCacheRoot();
// Clamped: larger values would make the cycle meaningless (and once overflowed its arithmetic).
DWORD GetImageCacheTidyCycleDays();

// Now on the process clock as a FILETIME in local time.
std::uint64_t LocalFileTimeNow();

// The stored next tidy time. When none is stored (both halves 0), stores now plus the cycle
// and returns false.
bool GetNextTidyTime(std::uint64_t* next);
// Due when a stored time has come; then the next one (now plus the cycle) is stored.
bool IsTidyDue();
