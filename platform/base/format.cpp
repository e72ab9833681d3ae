#include "platform/base/format.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "platform/base/text.h"

namespace platform {
namespace {

// One conversion specification, as read from the format.
struct Spec {
    std::string flags;
    int width = -1;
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
    int value = 0;
    while (IsDigit(*p)) {
        value = value * 10 + (*p - '0');
        ++p;
    }
    return value;
}

// Reads the specification after '%'; returns false at an unknown conversion character.
template <typename Char>
bool ReadSpec(const Char*& p, va_list& args, Spec& spec) {
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') {
        spec.flags += static_cast<char>(*p++);
    }
    if (*p == '*') {
        ++p;
        spec.width = va_arg(args, int);
        if (spec.width < 0) {
            spec.flags += '-';
            spec.width = -spec.width;
        }
    } else if (IsDigit(*p)) {
        spec.width = ReadNumber(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            spec.precision = va_arg(args, int);
        } else {
            spec.precision = ReadNumber(p);
        }
    }
    if (*p == 'h') {
        spec.size = Spec::Size::Short;
        ++p;
        if (*p == 'h') {
            ++p;
        }
    } else if (*p == 'l') {
        ++p;
        spec.size = Spec::Size::Long;
        if (*p == 'l') {
            ++p;
            spec.size = Spec::Size::LongLong;
        }
    } else if (*p == 'z') {
        ++p;
        spec.size = Spec::Size::SizeT;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
        p += 3;
        spec.size = Spec::Size::LongLong;
    }
    if (*p == 0) {
        return false;
    }
    spec.conversion = static_cast<char>(*p++);
    return true;
}

std::string NarrowSpec(const Spec& spec, const char* size, char conversion) {
    std::string s = "%" + spec.flags;
    if (spec.width >= 0) {
        s += std::to_string(spec.width);
    }
    if (spec.precision >= 0) {
        s += "." + std::to_string(spec.precision);
    }
    s += size;
    s += conversion;
    return s;
}

template <typename T>
std::string FormatOne(const std::string& spec, T value) {
    char buffer[128];
    int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    if (n < 0) {
        return {};
    }
    if (static_cast<size_t>(n) < sizeof buffer) {
        return std::string(buffer, static_cast<size_t>(n));
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(static_cast<size_t>(n));
    return big;
}

// Formats a number conversion into ASCII text, reading its argument.
std::string FormatNumber(const Spec& spec, va_list& args) {
    const char c = spec.conversion;
    if (c == 'd' || c == 'i') {
        switch (spec.size) {
            case Spec::Size::LongLong:
                return FormatOne(NarrowSpec(spec, "ll", 'd'), va_arg(args, long long));
            case Spec::Size::Long:
                return FormatOne(NarrowSpec(spec, "l", 'd'), va_arg(args, long));
            case Spec::Size::SizeT:
                return FormatOne(NarrowSpec(spec, "z", 'd'), va_arg(args, ssize_t));
            default:
                return FormatOne(NarrowSpec(spec, "", 'd'), va_arg(args, int));
        }
    }
    if (c == 'u' || c == 'x' || c == 'X' || c == 'o') {
        switch (spec.size) {
            case Spec::Size::LongLong:
                return FormatOne(NarrowSpec(spec, "ll", c), va_arg(args, unsigned long long));
            case Spec::Size::Long:
                return FormatOne(NarrowSpec(spec, "l", c), va_arg(args, unsigned long));
            case Spec::Size::SizeT:
                return FormatOne(NarrowSpec(spec, "z", c), va_arg(args, size_t));
            default:
                return FormatOne(NarrowSpec(spec, "", c), va_arg(args, unsigned int));
        }
    }
    if (c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G') {
        return FormatOne(NarrowSpec(spec, "", c), va_arg(args, double));
    }
    if (c == 'p') {
        return FormatOne(NarrowSpec(spec, "", 'p'), va_arg(args, void*));
    }
    return {};
}

// Pads or cuts a text conversion by the specification's precision and width.
std::wstring Fit(std::wstring text, const Spec& spec) {
    if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision)) {
        text.resize(static_cast<size_t>(spec.precision));
    }
    if (spec.width > 0 && text.size() < static_cast<size_t>(spec.width)) {
        const size_t pad = static_cast<size_t>(spec.width) - text.size();
        if (spec.flags.find('-') != std::string::npos) {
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
    va_copy(ap, args);
    for (const Char* p = format; *p;) {
        if (*p != '%') {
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
        const Char* specStart = p++;
        if (*p == '%') {
            out += L'%';
            ++p;
            continue;
        }
        Spec spec;
        if (!ReadSpec(p, ap, spec)) {
            // An unknown conversion is copied as it stands.
            for (const Char* q = specStart; q < p; ++q) {
                out += static_cast<wchar_t>(*q);
            }
            continue;
        }
        switch (spec.conversion) {
            case 's':
                out += Fit(wideIsLower ? WideArg(ap) : NarrowArg(ap), spec);
                break;
            case 'S':
                out += Fit(wideIsLower ? NarrowArg(ap) : WideArg(ap), spec);
                break;
            case 'c': {
                // Both kinds of character are promoted to int through the varargs.
                const int c = va_arg(ap, int);
                out += Fit(std::wstring(1, sizeof(Char) == 1
                                               ? static_cast<wchar_t>(static_cast<unsigned char>(c))
                                               : static_cast<wchar_t>(c)),
                           spec);
                break;
            }
            case 'C': {
                const int c = va_arg(ap, int);
                out += Fit(std::wstring(1, static_cast<wchar_t>(c)), spec);
                break;
            }
            default: {
                const std::string number = FormatNumber(spec, ap);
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
