#pragma once

// Narrow text is UTF-8, wide text is UTF-32 in wchar_t. The platform's "ANSI code page" is
// UTF-8, so both conversions are lossless for valid text. Malformed UTF-8 decodes to U+FFFD
// per bad sequence; an unpaired surrogate or a value outside Unicode encodes as U+FFFD.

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

}  // namespace platform
