#pragma once

// Whether a downloaded body is a whole book. A reply without Content-Length that is cut short
// ends like a whole one, so the transfer alone cannot tell: the file must open as a zip
// archive (as the reader will open it), whose directory sits at the end of the file and is
// therefore the last thing to arrive.

#include <cstdint>
#include <string>

// True when the file at `path` opens as a zip archive with its whole central directory, and,
// when `announcedLength` is not 0 (the reply's Content-Length), is exactly that long.
bool IsWholeDownloadedBook(const std::string& path, std::uint64_t announcedLength);
