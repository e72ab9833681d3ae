/*
 * Implements printf-style formatting for narrow and wide formats through one template, FormatAny,
 * which walks the format and builds wide text. Each '%' specification is parsed into a Conversion
 * by ReadConversion. Text conversions are fetched and padded as wide strings by Fit, while numbers
 * are handed to the C library's snprintf through a rebuilt narrow specification. The narrow entry
 * points encode the wide result as UTF-8 at the end. Arguments are consumed in order from one
 * va_list copy, which every helper advances by reference.
 */
#include "platform/base/format.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "platform/base/text.h"

namespace platform {
namespace {

// One conversion specification, as read from the format.
struct Conversion {
    // Flag characters in the order read, copied as they stand into the rebuilt narrow
    // specification; '-' also selects left alignment in Fit.
    std::string flags;
    // -1 when no width was given; after a '*' it is never negative, since a negative argument
    // becomes the '-' flag.
    int width = -1;
    // -1 when no precision was given; a negative '*' argument stays negative and so counts as none
    // both in NarrowConversion and in Fit.
    int precision = -1;
    enum class Size { Default, Short, Long, LongLong, SizeT } size = Size::Default;
    char conversion = 0;
};

template <typename Char>
bool IsDigit(Char c) {
    return c >= '0' && c <= '9';
}

template <typename Char>
int ReadNumber(const Char*& p) {
    // Stops at the first non-digit and leaves p there: "12.3f" yields 12 with p at '.'.
    int value = 0;
    while (IsDigit(*p)) {
        value = value * 10 + (*p - '0');
        ++p;
    }
    return value;
}

// Reads the specification after '%'; returns false at an unknown conversion character.
template <typename Char>
bool ReadConversion(const Char*& p, va_list& args, Conversion& conv) {
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') {
        conv.flags += static_cast<char>(*p++);
    }
    if (*p == '*') {
        ++p;
        // The width argument comes before the value it formats, as in C printf; a negative one
        // means left alignment, so -5 becomes the '-' flag and width 5.
        conv.width = va_arg(args, int);
        if (conv.width < 0) {
            conv.flags += '-';
            conv.width = -conv.width;
        }
    } else if (IsDigit(*p)) {
        conv.width = ReadNumber(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            conv.precision = va_arg(args, int);
        } else {
            conv.precision = ReadNumber(p);
        }
    }
    // 'h' and 'hh' both map to Short, which FormatNumber formats like Default, because short and
    // char arguments arrive promoted to int.
    if (*p == 'h') {
        conv.size = Conversion::Size::Short;
        ++p;
        if (*p == 'h') {
            ++p;
        }
    } else if (*p == 'l') {
        ++p;
        conv.size = Conversion::Size::Long;
        if (*p == 'l') {
            ++p;
            conv.size = Conversion::Size::LongLong;
        }
    } else if (*p == 'z') {
        ++p;
        conv.size = Conversion::Size::SizeT;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
        p += 3;
        conv.size = Conversion::Size::LongLong;
    }
    // Only the end of the format fails here; any other character is taken as the conversion, and
    // FormatNumber returns empty text for one it does not handle.
    if (*p == 0) {
        return false;
    }
    conv.conversion = static_cast<char>(*p++);
    return true;
}

// Rebuilds a narrow specification with the chosen size prefix: flags "-", width 5, precision 2,
// prefix "ll" and 'x' give "%-5.2llx".
std::string NarrowConversion(const Conversion& conv, const char* size, char conversion) {
    std::string s = "%" + conv.flags;
    if (conv.width >= 0) {
        s += std::to_string(conv.width);
    }
    if (conv.precision >= 0) {
        s += "." + std::to_string(conv.precision);
    }
    s += size;
    s += conversion;
    return s;
}

template <typename T>
std::string FormatOne(const std::string& conv, T value) {
    char buffer[128];
    // snprintf returns the full length wanted even when the buffer is too small: "%200d" returns
    // 200, which does not fit in 128 bytes and takes the second pass.
    int n = std::snprintf(buffer, sizeof buffer, conv.c_str(), value);
    if (n < 0) {
        return {};
    }
    if (static_cast<size_t>(n) < sizeof buffer) {
        return std::string(buffer, static_cast<size_t>(n));
    }
    // The extra byte holds the terminator snprintf writes; the resize drops it again.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), conv.c_str(), value);
    big.resize(static_cast<size_t>(n));
    return big;
}

// Formats a number conversion into ASCII text, reading its argument.
std::string FormatNumber(const Conversion& conv, va_list& args) {
    const char c = conv.conversion;
    if (c == 'd' || c == 'i') {
        // va_arg must read the type the caller passed, so the size picks both the C type and the
        // matching prefix; 'i' is rebuilt as 'd'.
        switch (conv.size) {
            case Conversion::Size::LongLong:
                return FormatOne(NarrowConversion(conv, "ll", 'd'), va_arg(args, long long));
            case Conversion::Size::Long:
                return FormatOne(NarrowConversion(conv, "l", 'd'), va_arg(args, long));
            case Conversion::Size::SizeT:
                return FormatOne(NarrowConversion(conv, "z", 'd'), va_arg(args, ssize_t));
            default:
                return FormatOne(NarrowConversion(conv, "", 'd'), va_arg(args, int));
        }
    }
    if (c == 'u' || c == 'x' || c == 'X' || c == 'o') {
        switch (conv.size) {
            case Conversion::Size::LongLong:
                return FormatOne(NarrowConversion(conv, "ll", c), va_arg(args, unsigned long long));
            case Conversion::Size::Long:
                return FormatOne(NarrowConversion(conv, "l", c), va_arg(args, unsigned long));
            case Conversion::Size::SizeT:
                return FormatOne(NarrowConversion(conv, "z", c), va_arg(args, size_t));
            default:
                return FormatOne(NarrowConversion(conv, "", c), va_arg(args, unsigned int));
        }
    }
    // Floating arguments arrive as double through the varargs, so any size prefix is ignored.
    if (c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G') {
        return FormatOne(NarrowConversion(conv, "", c), va_arg(args, double));
    }
    if (c == 'p') {
        return FormatOne(NarrowConversion(conv, "", 'p'), va_arg(args, void*));
    }
    // An unhandled conversion prints nothing, and its argument is not read.
    return {};
}

// Pads or cuts a text conversion by the specification's precision and width.
std::wstring Fit(std::wstring text, const Conversion& conv) {
    // Precision cuts before width pads: "hello" with "%-8.3s" becomes "hel" and five spaces.
    // Lengths count wchar_t units, and the '0' flag is not applied to text.
    if (conv.precision >= 0 && text.size() > static_cast<size_t>(conv.precision)) {
        text.resize(static_cast<size_t>(conv.precision));
    }
    if (conv.width > 0 && text.size() < static_cast<size_t>(conv.width)) {
        const size_t pad = static_cast<size_t>(conv.width) - text.size();
        if (conv.flags.find('-') != std::string::npos) {
            text.append(pad, L' ');
        } else {
            text.insert(0, pad, L' ');
        }
    }
    return text;
}

std::wstring NarrowArg(va_list& args) {
    const char* s = va_arg(args, const char*);
    return s ? Utf8ToWide(s) : L"(null)";
}

std::wstring WideArg(va_list& args) {
    const wchar_t* s = va_arg(args, const wchar_t*);
    return s ? std::wstring(s) : L"(null)";
}

// The common formatter: produces wide text; `wideIsLower` says whether %s is the wide form.
template <typename Char>
std::wstring FormatAny(const Char* format, va_list args, bool wideIsLower) {
    std::wstring out;
    if (!format) {
        return out;
    }
    va_list ap;
    // Where va_list is an array type, the parameter has decayed to a pointer and cannot bind to
    // the helpers' va_list&; the local copy can, and each helper's va_arg advances this one
    // position.
    va_copy(ap, args);
    for (const Char* p = format; *p;) {
        if (*p != '%') {
            // Narrow text is decoded a whole run between '%' signs at a time, so UTF-8 sequences
            // of several bytes are never split.
            if constexpr (sizeof(Char) == 1) {
                const Char* start = p;
                while (*p && *p != '%') {
                    ++p;
                }
                out += Utf8ToWide(std::string_view(start, static_cast<size_t>(p - start)));
            } else {
                out += static_cast<wchar_t>(*p++);
            }
            continue;
        }
        const Char* conversionStart = p++;
        if (*p == '%') {
            out += L'%';
            ++p;
            continue;
        }
        Conversion conv;
        // On false, p is at the terminator, so the copy below runs to the end of the format and
        // the loop then ends.
        if (!ReadConversion(p, ap, conv)) {
            // An unknown conversion is copied as it stands.
            for (const Char* q = conversionStart; q < p; ++q) {
                out += static_cast<wchar_t>(*q);
            }
            continue;
        }
        switch (conv.conversion) {
            case 's':
                // With wideIsLower (FormatWide), %s reads a wide text and %S a narrow one;
                // FormatNarrow swaps them.
                out += Fit(wideIsLower ? WideArg(ap) : NarrowArg(ap), conv);
                break;
            case 'S':
                out += Fit(wideIsLower ? NarrowArg(ap) : WideArg(ap), conv);
                break;
            case 'c': {
                // Both kinds of character are promoted to int through the varargs.
                const int c = va_arg(ap, int);
                // A narrow char may arrive sign-extended, so it is taken as unsigned first: -23
                // becomes 233, the code point U+00E9.
                out += Fit(std::wstring(1, sizeof(Char) == 1
                                               ? static_cast<wchar_t>(static_cast<unsigned char>(c))
                                               : static_cast<wchar_t>(c)),
                           conv);
                break;
            }
            case 'C': {
                const int c = va_arg(ap, int);
                out += Fit(std::wstring(1, static_cast<wchar_t>(c)), conv);
                break;
            }
            default: {
                const std::string number = FormatNumber(conv, ap);
                // FormatNumber yields ASCII only, so each byte widens to the same character.
                out.append(number.begin(), number.end());
                break;
            }
        }
    }
    va_end(ap);
    return out;
}

}  // namespace

std::wstring FormatWideV(const wchar_t* format, va_list args) {
    return FormatAny(format, args, true);
}

std::wstring FormatWide(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring out = FormatWideV(format, args);
    va_end(args);
    return out;
}

std::string FormatNarrowV(const char* format, va_list args) {
    // The result is built wide and only then encoded, so narrow %s text is decoded from UTF-8 and
    // encoded again.
    return WideToUtf8(FormatAny(format, args, false));
}

std::string FormatNarrow(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = FormatNarrowV(format, args);
    va_end(args);
    return out;
}

}  // namespace platform
