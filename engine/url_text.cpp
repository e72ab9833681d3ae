/*
 * Text helpers for references inside a book: percent-decoding, with '+' as a space in the form
 * variant; base64 for data URLs; escaping of item paths; splitting data URLs; spotting schemes;
 * and resolving a reference to a container path. ParseDataUrl percent-decodes its payload before
 * any base64 decoding. ResolveReference splits off the fragment and query before decoding, so an
 * escaped '#' or '?' stays part of the path.
 */
#include "engine/url_text.h"

#include <vector>

#include "platform/base/text.h"

namespace engine {

namespace {

std::optional<std::string> Decode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // An escape needs two more characters: "%4" has i + 2 = 2, which is not below its size
            // of 2, so it is refused, while "%41" gives 'A'.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            int high = platform::HexDigitValue(text[i + 1]);
            int low = platform::HexDigitValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            // Any byte can come out, NUL included; ResolveReference refuses paths holding one.
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Both the standard and the URL-safe alphabets are accepted. '=' and whitespace are skipped
// wherever they stand, so padding is not checked, and leftover bits under a byte are dropped.
// Example: "TQ==" gives T=19 and Q=16; twelve bits make (19<<6|16)>>4 = 77, one byte 'M', and the
// last four bits go.
std::optional<std::string> DecodeBase64(std::string_view text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            v = c - '0' + 52;
        } else if (c == '+' || c == '-') {
            v = 62;
        } else if (c == '/' || c == '_') {
            v = 63;
        } else if (c == '=' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            continue;
        } else {
            return std::nullopt;
        }
        value = (value << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Only the low eight bits past the pending ones are taken, so the high bits that pile
            // up in value never matter.
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text) {
    return Decode(text, false);
}

std::optional<std::string> DecodeFormUrl(std::string_view text) {
    return Decode(text, true);
}

std::string EscapeItemPath(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        auto byte = static_cast<unsigned char>(c);
        // Each escaped byte becomes '%' and two upper-case hex digits, high nibble first; a space
        // (32) becomes "%20".
        bool escape = byte < 33 || byte > 126 || c == '#' || c == '?' || c == '+' || c == '%' ||
                      c == '&' || c == ';' || c == '@';
        if (escape) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::pair<std::string, std::string>> ParseDataUrl(std::string_view url) {
    if (url.substr(0, 5) != "data:") {
        return std::nullopt;
    }
    // The header ends at the first comma, so later commas stay in the payload.
    std::size_t comma = url.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view header = url.substr(5, comma - 5);
    std::string_view payload = url.substr(comma + 1);
    bool base64 = false;
    if (header.size() >= 7 && header.substr(header.size() - 7) == ";base64") {
        base64 = true;
        header.remove_suffix(7);
    }
    // An empty header, as in "data:,hi", gives the default type "text/plain;charset=US-ASCII".
    std::string type = header.empty() ? "text/plain;charset=US-ASCII" : std::string(header);
    auto unescaped = PercentDecode(payload);
    if (!unescaped) {
        return std::nullopt;
    }
    if (!base64) {
        return std::make_pair(type, *unescaped);
    }
    auto bytes = DecodeBase64(*unescaped);
    if (!bytes) {
        return std::nullopt;
    }
    return std::make_pair(type, *bytes);
}

// A scheme is a letter, then letters, digits, '+', '-' or '.', then ':'. "a:b" gives true, while
// ":x", "x/y:z" and text without a colon give false.
bool HasScheme(std::string_view reference) {
    for (std::size_t i = 0; i < reference.size(); ++i) {
        char c = reference[i];
        if (c == ':') {
            return i > 0;
        }
        bool schemeChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!schemeChar) {
            return false;
        }
    }
    return false;
}

std::optional<ResolvedReference> ResolveReference(std::string_view folder,
                                                  std::string_view reference) {
    if (HasScheme(reference)) {
        return std::nullopt;
    }
    std::string_view pathPart = reference;
    std::string_view fragmentPart;
    std::size_t hash = reference.find('#');
    if (hash != std::string_view::npos) {
        pathPart = reference.substr(0, hash);
        fragmentPart = reference.substr(hash + 1);
    }
    std::size_t query = pathPart.find('?');
    if (query != std::string_view::npos) {
        pathPart = pathPart.substr(0, query);
    }
    // The query is dropped. The fragment is decoded even when the path is empty, which yields a
    // same-document reference.
    auto path = PercentDecode(pathPart);
    auto fragment = PercentDecode(fragmentPart);
    if (!path || !fragment || path->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    ResolvedReference result;
    result.fragment = *fragment;
    if (path->empty()) {
        return result;
    }
    // As URL parsing has it with the container's root for the root: a path-absolute reference
    // starts there, and ".." stops there. A network-path reference ("//host/x") names another
    // host, and a backslash no container path: both refused.
    if ((*path)[0] == '\\' || path->compare(0, 2, "//") == 0) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    // Splits on '/', dropping empty and "." segments. ".." removes the last segment kept, and does
    // nothing at the root. Example: folder "OEBPS/text/" with "../img/a.png" gives OEBPS, text,
    // then text popped, then img and a.png, so "OEBPS/img/a.png".
    auto push = [&parts](std::string_view text) {
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t slash = text.find('/', start);
            std::string_view part =
                text.substr(start, slash == std::string_view::npos ? text.npos : slash - start);
            if (part == "..") {
                if (!parts.empty()) {
                    parts.pop_back();
                }
            } else if (!part.empty() && part != ".") {
                parts.emplace_back(part);
            }
            if (slash == std::string_view::npos) {
                break;
            }
            start = slash + 1;
        }
    };
    // A path starting with '/' skips the folder and starts at the container's root.
    if ((*path)[0] != '/') {
        push(folder);
    }
    push(*path);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        result.path += (i ? "/" : "") + parts[i];
    }
    // A non-empty path that resolves to the root itself, such as "/" or "..", names no item and is
    // refused. It is not taken for the same document.
    if (result.path.empty()) {
        return std::nullopt;
    }
    return result;
}

std::string FolderOf(std::string_view path) {
    // "a/b.html" gives "a/" and "b.html" gives "".
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

}  // namespace engine
