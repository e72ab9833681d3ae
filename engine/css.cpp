#include "engine/css.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace engine {

namespace {

std::string Trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string StripComments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            std::size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos) {
                break;
            }
            i = end + 1;
            out.push_back(' ');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Index of the '}' closing the block whose '{' is at `open`, or npos.
std::size_t MatchingBrace(std::string_view text, std::size_t open) {
    int depth = 0;
    char quote = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == '\\') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::optional<CssRule> ParseSelector(std::string_view text) {
    CssRule rule;
    std::size_t i = 0;
    char pending = 0;
    std::uint32_t ids = 0, classes = 0, tags = 0;
    while (i < text.size()) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!rule.selector.empty() && pending == 0) {
                pending = ' ';
            }
            ++i;
            continue;
        }
        if (c == '>') {
            if (rule.selector.empty()) {
                return std::nullopt;
            }
            pending = '>';
            ++i;
            continue;
        }
        CssCompound compound;
        compound.combinator = rule.selector.empty() ? 0 : pending;
        if (!rule.selector.empty() && pending == 0) {
            return std::nullopt;
        }
        bool any = false;
        while (i < text.size()) {
            c = text[i];
            if (c == '*') {
                ++i;
                any = true;
            } else if (IsNameChar(c) && !any && compound.tag.empty() && compound.id.empty() &&
                       compound.classes.empty()) {
                std::size_t start = i;
                while (i < text.size() && IsNameChar(text[i])) {
                    ++i;
                }
                compound.tag = Lower(std::string(text.substr(start, i - start)));
                ++tags;
                any = true;
            } else if (c == '.' || c == '#') {
                std::size_t start = ++i;
                while (i < text.size() && IsNameChar(text[i])) {
                    ++i;
                }
                if (i == start) {
                    return std::nullopt;
                }
                std::string name(text.substr(start, i - start));
                if (c == '.') {
                    compound.classes.push_back(name);
                    ++classes;
                } else {
                    compound.id = name;
                    ++ids;
                }
                any = true;
            } else {
                break;
            }
        }
        if (!any) {
            return std::nullopt;  // pseudo-classes, attributes, '+', '~' ...
        }
        if (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
            text[i] != '>') {
            return std::nullopt;
        }
        rule.selector.push_back(std::move(compound));
        pending = 0;
    }
    if (rule.selector.empty() || pending == '>') {
        return std::nullopt;
    }
    rule.specificity = ids * 10000 + classes * 100 + tags;
    return rule;
}

}  // namespace

std::vector<CssDeclaration> ParseDeclarations(std::string_view text) {
    std::vector<CssDeclaration> out;
    std::size_t start = 0;
    char quote = 0;
    int parens = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ';';
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++parens;
        } else if (c == ')') {
            parens = std::max(0, parens - 1);
        } else if (c == ';' && parens == 0) {
            std::string_view part = text.substr(start, i - start);
            start = i + 1;
            std::size_t colon = part.find(':');
            if (colon == std::string_view::npos) {
                continue;
            }
            CssDeclaration declaration;
            declaration.property = Lower(Trim(part.substr(0, colon)));
            std::string value = Trim(part.substr(colon + 1));
            std::size_t bang = value.rfind('!');
            if (bang != std::string::npos && Lower(Trim(value.substr(bang + 1))) == "important") {
                declaration.important = true;
                value = Trim(value.substr(0, bang));
            }
            declaration.value = value;
            if (!declaration.property.empty() && !declaration.value.empty()) {
                out.push_back(std::move(declaration));
            }
        }
    }
    return out;
}

StyleSheet ParseStyleSheet(std::string_view input) {
    StyleSheet sheet;
    std::string text = StripComments(input);
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) ||
                                   text[i] == ';' || text[i] == '}')) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        std::size_t open = text.find('{', i);
        std::size_t semicolon = text.find(';', i);
        if (text[i] == '@' && semicolon != std::string::npos &&
            (open == std::string::npos || semicolon < open)) {
            i = semicolon + 1;  // @import, @charset, @namespace
            continue;
        }
        if (open == std::string::npos) {
            break;
        }
        std::size_t close = MatchingBrace(text, open);
        std::string prelude = Trim(std::string_view(text).substr(i, open - i));
        std::string_view body = std::string_view(text).substr(
            open + 1, (close == std::string::npos ? text.size() : close) - open - 1);
        i = close == std::string::npos ? text.size() : close + 1;
        if (!prelude.empty() && prelude[0] == '@') {
            if (Lower(prelude.substr(0, 5)) == "@page") {
                auto declarations = ParseDeclarations(body);
                sheet.page.insert(sheet.page.end(), declarations.begin(), declarations.end());
            }
            continue;  // @media, @font-face ...: not applied yet
        }
        auto declarations = ParseDeclarations(body);
        std::size_t start = 0;
        for (std::size_t j = 0; j <= prelude.size(); ++j) {
            if (j == prelude.size() || prelude[j] == ',') {
                if (auto rule =
                        ParseSelector(Trim(std::string_view(prelude).substr(start, j - start)))) {
                    rule->declarations = declarations;
                    sheet.rules.push_back(std::move(*rule));
                }
                start = j + 1;
            }
        }
    }
    return sheet;
}

const StyleSheet& DefaultStyleSheet() {
    static const StyleSheet sheet = ParseStyleSheet(R"css(
html, body, div, p, h1, h2, h3, h4, h5, h6, blockquote, pre, ul, ol, dl, dt, dd, address,
section, article, aside, header, footer, nav, figure, figcaption, main, center, hr, form,
fieldset, legend, details, summary, table, caption, thead, tbody, tfoot, tr, td, th,
hgroup, dialog { display: block }
li { display: list-item }
head, script, style, title, meta, link, template, noscript, base { display: none }
body { font-family: serif; color: #000000; }
p { margin-top: 0.5em; margin-bottom: 0.5em }
h1 { font-size: 1.6em; font-weight: bold; margin: 0.67em 0 }
h2 { font-size: 1.4em; font-weight: bold; margin: 0.75em 0 }
h3 { font-size: 1.2em; font-weight: bold; margin: 0.83em 0 }
h4 { font-size: 1em; font-weight: bold; margin: 1em 0 }
h5 { font-size: 0.9em; font-weight: bold; margin: 1em 0 }
h6 { font-size: 0.8em; font-weight: bold; margin: 1em 0 }
b, strong, th, dt { font-weight: bold }
i, em, cite, var, dfn, address { font-style: italic }
a { color: #0000EE; text-decoration: underline }
ul, ol { margin: 0.5em 0; padding-left: 2em }
ul { list-style-type: disc }
ol { list-style-type: decimal }
dd { margin-left: 2em }
blockquote, figure { margin: 0.5em 2em }
pre { white-space: pre; font-family: monospace; margin: 0.5em 0 }
code, tt, kbd, samp { font-family: monospace }
hr { margin: 0.5em 0 }
sup { vertical-align: super; font-size: smaller }
sub { vertical-align: sub; font-size: smaller }
u, ins { text-decoration: underline }
s, strike, del { text-decoration: line-through }
small { font-size: smaller }
big { font-size: larger }
center, caption { text-align: center }
)css");
    return sheet;
}

}  // namespace engine
