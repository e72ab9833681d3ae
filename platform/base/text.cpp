/*
 * Converts between UTF-8, wide text and UTF-16, and repairs malformed UTF-8. The work runs through
 * one decoder and one encoder, which turn anything outside Unicode's scalar values into U+FFFD.
 * Utf8ToWide and AppendValidUtf8 walk their input with DecodeUtf8, which always moves the index
 * forward. WideToUtf8 feeds each wide character to EncodeUtf8, and the UTF-16 pair does its own
 * surrogate arithmetic.
 */
#include "platform/base/text.h"

#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Scalar values run from 0 to 0x10FFFF, less the surrogate range 0xD800-0xDFFF, which UTF-8 must
// not carry.
bool IsScalarValue(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Decodes one code point starting at text[i]; advances i past it (at least one byte).
char32_t DecodeUtf8(std::string_view text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra;
    char32_t c;
    char32_t minimum;
    // The lead's top bits give the count of continuation bytes and the smallest value that length
    // may hold. A stray continuation byte (0x80-0xBF) or a lead of 0xF8 and up falls to the else
    // branch and costs one byte.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    size_t j = i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
        // On a missing or non-continuation byte, i stops at that byte so the next call decodes it
        // afresh. Example of a good sequence: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
            i = j;
            return kReplacement;
        }
        c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    }
    i = j;
    // A value below the minimum is an overlong form: C0 80 would give 0, so it yields U+FFFD with
    // both bytes consumed.
    if (c < minimum || !IsScalarValue(c)) {
        return kReplacement;
    }
    return c;
}

void EncodeUtf8(char32_t c, std::string& out) {
    if (!IsScalarValue(c)) {
        c = kReplacement;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Example: U+20AC gives E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        out += static_cast<wchar_t>(DecodeUtf8(text, i));
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        EncodeUtf8(static_cast<char32_t>(c), out);
    }
    return out;
}

void AppendValidUtf8(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        // An ASCII run is copied in one append. Any other sequence that decodes is copied byte for
        // byte, so valid text passes through unchanged.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) {
                ++i;
            }
            out.append(text.substr(start, i - start));
            continue;
        }
        const char32_t c = DecodeUtf8(text, i);
        // A replacement character written as such decodes like a bad sequence; keep its bytes.
        if (c == kReplacement && text.substr(start, i - start) != "\xEF\xBF\xBD") {
            EncodeUtf8(kReplacement, out);
        } else {
            out.append(text.substr(start, i - start));
        }
    }
}

std::string ValidUtf8(std::string_view text) {
    std::string out;
    AppendValidUtf8(out, text);
    return out;
}

std::u16string WideToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<char32_t>(wc);
        if (!IsScalarValue(c)) {
            c = kReplacement;
        }
        // Above the BMP, the value less 0x10000 splits into ten high and ten low bits: U+1F600
        // gives D83D DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        out += static_cast<wchar_t>(c);
    }
    return out;
}

}  // namespace platform
