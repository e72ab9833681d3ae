/*
 * Repairs markup bytes by scanning tags rather than parsing them. Scan classifies each construct
 * starting at '<' as a start, end or empty tag, a doctype, or something else, and finds where it
 * ends, with CloseOf skipping quoted values and a declaration's bracketed subset. CapAttributes
 * drops attributes past a per-element and a whole-document count, FlattenDeepMarkup drops tags
 * nested deeper than a limit, and WithoutDoctype cuts the first doctype. The first two return
 * nullopt when nothing would change.
 */
#include "engine/markup_repair.h"

#include <algorithm>

namespace engine {

namespace {

// Other covers comments, CDATA sections, processing instructions and declarations other than a
// doctype; every repair passes them through as they are.
enum class Token { Start, End, Empty, Doctype, Other };

// One past the '>' that closes a tag or declaration from `from` on (quoted values skipped, and
// for a declaration bracketed parts), or the end of the bytes.
std::size_t CloseOf(std::string_view bytes, std::size_t from, bool declaration) {
    int brackets = 0;
    char quote = 0;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quote) {
            // A quote ends only at the same character, so the '>' in title="a>b" does not close
            // the tag.
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (declaration && c == '[') {
            ++brackets;
        } else if (declaration && c == ']') {
            // Clamped at zero, so a stray ']' cannot hide the '>' after it.
            brackets = brackets > 0 ? brackets - 1 : 0;
        } else if (c == '>' && brackets == 0) {
            return i + 1;
        }
    }
    return bytes.size();
}

// The markup construct starting at `at` (a '<'), and where it ends. An unclosed one runs to
// the end of the bytes.
Token Scan(std::string_view bytes, std::size_t at, std::size_t& end) {
    auto until = [&](std::string_view close, std::size_t from) {
        const std::size_t found = bytes.find(close, from);
        return found == std::string_view::npos ? bytes.size() : found + close.size();
    };
    std::string_view rest = bytes.substr(at);
    if (rest.substr(0, 4) == "<!--") {
        end = until("-->", at + 4);
        return Token::Other;
    }
    if (rest.substr(0, 9) == "<![CDATA[") {
        end = until("]]>", at + 9);
        return Token::Other;
    }
    if (rest.substr(0, 2) == "<?") {
        end = until("?>", at + 2);
        return Token::Other;
    }
    if (rest.substr(0, 2) == "<!") {
        // A declaration; the DOCTYPE's internal subset in brackets may hold '>' of its own.
        end = CloseOf(bytes, at + 2, true);
        // Only DOCTYPE or doctype counts; a mixed case such as Doctype is Other.
        return rest.size() >= 9 &&
                       (rest.substr(2, 7) == "DOCTYPE" || rest.substr(2, 7) == "doctype")
                   ? Token::Doctype
                   : Token::Other;
    }
    const bool closing = rest.substr(0, 2) == "</";
    end = CloseOf(bytes, at + 1, false);
    if (closing) {
        return Token::End;
    }
    // An unclosed tag ends at the end of the bytes, so there its last two bytes decide; "<br/>"
    // ends at 5 with "/>" at 3.
    return end >= at + 2 && bytes.substr(end - 2, 2) == "/>" ? Token::Empty : Token::Start;
}

bool IsMarkupSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The attributes of the start tag [at, end): for each, where it starts (with the white space
// before it) and ends.
template <typename Visit>
void ForEachAttribute(std::string_view bytes, std::size_t at, std::size_t end, Visit visit) {
    std::size_t i = at + 1;
    while (i < end && !IsMarkupSpace(bytes[i]) && bytes[i] != '>' && bytes[i] != '/') {
        ++i;  // the element's name
    }
    while (i < end) {
        const std::size_t start = i;
        while (i < end && IsMarkupSpace(bytes[i])) {
            ++i;
        }
        // A '/' or '>' after the name is stepped over without a visit, so "<br/>" yields no
        // attributes and "<a / href=x>" still yields href.
        if (i >= end || bytes[i] == '>' || bytes[i] == '/') {
            ++i;
            continue;
        }
        while (i < end && !IsMarkupSpace(bytes[i]) && bytes[i] != '=' && bytes[i] != '>' &&
               bytes[i] != '/') {
            ++i;
        }
        std::size_t after = i;
        while (after < end && IsMarkupSpace(bytes[after])) {
            ++after;
        }
        if (after < end && bytes[after] == '=') {
            i = after + 1;
            while (i < end && IsMarkupSpace(bytes[i])) {
                ++i;
            }
            if (i < end && (bytes[i] == '"' || bytes[i] == '\'')) {
                const std::size_t close = bytes.find(bytes[i], i + 1);
                // A quote unmatched before the tag's end takes the attribute to the tag's end.
                i = close == std::string_view::npos || close >= end ? end : close + 1;
            } else {
                while (i < end && !IsMarkupSpace(bytes[i]) && bytes[i] != '>') {
                    ++i;
                }
            }
        }
        // The span takes in the white space before the attribute, so cutting it leaves no doubled
        // spaces.
        visit(start, i);
    }
}

}  // namespace

std::optional<std::string> CapAttributes(std::string_view bytes, std::size_t perElement,
                                         std::size_t total) {
    std::string out;
    bool capped = false;
    std::size_t seen = 0, copied = 0;
    for (std::size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at)) {
        std::size_t end = at + 1;
        const Token token = Scan(bytes, at, end);
        if (token == Token::Start || token == Token::Empty) {
            std::size_t inTag = 0;
            ForEachAttribute(bytes, at, end, [&](std::size_t from, std::size_t to) {
                ++inTag;
                // seen only counts attributes within the per-element cap. With caps 2 and 3, "<a x
                // y z>" drops z (seen 2), then "<b p q>" keeps p (seen 3) and drops q.
                if (inTag <= perElement && ++seen <= total) {
                    return;
                }
                if (!capped) {
                    capped = true;
                    out.reserve(bytes.size());
                }
                // Bytes since the last cut go out and copied skips the dropped span; nothing is
                // copied until the first cut.
                out.append(bytes.substr(copied, from - copied));
                copied = to;
            });
        }
        // Always moves at least one byte past the '<'.
        at = std::max(end, at + 1);
    }
    if (!capped) {
        return std::nullopt;
    }
    out.append(bytes.substr(copied));
    return out;
}

std::optional<std::string> FlattenDeepMarkup(std::string_view bytes, int maxDepth) {
    std::string out;
    bool flattened = false;
    int depth = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t open = bytes.find('<', at);
        if (open == std::string_view::npos) {
            out.append(bytes.substr(at));
            break;
        }
        out.append(bytes.substr(at, open - at));
        std::size_t end = open;
        const Token token = Scan(bytes, open, end);
        // Text between tags is always kept; only tags are dropped.
        bool keep = true;
        if (token == Token::Start) {
            keep = ++depth <= maxDepth;
        } else if (token == Token::End) {
            // Depth is checked before the decrement, so an end tag goes with its start tag: with
            // maxDepth 1, "<p><b>x</b></p>" becomes "<p> x </p>".
            keep = depth <= maxDepth;
            // Clamped so stray end tags cannot lower the depth and let deeper tags through later.
            depth = depth > 0 ? depth - 1 : 0;
        } else if (token == Token::Empty) {
            // An empty tag is judged one level down but leaves the depth unchanged.
            keep = depth + 1 <= maxDepth;
        }
        if (keep) {
            out.append(bytes.substr(open, end - open));
        } else {
            flattened = true;
            out.push_back(' ');  // the unwrapped element still parts the words around it
        }
        at = end;
    }
    if (!flattened) {
        return std::nullopt;
    }
    return out;
}

std::string WithoutDoctype(std::string_view bytes) {
    std::size_t at = 0;
    while ((at = bytes.find("<!", at)) != std::string_view::npos) {
        std::size_t end = at;
        // Only the first doctype is removed; the bytes on either side are joined as they are.
        if (Scan(bytes, at, end) == Token::Doctype) {
            return std::string(bytes.substr(0, at)) + std::string(bytes.substr(end));
        }
        // Other '<!' constructs are skipped whole, so a doctype written inside a comment is not
        // taken.
        at = end > at ? end : at + 2;
    }
    return std::string(bytes);
}

}  // namespace engine
