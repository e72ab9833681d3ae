/*
 * Turns a cover URL into a cache path: a 32-bit hash of the URL's folder part names the cache
 * folder, and the URL's last part names the file, or a 64-bit hash of the whole URL does when that
 * part is unsafe.
 */
#include "server/image_cache_path.h"

#include "platform/base/format.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace {

std::wstring_view BeforeLastSlash(std::wstring_view url) {
    const size_t slash = url.rfind(L'/');
    return slash == std::wstring_view::npos ? std::wstring_view() : url.substr(0, slash);
}

std::wstring_view AfterLastSlash(std::wstring_view url) {
    const size_t slash = url.rfind(L'/');
    return slash == std::wstring_view::npos ? url : url.substr(slash + 1);
}

// FNV-1a over the UTF-8 text: wide enough that two URLs of one folder do not share a name.
std::uint64_t WholeUrlHash(std::wstring_view url) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : platform::WideToUtf8(url)) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

// Example: "a" gives 5381 * 33 + 97 = 177670, hex 2B606; the empty text keeps 5381, hex 1505.
std::uint32_t ImageCacheHash(std::wstring_view text) {
    std::uint32_t hash = 5381;
    for (char16_t unit : platform::WideToUtf16(text)) {
        hash = hash * 33u + unit;
    }
    return hash;
}

std::wstring ImageCacheFolderName(std::wstring_view url) {
    return platform::FormatWide(L"%X", ImageCacheHash(BeforeLastSlash(url)));
}

std::wstring ImageCacheFileName(std::wstring_view url) {
    const std::wstring_view name = AfterLastSlash(url);
    if (platform::IsSafeFileName(platform::WideToUtf8(name))) {
        return std::wstring(name);
    }
    // The hash is zero-padded to 16 digits, so every fallback name has 17 characters.
    return platform::FormatWide(L"_%016llX", static_cast<unsigned long long>(WholeUrlHash(url)));
}

// Matches what %X makes of a 32-bit hash: upper-case digits, at most 8 of them.
bool IsImageCacheFolderName(std::string_view name) {
    if (name.empty() || name.size() > 8) {
        return false;
    }
    for (char c : name) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::wstring ImageCachePath(std::wstring_view root, std::wstring_view url) {
    if (url.empty() || url.size() > kMaxImageUrlLength) {
        return {};
    }
    std::wstring path = platform::JoinPath(platform::JoinPath(root, ImageCacheFolderName(url)),
                                           ImageCacheFileName(url));
    // A path over the system limit yields "" rather than a shortened path.
    return platform::FitsPathLimit(path) ? path : std::wstring();
}
