#pragma once

// Where a cover picture of a URL lives in the image cache: "<root>/<folder hash>/<name>".
// The folder hash is taken over the URL up to its last '/', so the pictures of one folder of
// the web share one cache folder; the name is the URL's text after its last '/'. A name that
// is not a plain file name ([A-Za-z0-9._-], no "..") would reach outside the cache, so such a
// URL is named by a hash of the whole URL instead.

#include <cstdint>
#include <string>
#include <string_view>

// Starts at 5381 and takes hash * 33 + unit for every UTF-16 unit, in 32-bit arithmetic.
std::uint32_t ImageCacheHash(std::wstring_view text);

// The cache folder of a URL, relative to the root: the hash of the text before its last '/'
// in upper-case hexadecimal (a URL without '/' hashes the empty text: "1505").
std::wstring ImageCacheFolderName(std::wstring_view url);

// The file name of a URL in its cache folder: the text after the last '/' when it is a safe
// file name, else "_" and 16 hexadecimal digits of a 64-bit hash of the whole URL.
std::wstring ImageCacheFileName(std::wstring_view url);

// True for a name the cache folders are made of (1 to 8 upper-case hexadecimal digits).
bool IsImageCacheFolderName(std::string_view name);

// The cache file of `url` under `root`; "" when the URL is empty or longer than
// kMaxImageUrlLength, or when the path would be longer than the system allows.
std::wstring ImageCachePath(std::wstring_view root, std::wstring_view url);

inline constexpr size_t kMaxImageUrlLength = 519;
