#pragma once

// Covers of sideloaded books are named "file://<path>" with a path below the Books folder.
// The URL comes from outside (a book's data), so only plain relative paths are taken: no
// "..", no absolute path, no empty folder name. A '\' separates folders as '/' does.

#include <string>

// True when `url` begins with "file://" in any case.
bool IsFileCoverUrl(const wchar_t* url);
// The file below `booksFolder` that a "file://" URL names; "" when `url` is not such a URL,
// is refused, or the path would be longer than the system allows.
std::wstring FileCoverPath(const std::wstring& booksFolder, const wchar_t* url);
