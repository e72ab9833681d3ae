#pragma once

// Pieces shared by the files of the WinInet stand-in; not for callers.

#include <curl/curl.h>

#include <string>

#include "platform/base/win_types.h"

namespace platform::inet {

// Records `error` as this thread's last error and returns FALSE.
BOOL Fail(DWORD error);
void SetLastError(DWORD error);

// Initialises libcurl once for the process.
void EnsureCurl();

// The canonical form of an http or https URL (UTF-8), or "" with *error set.
std::string CanonicalUrl(const std::string& url, DWORD* error);

// The process-wide cookie jar: attach it to every transfer.
CURLSH* CookieShare();
// The cookies the jar holds for `url`, as "name=value; name2=value2".
std::string CookiesForUrl(const std::string& url);
void ClearCookies();

// The trusted authorities' file ("" for the system's store only).
std::string CaFile();

// The WinInet error for a libcurl result.
DWORD ErrorFromCurl(CURLcode code);

}  // namespace platform::inet
