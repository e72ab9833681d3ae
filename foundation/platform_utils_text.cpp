#include "foundation/platform_utils_text.h"

#include "foundation/conversions.h"
#include "platform/base/text.h"

namespace {

bool IsAsciiLetter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}
bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}
bool IsHexDigit(wchar_t c) {
    return platform::HexDigitValue(static_cast<char32_t>(c)) >= 0;
}

// The length of the entity reference ("&name;", "&#digits;", "&#xhex;") that starts at `at`,
// or 0 when the '&' there does not start one.
size_t EntityLength(std::wstring_view text, size_t at) {
    size_t i = at + 1;
    if (i < text.size() && text[i] == L'#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == L'x' || text[i] == L'X');
        if (hex) {
            ++i;
        }
        const size_t digitsStart = i;
        while (i < text.size() && (hex ? IsHexDigit(text[i]) : IsDigit(text[i]))) {
            ++i;
        }
        if (i == digitsStart) {
            return 0;
        }
    } else {
        if (i >= text.size() || !IsAsciiLetter(text[i])) {
            return 0;
        }
        while (i < text.size() && (IsAsciiLetter(text[i]) || IsDigit(text[i]))) {
            ++i;
        }
    }
    return i < text.size() && text[i] == L';' ? i + 1 - at : 0;
}

}  // namespace

void ReplaceAll(std::wstring& text, std::wstring_view find, std::wstring_view replacement) {
    if (find.empty()) {
        return;
    }
    size_t at = 0;
    while ((at = text.find(find, at)) != std::wstring::npos) {
        text.replace(at, find.size(), replacement);
        at += replacement.size();
    }
}

std::wstring AnsiToWideEscaped(std::string_view text) {
    std::wstring wide = AnsiToWide(text).str();
    ReplaceAll(wide, L"&", L"&&");
    return wide;
}

std::wstring AnsiToWideEscaped(const char* text) {
    return AnsiToWideEscaped(text ? std::string_view(text) : std::string_view());
}

std::wstring StripHtml(std::wstring_view html) {
    // Tags, with everything between '<' and the next '>'.
    std::wstring text;
    text.reserve(html.size());
    bool inTag = false;
    for (wchar_t c : html) {
        if (c == L'<') {
            inTag = true;
        } else if (c == L'>') {
            inTag = false;
        } else if (!inTag) {
            text += c;
        }
    }
    // "&amp;" is kept out of the way of the entity pass under a name that no tag-free text
    // can hold.
    ReplaceAll(text, L"&amp;", L"<amp>");
    size_t at = 0;
    while ((at = text.find(L'&', at)) != std::wstring::npos) {
        const size_t length = EntityLength(text, at);
        if (length > 0) {
            text.replace(at, length, L" ");
        }
        ++at;
    }
    ReplaceAll(text, L"<amp>", L"&");
    return text;
}
