#include "engine/css.h"
#include "engine/ascii_case.h"
#include "engine/css_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace engine {

namespace {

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

// Index of the `close` that ends the `open` bracket at `at` (nested brackets and quoted text
// skipped), or npos.
std::size_t MatchingClose(std::string_view text, std::size_t at, char open, char close) {
    int depth = 0;
    char quote = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == '\\') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Index of the '}' closing the block whose '{' is at `open`, or npos.
std::size_t MatchingBrace(std::string_view text, std::size_t open) {
    return MatchingClose(text, open, '{', '}');
}

std::string ReadName(std::string_view text, std::size_t& i) {
    std::size_t start = i;
    while (i < text.size() && (IsNameChar(text[i]) || text[i] == '\\')) {
        i += text[i] == '\\' && i + 1 < text.size() ? 2 : 1;
    }
    std::string name;
    for (std::size_t k = start; k < i; ++k) {
        if (text[k] != '\\') {
            name.push_back(text[k]);
        } else if (k + 1 < i) {
            name.push_back(text[++k]);
        }
    }
    return name;
}

// "odd", "even", "3", "2n+1", "-n+3" into a and b; false when malformed.
bool ParseNth(std::string text, int& a, int& b) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return IsSpace(c); }),
               text.end());
    text = AsciiLower(text);
    if (text == "odd") {
        a = 2, b = 1;
        return true;
    }
    if (text == "even") {
        a = 2, b = 0;
        return true;
    }
    std::size_t n = text.find('n');
    char* end = nullptr;
    if (n == std::string::npos) {
        a = 0;
        b = static_cast<int>(std::strtol(text.c_str(), &end, 10));
        return !text.empty() && *end == 0;
    }
    std::string left = text.substr(0, n), right = text.substr(n + 1);
    if (left.empty() || left == "+") {
        a = 1;
    } else if (left == "-") {
        a = -1;
    } else {
        a = static_cast<int>(std::strtol(left.c_str(), &end, 10));
        if (*end) {
            return false;
        }
    }
    b = 0;
    if (!right.empty()) {
        b = static_cast<int>(std::strtol(right.c_str(), &end, 10));
        if (*end || (right[0] != '+' && right[0] != '-')) {
            return false;
        }
    }
    return true;
}

std::optional<CssRule> ParseSelector(std::string_view text);

// Index of the ')' closing the '(' at `open` (nested parentheses and quotes skipped), or npos.
std::size_t MatchingParen(std::string_view text, std::size_t open) {
    return MatchingClose(text, open, '(', ')');
}

// Splits a selector list at its top-level commas.
std::vector<std::string_view> SplitSelectorList(std::string_view text) {
    std::vector<std::string_view> parts;
    int depth = 0;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ',';
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'' || c == '[') {
            quote = c == '[' ? ']' : c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            depth = std::max(0, depth - 1);
        } else if (c == ',' && depth == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

PseudoElement PseudoElementNamed(const std::string& name) {
    return name == "first-line"     ? PseudoElement::FirstLine
           : name == "first-letter" ? PseudoElement::FirstLetter
           : name == "before"       ? PseudoElement::Before
           : name == "after"        ? PseudoElement::After
                                    : PseudoElement::None;
}

// A pseudo-class after its ':'; adds what it weighs to `specificity`.
bool ParsePseudo(std::string_view text, std::size_t& i, CssCompound& compound,
                 std::uint32_t& specificity) {
    std::string name = AsciiLower(ReadName(text, i));
    std::string argument;
    if (i < text.size() && text[i] == '(') {
        std::size_t close = MatchingParen(text, i);
        if (close == std::string_view::npos) {
            return false;
        }
        argument = std::string(text.substr(i + 1, close - i - 1));
        i = close + 1;
    }
    static const struct {
        const char* name;
        CssPseudo kind;
    } kSimple[] = {{"first-child", CssPseudo::FirstChild},
                   {"last-child", CssPseudo::LastChild},
                   {"only-child", CssPseudo::OnlyChild},
                   {"first-of-type", CssPseudo::FirstOfType},
                   {"last-of-type", CssPseudo::LastOfType},
                   {"only-of-type", CssPseudo::OnlyOfType},
                   {"empty", CssPseudo::Empty},
                   {"root", CssPseudo::Root},
                   {"link", CssPseudo::Link},
                   {"any-link", CssPseudo::Link},
                   {"visited", CssPseudo::Never},
                   {"hover", CssPseudo::Never},
                   {"active", CssPseudo::Never},
                   {"focus", CssPseudo::Never},
                   {"focus-within", CssPseudo::Never},
                   {"focus-visible", CssPseudo::Never}},
      kNth[] = {{"nth-child", CssPseudo::NthChild},
                {"nth-last-child", CssPseudo::NthLastChild},
                {"nth-of-type", CssPseudo::NthOfType},
                {"nth-last-of-type", CssPseudo::NthLastOfType}};
    if (name == "not") {
        // A list of selectors, none of which may match; it weighs as its heaviest one. Nested
        // a few deep at most: a sheet cannot make parsing or matching recurse without end.
        static thread_local int depth = 0;
        if (depth >= 4) {
            return false;
        }
        struct Nesting {
            Nesting() { ++depth; }
            ~Nesting() { --depth; }
        } nesting;
        std::uint32_t heaviest = 0;
        std::size_t first = compound.negations.size();
        for (std::string_view part : SplitSelectorList(argument)) {
            std::optional<CssRule> inner = ParseSelector(Trim(part));
            if (!inner || inner->pseudoElement != PseudoElement::None) {
                compound.negations.resize(first);
                return false;
            }
            heaviest = std::max(heaviest, inner->specificity);
            compound.negations.push_back(std::move(inner->selector));
        }
        specificity += heaviest;
        return compound.negations.size() > first;
    }
    specificity += 100;
    for (const auto& entry : kSimple) {
        if (name == entry.name && argument.empty()) {
            compound.pseudos.push_back({entry.kind, 0, 1});
            return true;
        }
    }
    for (const auto& entry : kNth) {
        CssPseudoTest test{entry.kind, 0, 1};
        if (name == entry.name && ParseNth(argument, test.a, test.b)) {
            compound.pseudos.push_back(test);
            return true;
        }
    }
    return false;  // :lang(), :target ...: the rule never applies here
}

bool ParseAttribute(std::string_view text, std::size_t& i, CssCompound& compound) {
    std::size_t close = text.find(']', i);
    if (close == std::string_view::npos) {
        return false;
    }
    std::string_view inside = text.substr(i + 1, close - i - 1);
    i = close + 1;
    CssAttributeTest test;
    // The operator: "=" or one of "~|^$*" before "="; a bar before a name is a namespace's.
    std::size_t op = std::string_view::npos;
    for (std::size_t j = 0; j < inside.size() && op == std::string_view::npos; ++j) {
        if (inside[j] == '=' ||
            (std::string_view("~|^$*").find(inside[j]) != std::string_view::npos &&
             j + 1 < inside.size() && inside[j + 1] == '=')) {
            op = j;
        }
    }
    std::string name = Trim(inside.substr(0, op));
    if (std::size_t bar = name.find('|'); bar != std::string::npos) {
        name = name.substr(bar + 1);  // a namespace prefix
    }
    test.name = AsciiLower(name);
    if (test.name.empty()) {
        return false;
    }
    if (op != std::string_view::npos) {
        char c = inside[op];
        std::size_t valueStart = op + 1;
        if (c != '=') {
            if (op + 1 >= inside.size() || inside[op + 1] != '=') {
                return false;
            }
            valueStart = op + 2;
            test.kind = c == '~'   ? CssAttributeTest::Kind::Word
                        : c == '|' ? CssAttributeTest::Kind::DashStart
                        : c == '^' ? CssAttributeTest::Kind::Prefix
                        : c == '$' ? CssAttributeTest::Kind::Suffix
                                   : CssAttributeTest::Kind::Contains;
        } else {
            test.kind = CssAttributeTest::Kind::Equals;
        }
        std::string value = Trim(inside.substr(valueStart));
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') &&
            value.back() == value[0]) {
            value = value.substr(1, value.size() - 2);
        } else if (std::size_t space = value.find(' '); space != std::string::npos) {
            value = value.substr(0, space);  // a trailing " i" flag
        }
        test.value = value;
    }
    compound.attributes.push_back(std::move(test));
    return true;
}

std::optional<CssRule> ParseSelector(std::string_view text) {
    CssRule rule;
    std::size_t i = 0;
    char pending = 0;
    std::uint32_t ids = 0, classes = 0, tags = 0, pseudoClasses = 0;
    while (i < text.size()) {
        if (rule.pseudoElement != PseudoElement::None && !IsSpace(text[i])) {
            return std::nullopt;  // a pseudo-element ends the selector
        }
        char c = text[i];
        if (IsSpace(c)) {
            if (!rule.selector.empty() && pending == 0) {
                pending = ' ';
            }
            ++i;
            continue;
        }
        if (c == '>' || c == '+' || c == '~') {
            if (rule.selector.empty() || (pending != 0 && pending != ' ')) {
                return std::nullopt;
            }
            pending = c;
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
            if (c == '*' && !any) {
                ++i;
                any = true;
                if (i < text.size() && text[i] == '|') {
                    ++i;  // *|name
                }
            } else if (IsNameChar(c) && !any) {
                compound.tag = AsciiLower(ReadName(text, i));
                if (i < text.size() && text[i] == '|') {
                    ++i;  // ns|name
                    compound.tag = AsciiLower(ReadName(text, i));
                }
                ++tags;
                any = true;
            } else if (c == '.' || c == '#') {
                ++i;
                std::string name = ReadName(text, i);
                if (name.empty()) {
                    return std::nullopt;
                }
                if (c == '.') {
                    compound.classes.push_back(name);
                    ++classes;
                } else {
                    compound.id = name;
                    ++ids;
                }
                any = true;
            } else if (c == '[') {
                if (!ParseAttribute(text, i, compound)) {
                    return std::nullopt;
                }
                ++classes;
                any = true;
            } else if (c == ':') {
                ++i;
                // "::name", or the four pseudo-elements CSS 2 wrote with one colon.
                const bool doubled = i < text.size() && text[i] == ':';
                std::size_t after = i + (doubled ? 1 : 0);
                std::string name = AsciiLower(ReadName(text, after));
                PseudoElement element = PseudoElementNamed(name);
                if (doubled || (element != PseudoElement::None &&
                                (after >= text.size() || text[after] != '('))) {
                    if (element == PseudoElement::None) {
                        return std::nullopt;  // ::selection, ::marker ...
                    }
                    rule.pseudoElement = element;
                    ++tags;
                    i = after;
                    any = true;
                    break;
                }
                if (!ParsePseudo(text, i, compound, pseudoClasses)) {
                    return std::nullopt;
                }
                any = true;
            } else {
                break;
            }
        }
        if (!any) {
            return std::nullopt;
        }
        if (i < text.size() && !IsSpace(text[i]) && text[i] != '>' && text[i] != '+' &&
            text[i] != '~') {
            return std::nullopt;
        }
        rule.selector.push_back(std::move(compound));
        pending = 0;
    }
    if (rule.selector.empty() || (pending != 0 && pending != ' ')) {
        return std::nullopt;
    }
    rule.specificity = ids * 10000 + classes * 100 + tags + pseudoClasses;
    return rule;
}

std::string Unquote(std::string value) {
    value = Trim(value);
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The references of url(...) and bare strings (as @import allows) in order.
std::vector<std::string> Urls(std::string_view text, bool strings) {
    std::vector<std::string> urls;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t url = AsciiLower(std::string(text.substr(i))).find("url(");
        std::size_t quote = strings ? text.find_first_of("\"'", i) : std::string_view::npos;
        if (url != std::string::npos) {
            url += i;
        }
        if (quote != std::string_view::npos && (url == std::string::npos || quote < url)) {
            std::size_t end = text.find(text[quote], quote + 1);
            if (end == std::string_view::npos) {
                break;
            }
            urls.push_back(std::string(text.substr(quote + 1, end - quote - 1)));
            i = end + 1;
        } else if (url != std::string::npos) {
            std::size_t end = text.find(')', url);
            if (end == std::string_view::npos) {
                break;
            }
            urls.push_back(Unquote(std::string(text.substr(url + 4, end - url - 4))));
            i = end + 1;
        } else {
            break;
        }
    }
    return urls;
}

CssFontFace ParseFontFace(std::string_view body) {
    CssFontFace face;
    for (const CssDeclaration& declaration : ParseDeclarations(body)) {
        std::string value = AsciiLower(declaration.value);
        if (declaration.property == "font-family") {
            face.family = Unquote(declaration.value);
        } else if (declaration.property == "font-weight") {
            if (value == "bold") {
                face.weight = 700;
            } else if (int number = std::atoi(value.c_str()); number >= 100 && number <= 900) {
                face.weight = static_cast<std::uint16_t>(number);
            }
        } else if (declaration.property == "font-style") {
            face.italic = value == "italic" || value == "oblique";
        } else if (declaration.property == "src") {
            face.sources = Urls(declaration.value, false);
        }
    }
    return face;
}

void ParseBlock(std::string_view text, StyleSheet& sheet, bool topLevel, std::uint16_t media);

void ParseStatement(std::string_view text, std::size_t& i, StyleSheet& sheet, bool topLevel,
                    std::uint16_t media) {
    std::size_t open = text.find('{', i);
    std::size_t semicolon = text.find(';', i);
    if (text[i] == '@' && semicolon != std::string_view::npos &&
        (open == std::string_view::npos || semicolon < open)) {
        std::string statement = Trim(text.substr(i, semicolon - i));
        i = semicolon + 1;
        // Only before every rule, as CSS has it; later ones are ignored.
        if (topLevel && sheet.rules.empty() && AsciiLower(statement.substr(0, 7)) == "@import") {
            std::string rest = statement.substr(7);
            auto urls = Urls(rest, true);
            std::size_t close = rest.find(')');
            std::size_t lastQuote = rest.find_last_of("\"'");
            std::size_t mediaStart = std::max(close == std::string::npos ? 0 : close + 1,
                                              lastQuote == std::string::npos ? 0 : lastQuote + 1);
            if (!urls.empty() && MediaApplies(rest.substr(mediaStart))) {
                sheet.imports.push_back(urls.front());
            }
        }
        return;  // @charset, @namespace
    }
    if (open == std::string_view::npos) {
        i = text.size();
        return;
    }
    std::size_t close = MatchingBrace(text, open);
    std::string prelude = Trim(text.substr(i, open - i));
    std::string_view body =
        text.substr(open + 1, (close == std::string_view::npos ? text.size() : close) - open - 1);
    i = close == std::string_view::npos ? text.size() : close + 1;
    if (!prelude.empty() && prelude[0] == '@') {
        std::string lower = AsciiLower(prelude);
        if (lower.rfind("@page", 0) == 0) {
            auto declarations = ParseDeclarations(body);
            sheet.page.insert(sheet.page.end(), declarations.begin(), declarations.end());
        } else if (lower.rfind("@font-face", 0) == 0) {
            CssFontFace face = ParseFontFace(body);
            if (!face.family.empty() && !face.sources.empty()) {
                sheet.fontFaces.push_back(std::move(face));
            }
        } else if (lower.rfind("@media", 0) == 0 && MediaApplies(prelude.substr(6))) {
            std::uint16_t inner = media;
            if (prelude.find('(') != std::string::npos && sheet.media.size() < 0xFFFF) {
                sheet.media.push_back(Trim(std::string_view(prelude).substr(6)));
                inner = static_cast<std::uint16_t>(sheet.media.size());
            }
            ParseBlock(body, sheet, false, inner);
        }
        return;  // @keyframes, @supports ...
    }
    auto declarations = ParseDeclarations(body);
    const bool declaresContent =
        std::any_of(declarations.begin(), declarations.end(),
                    [](const CssDeclaration& d) { return d.property == "content"; });
    for (std::string_view part : SplitSelectorList(prelude)) {
        if (auto rule = ParseSelector(Trim(part))) {
            rule->declarations = declarations;
            rule->declaresContent = declaresContent;
            rule->media = media;
            sheet.rules.push_back(std::move(*rule));
        }
    }
}

void ParseBlock(std::string_view text, StyleSheet& sheet, bool topLevel, std::uint16_t media) {
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (IsSpace(text[i]) || text[i] == ';' || text[i] == '}')) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        ParseStatement(text, i, sheet, topLevel, media);
    }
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
            declaration.property = AsciiLower(Trim(part.substr(0, colon)));
            std::string value = Trim(part.substr(colon + 1));
            std::size_t bang = value.rfind('!');
            if (bang != std::string::npos &&
                AsciiLower(Trim(value.substr(bang + 1))) == "important") {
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
    // Files saved by some editors begin with a UTF-8 byte order mark: not part of the first
    // selector.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (input.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        input.remove_prefix(kByteOrderMark.size());
    }
    StyleSheet sheet;
    std::string text = StripComments(input);
    ParseBlock(text, sheet, true, 0);
    sheet.index();
    return sheet;
}

void StyleSheet::index() {
    byId.clear();
    byClass.clear();
    byTag.clear();
    anyElement.clear();
    for (std::uint32_t i = 0; i < rules.size(); ++i) {
        const CssCompound& last = rules[i].selector.back();
        if (!last.id.empty()) {
            byId[last.id].push_back(i);
        } else if (!last.classes.empty()) {
            byClass[last.classes.front()].push_back(i);
        } else if (!last.tag.empty()) {
            byTag[last.tag].push_back(i);
        } else {
            anyElement.push_back(i);
        }
    }
}

}  // namespace engine
