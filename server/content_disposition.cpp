/*
 * Scans a Content-Disposition value parameter by parameter, starting at the first ';' so the
 * disposition type itself is skipped, and keeps the first plain filename and the first decodable
 * filename*. A plain name is preferred; the extended one is decoded only for UTF-8 or US-ASCII.
 * SafeFileExtension stands apart and narrows any offered name to an extension a caller may append.
 */
#include "server/content_disposition.h"

#include <cctype>
#include <optional>

#include "platform/base/text.h"

namespace {

// Compares byte by byte through std::tolower; the unsigned char cast keeps bytes above 127 out of
// tolower's undefined negative range.
bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// charset'language'percent-encoded text; only UTF-8 (and its ASCII subset) is understood.
std::optional<std::string> DecodeExtendedValue(std::string_view value) {
    // The language between the two quotes is skipped; a value with fewer than two quotes is
    // rejected. Example: "UTF-8''%C3%A9t%C3%A9.epub" yields the UTF-8 bytes of "été.epub".
    size_t first = value.find('\'');
    size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view charset = value.substr(0, first);
    if (!EqualsNoCaseAscii(charset, "utf-8") && !EqualsNoCaseAscii(charset, "us-ascii")) {
        return std::nullopt;
    }
    std::string decoded;
    for (size_t i = second + 1; i < value.size(); ++i) {
        // A '%' that is not followed by two hex digits is kept as a literal character.
        if (value[i] == '%' && i + 2 < value.size() && platform::HexDigitValue(value[i + 1]) >= 0 &&
            platform::HexDigitValue(value[i + 2]) >= 0) {
            decoded += static_cast<char>(platform::HexDigitValue(value[i + 1]) * 16 +
                                         platform::HexDigitValue(value[i + 2]));
            i += 2;
        } else {
            decoded += value[i];
        }
    }
    return decoded;
}

}  // namespace

std::string ContentDispositionFileName(std::string_view header) {
    std::optional<std::string> plain;
    std::optional<std::string> extended;
    size_t position = header.find(';');
    // position becomes npos once no ';' follows the last parameter, which ends the loop.
    while (position != std::string_view::npos && position < header.size()) {
        ++position;  // past the ';'
        size_t equals = header.find('=', position);
        size_t nextSeparator = header.find(';', position);
        // A part without an '=' before the next ';' is not a parameter and is skipped.
        if (equals == std::string_view::npos ||
            (nextSeparator != std::string_view::npos && nextSeparator < equals)) {
            position = nextSeparator;
            continue;
        }
        std::string_view name = Trim(header.substr(position, equals - position));
        size_t valueBegin = equals + 1;
        while (valueBegin < header.size() && header[valueBegin] == ' ') {
            ++valueBegin;
        }
        std::string value;
        size_t end = valueBegin;
        if (valueBegin < header.size() && header[valueBegin] == '"') {
            // A quoted string: backslash escapes the next character; it ends at the next
            // unescaped quote (or the end of a malformed header).
            for (end = valueBegin + 1; end < header.size() && header[end] != '"'; ++end) {
                if (header[end] == '\\' && end + 1 < header.size()) {
                    ++end;
                }
                value += header[end];
            }
            // Any text between the closing quote and the next ';' is dropped.
            end = header.find(';', end);
        } else {
            end = header.find(';', valueBegin);
            value = std::string(Trim(header.substr(valueBegin, end == std::string_view::npos
                                                                   ? std::string_view::npos
                                                                   : end - valueBegin)));
        }
        // Only the first occurrence of each name counts; a filename* that fails to decode leaves
        // extended empty, so a later one is still tried. Example: attachment;
        // filename="a\"b.epub"; filename*=UTF-8''c.epub gives a"b.epub.
        if (EqualsNoCaseAscii(name, "filename") && !plain) {
            plain = value;
        } else if (EqualsNoCaseAscii(name, "filename*") && !extended) {
            extended = DecodeExtendedValue(value);
        }
        position = end;
    }
    if (plain) {
        return *plain;
    }
    return extended ? *extended : std::string();
}

// Example: "../x/book.EPUB" gives "EPUB" and "archive.tar.gz" gives "gz"; "book.", "README" and
// "a.ep-ub" give "".
std::string SafeFileExtension(std::string_view fileName) {
    size_t separator = fileName.find_last_of("/\\");
    if (separator != std::string_view::npos) {
        fileName.remove_prefix(separator + 1);
    }
    size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    std::string_view extension = fileName.substr(dot + 1);
    if (extension.empty() || extension.size() > 8) {
        return {};
    }
    for (char c : extension) {
        bool asciiAlphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!asciiAlphanumeric) {
            return {};
        }
    }
    return std::string(extension);
}
