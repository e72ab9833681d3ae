#pragma once

// The update check: the description file at "VersionUrl" (server/service_endpoints.h) names
// the newest release file, "<name>_<version>.<extension>". When that version is greater than
// the program's, the release's address is the folder of "VersionUrl", '/' and the file name.
//
// The description comes from the network and ends up in an address the shell opens, so only
// a plain file name is accepted ([A-Za-z0-9._-] after trimming blanks and line ends), and
// only a reply with status 200 counts. Versions compare part by part as numbers.

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/event.h"

// 1 when a newer release is offered (its address in `updateUrl`). 0 otherwise: `updateUrl`
// is emptied when the offered release is not newer, and left as it was when the check failed
// before (no "VersionUrl", no connection, another status, a description that names no
// release). Runs on the session server's worker.
int CheckForUpdate(std::wstring& updateUrl);
// The same, cut short (0, `updateUrl` unchanged) once `abort` is signalled, so that a
// shutdown need not wait for a slow server.
int CheckForUpdate(std::wstring& updateUrl, const platform::Event& abort);

// The check on a description body already read, against `programVersion` ("1.0.0.27").
int EvaluateUpdateDescription(std::string_view body, const std::wstring& versionUrl,
                              const std::wstring& programVersion, std::wstring& updateUrl);

// The version in a release file name: the text after the last '_', cut before its last '.';
// "" when there is none.
std::wstring ReleaseVersion(std::wstring_view fileName);

// Negative, zero or positive as `a` is older than, equal to or newer than `b`, comparing the
// dot-separated parts as numbers (a missing part counts as 0; an empty text is 0.0.0.0);
// nothing when either holds anything but digits and dots.
std::optional<int> CompareVersions(std::wstring_view a, std::wstring_view b);
