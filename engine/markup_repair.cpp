#include "engine/markup_repair.h"

#include <vector>

namespace engine {

namespace {

enum class Token { Text, Start, End, Empty, Doctype, Other };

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
        std::size_t i = at + 2;
        int brackets = 0;
        char quote = 0;
        for (; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                brackets = brackets > 0 ? brackets - 1 : 0;
            } else if (c == '>' && brackets == 0) {
                break;
            }
        }
        end = i < bytes.size() ? i + 1 : bytes.size();
        return rest.size() >= 9 &&
                       (rest.substr(2, 7) == "DOCTYPE" || rest.substr(2, 7) == "doctype")
                   ? Token::Doctype
                   : Token::Other;
    }
    const bool closing = rest.substr(0, 2) == "</";
    std::size_t i = at + 1;
    char quote = 0;
    for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    end = i < bytes.size() ? i + 1 : bytes.size();
    if (closing) {
        return Token::End;
    }
    return i < bytes.size() && i > at && bytes[i - 1] == '/' ? Token::Empty : Token::Start;
}

}  // namespace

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
        bool keep = true;
        if (token == Token::Start) {
            keep = ++depth <= maxDepth;
        } else if (token == Token::End) {
            keep = depth <= maxDepth;
            depth = depth > 0 ? depth - 1 : 0;
        } else if (token == Token::Empty) {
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
        if (Scan(bytes, at, end) == Token::Doctype) {
            return std::string(bytes.substr(0, at)) + std::string(bytes.substr(end));
        }
        at = end > at ? end : at + 2;
    }
    return std::string(bytes);
}

}  // namespace engine
