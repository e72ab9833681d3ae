#pragma once

// printf-style formatting with the phone's conventions, which glibc does not share:
// in FormatWide, %s takes a wide text and %S a narrow (UTF-8) one; in FormatNarrow, %s takes a
// narrow text and %S a wide one. Narrow texts are UTF-8 in both, whatever the C locale says.
// Numbers accept the usual flags, width, precision and the h, l, ll, z and I64 size prefixes;
// %c takes a character of the output's kind. A null text prints as "(null)".

#include <cstdarg>
#include <string>

namespace platform {

std::wstring FormatWide(const wchar_t* format, ...);
std::wstring FormatWideV(const wchar_t* format, va_list args);

std::string FormatNarrow(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatNarrowV(const char* format, va_list args);

}  // namespace platform
