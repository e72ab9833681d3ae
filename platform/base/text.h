#pragma once

// Narrow text is UTF-8, wide text is UTF-32 in wchar_t. The platform's "ANSI code page" is
// UTF-8, so both conversions are lossless for valid text. Malformed UTF-8 decodes to U+FFFD
// per bad sequence; an unpaired surrogate or a value outside Unicode encodes as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// UTF-16 code units of a wide text, for interfaces that count in them.
std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);

// Appends `text` to `out` with every malformed UTF-8 sequence (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, a value beyond Unicode) replaced by U+FFFD,
// so that what outside input hands on is text every consumer counts the same way.
void AppendValidUtf8(std::string& out, std::string_view text);
std::string ValidUtf8(std::string_view text);

// The bytes of the UTF-8 sequence a lead byte starts (1 for ASCII and for a stray continuation
// byte, so that a walk over text always moves on).
inline std::size_t Utf8SequenceLength(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The value of a hexadecimal digit ('0'-'9', 'a'-'f', 'A'-'F'), or -1 for any other character.
inline int HexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') {
        return static_cast<int>(c - U'0');
    }
    if (c >= U'a' && c <= U'f') {
        return static_cast<int>(c - U'a') + 10;
    }
    if (c >= U'A' && c <= U'F') {
        return static_cast<int>(c - U'A') + 10;
    }
    return -1;
}

}  // namespace platform
