#include "controls/cover_file_path.h"

#include <cwctype>

#include "platform/base/paths.h"

namespace {

constexpr wchar_t kPrefix[] = L"file://";
constexpr size_t kPrefixLength = 7;

}  // namespace

bool IsFileCoverUrl(const wchar_t* url) {
    if (!url) {
        return false;
    }
    for (size_t i = 0; i < kPrefixLength; ++i) {
        // The terminator is checked before each character, so a string shorter than the prefix is
        // never read past its end.
        if (url[i] == L'\0' || static_cast<wchar_t>(std::towlower(url[i])) != kPrefix[i]) {
            return false;
        }
    }
    return true;
}

std::wstring FileCoverPath(const std::wstring& booksFolder, const wchar_t* url) {
    if (!IsFileCoverUrl(url) || booksFolder.empty()) {
        return L"";
    }
    // Everything after the seven characters of the prefix is the relative path.
    std::wstring relative = url + kPrefixLength;
    for (wchar_t& c : relative) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    // Every folder and file name must be a real one: this also refuses an absolute path (an
    // empty first name) and a trailing '/'.
    size_t start = 0;
    for (;;) {
        const size_t end = relative.find(L'/', start);
        // With no further '/', `end` is npos and the name runs to the end. For "a/b.png" both
        // names pass; "/x", "a//b" and "a/" each meet an empty name and are refused.
        const std::wstring name = relative.substr(start, end - start);
        if (name.empty() || name == L"..") {
            return L"";
        }
        if (end == std::wstring::npos) {
            break;
        }
        start = end + 1;
    }
    std::wstring path = platform::JoinPath(booksFolder, relative);
    // An over-long joined path gives "" like any refused URL.
    return platform::FitsPathLimit(path) ? path : L"";
}
