/*
 * Turns CSS text into a StyleSheet. Comments are stripped first, then ParseBlock walks the
 * statements and ParseStatement routes each one: @import, @page, @font-face, @media or a plain
 * rule. A plain rule's selector list is split at its top-level commas, and each selector becomes
 * its own CssRule, carrying a copy of the block's declarations, a specificity and a media index.
 * Once parsing ends, index files every rule under its last compound's id, first class or tag.
 * MediaApplies judges media types while parsing, and MediaMatches later tests width, height and
 * orientation conditions against a given screen size.
 */
#include "engine/css.h"
#include "engine/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace engine {

namespace {

// Returns a copy without leading or trailing whitespace; an all-space input gives an empty string.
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
    // depth counts only the chosen bracket pair. The character at `at` is expected to be `open`,
    // which raises depth to 1, and the close that brings depth back to 0 is returned.
    int depth = 0;
    char quote = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == '\\') {
                // Inside a quoted string, a backslash skips the next character, so \" does not end
                // the string.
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

// Bytes from 0x80 up count as name characters, so UTF-8 encoded non-ASCII identifiers read as
// names.
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Advances i over name characters and backslash escapes, where each escape takes two bytes. The
// returned name keeps the escaped byte and drops the backslash, so "a\.b" gives "a.b". Hex escapes
// stay as digits: "\31" gives "31".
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
    // Spaces are removed first, so "2n + 1" reads as "2n+1".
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
        // No 'n' means a plain index: "3" gives a=0 and b=3. The whole text must be a number, so
        // an empty string or "3x" fails.
        return !text.empty() && *end == 0;
    }
    // The text before 'n' gives a and the text after gives b. For example, "-n+3" has left "-" and
    // right "+3", giving a=-1 and b=3, while "n" alone gives a=1 and b=0.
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
        // An offset must carry its own sign: "2n1" is rejected, and a lone "+" fails because
        // strtol reads no digits from it.
        if (*end || (right[0] != '+' && right[0] != '-')) {
            return false;
        }
    }
    return true;
}

// Declared ahead because the :not handling in ParsePseudo parses whole selectors.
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
            // depth never drops below zero, so a stray ')' cannot hide the commas after it.
            depth = std::max(0, depth - 1);
        } else if (c == ',' && depth == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Any name other than these four gives None, which callers read as "not a pseudo-element".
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
    // i starts just past the ':'. An argument in parentheses is taken whole, with nesting, and i
    // moves past its ')'; an unclosed '(' fails the selector.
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
    // Simple pseudo-classes take no argument. Several names share one kind: link and any-link map
    // to Link, and the interaction states all map to Never.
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
        // The guard's destructor lowers depth on every return below, including the failing ones.
        struct Nesting {
            Nesting() { ++depth; }
            ~Nesting() { --depth; }
        } nesting;
        std::uint32_t heaviest = 0;
        // Marks where this :not's negations begin, so a failing part removes only what this call
        // added.
        std::size_t first = compound.negations.size();
        for (std::string_view part : SplitSelectorList(argument)) {
            std::optional<CssRule> inner = ParseSelector(Trim(part));
            // A part that fails to parse, or that holds a pseudo-element, rejects the whole :not
            // and so the whole selector. An empty argument gives one empty part, which
            // ParseSelector rejects.
            if (!inner || inner->pseudoElement != PseudoElement::None) {
                compound.negations.resize(first);
                return false;
            }
            // The :not weighs as its heaviest part: ":not(#a, .b)" adds 10000, the weight of #a.
            heaviest = std::max(heaviest, inner->specificity);
            compound.negations.push_back(std::move(inner->selector));
        }
        specificity += heaviest;
        return compound.negations.size() > first;
    }
    // Every other pseudo-class weighs 100, like a class. When the name turns out unknown, the
    // caller drops the selector, so the added weight has no effect.
    specificity += 100;
    for (const auto& entry : kSimple) {
        // A simple pseudo-class written with an argument, such as ":first-child(x)", matches no
        // entry here and none in kNth, so it fails.
        if (name == entry.name && argument.empty()) {
            compound.pseudos.push_back({entry.kind, 0, 1});
            return true;
        }
    }
    for (const auto& entry : kNth) {
        CssPseudoTest test{entry.kind, 0, 1};
        // ParseNth overwrites the defaults. A malformed argument such as ":nth-child(foo)" fails
        // ParseNth, and the loop falls through to false.
        if (name == entry.name && ParseNth(argument, test.a, test.b)) {
            compound.pseudos.push_back(test);
            return true;
        }
    }
    return false;  // :lang(), :target ...: the rule never applies here
}

// i points at '['. The first ']' after it ends the test, and i moves past that ']'.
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
    // For "[lang|=en]", the '|' at index 4 is followed by '=', so op is 4. For "[ns|attr]", the
    // '|' has no '=' after it, so no operator is found and the test only asks that the attribute
    // exists.
    for (std::size_t j = 0; j < inside.size() && op == std::string_view::npos; ++j) {
        if (inside[j] == '=' ||
            (std::string_view("~|^$*").find(inside[j]) != std::string_view::npos &&
             j + 1 < inside.size() && inside[j + 1] == '=')) {
            op = j;
        }
    }
    // With no operator, substr(0, npos) takes the whole inside text as the name.
    std::string name = Trim(inside.substr(0, op));
    if (std::size_t bar = name.find('|'); bar != std::string::npos) {
        name = name.substr(bar + 1);  // a namespace prefix
    }
    // Attribute names are lowercased and compared as lowercase; an empty name, as in "[=x]",
    // fails.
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
        // A value in matching quotes loses them. An unquoted value keeps only its first word, so
        // "[a=b i]" gives "b".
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

// Reads the selector in one pass, building compounds joined by combinators. pending holds the
// combinator seen since the last compound, with ' ' standing for descendant. The per-kind counters
// are combined into specificity at the end. Any text it cannot read gives nullopt, which callers
// treat as dropping this selector alone.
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
            // Whitespace after a compound becomes a descendant combinator unless an explicit one
            // follows. In "a > b", the space sets ' ', then '>' replaces it, and the next space
            // leaves '>' in place. Leading whitespace is ignored.
            if (!rule.selector.empty() && pending == 0) {
                pending = ' ';
            }
            ++i;
            continue;
        }
        if (c == '>' || c == '+' || c == '~') {
            // A leading combinator, or two explicit ones in a row as in "a > + b", is rejected.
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
            // '*' adds no weight and only opens the compound. A '*' or a tag is accepted only as
            // the first part of a compound.
            if (c == '*' && !any) {
                ++i;
                any = true;
                if (i < text.size() && text[i] == '|') {
                    ++i;  // *|name
                }
            } else if (IsNameChar(c) && !any) {
                // Tag names are lowercased. Ids and classes keep their case.
                compound.tag = AsciiLower(ReadName(text, i));
                if (i < text.size() && text[i] == '|') {
                    ++i;  // ns|name
                    // In "ns|name" only the local name is kept; "*|name" is handled the same way
                    // above.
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
                // An attribute test weighs the same as a class.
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
                    // A pseudo-element weighs as a tag. The break ends the compound, and the outer
                    // loop then accepts only whitespace after it. A one-colon name such as
                    // ":before(x)", which is followed by '(', goes to ParsePseudo instead and
                    // fails there.
                    rule.pseudoElement = element;
                    ++tags;
                    i = after;
                    any = true;
                    break;
                }
                // i still points just past the single ':' here, which is where ParsePseudo expects
                // it.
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
        // A compound must end at whitespace, a combinator or the end of the text, so "a)" fails
        // here.
        if (i < text.size() && !IsSpace(text[i]) && text[i] != '>' && text[i] != '+' &&
            text[i] != '~') {
            return std::nullopt;
        }
        rule.selector.push_back(std::move(compound));
        pending = 0;
    }
    // A trailing explicit combinator, as in "a >", is rejected. Trailing whitespace leaves pending
    // at ' ', which is accepted.
    if (rule.selector.empty() || (pending != 0 && pending != ' ')) {
        return std::nullopt;
    }
    // Worked example: "#main ul li.note:first-child" counts one id (10000), one class (100), two
    // tags (2) and a pseudo-class (100), giving 10202.
    rule.specificity = ids * 10000 + classes * 100 + tags + pseudoClasses;
    return rule;
}

// Trims, then removes one pair of matching outer quotes if present.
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
            // The match was found in the substring starting at i, so it is shifted back to a
            // position in the whole text.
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

// Reads only family, weight, style and src; a later declaration of the same property replaces an
// earlier one. Weight accepts "bold" or a number from 100 to 900, read by atoi, so "600" gives
// 600. Any other weight leaves face.weight unchanged.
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
            // Any font-style other than italic or oblique sets italic to false.
            face.italic = value == "italic" || value == "oblique";
        } else if (declaration.property == "src") {
            // Only url(...) references are collected; local(...) entries contain no "url(" and are
            // skipped.
            face.sources = Urls(declaration.value, false);
        }
    }
    return face;
}

void ParseBlock(std::string_view text, StyleSheet& sheet, bool topLevel, std::uint16_t media);

// Handles the one statement that starts at i, which is not whitespace, and always moves i past it.
void ParseStatement(std::string_view text, std::size_t& i, StyleSheet& sheet, bool topLevel,
                    std::uint16_t media) {
    std::size_t open = text.find('{', i);
    std::size_t semicolon = text.find(';', i);
    // An at-rule whose ';' comes before any '{' is a one-line statement, such as @import or
    // @charset.
    if (text[i] == '@' && semicolon != std::string_view::npos &&
        (open == std::string_view::npos || semicolon < open)) {
        std::string statement = Trim(text.substr(i, semicolon - i));
        i = semicolon + 1;
        // Only before every rule, as CSS has it; later ones are ignored.
        if (topLevel && sheet.rules.empty() && AsciiLower(statement.substr(0, 7)) == "@import") {
            // The media list follows the last ')' or quote of the address. For "@import url(a.css)
            // screen", rest is " url(a.css) screen" and the media text is " screen".
            std::string rest = statement.substr(7);
            auto urls = Urls(rest, true);
            std::size_t close = rest.find(')');
            std::size_t lastQuote = rest.find_last_of("\"'");
            std::size_t mediaStart = std::max(close == std::string::npos ? 0 : close + 1,
                                              lastQuote == std::string::npos ? 0 : lastQuote + 1);
            // An import whose media does not apply is dropped at parse time; only the first
            // address is kept.
            if (!urls.empty() && MediaApplies(rest.substr(mediaStart))) {
                sheet.imports.push_back(urls.front());
            }
        }
        return;  // @charset, @namespace
    }
    // With no '{' left, the remaining text cannot form a rule and is skipped.
    if (open == std::string_view::npos) {
        i = text.size();
        return;
    }
    // An unclosed block runs to the end of the text.
    std::size_t close = MatchingBrace(text, open);
    std::string prelude = Trim(text.substr(i, open - i));
    std::string_view body =
        text.substr(open + 1, (close == std::string_view::npos ? text.size() : close) - open - 1);
    i = close == std::string_view::npos ? text.size() : close + 1;
    if (!prelude.empty() && prelude[0] == '@') {
        std::string lower = AsciiLower(prelude);
        // rfind(prefix, 0) == 0 tests for a prefix.
        if (lower.rfind("@page", 0) == 0) {
            auto declarations = ParseDeclarations(body);
            // Declarations from every @page rule build up in order. Page selectors such as :first
            // are not told apart.
            sheet.page.insert(sheet.page.end(), declarations.begin(), declarations.end());
        } else if (lower.rfind("@font-face", 0) == 0) {
            CssFontFace face = ParseFontFace(body);
            // A face without a family or without any url source is dropped.
            if (!face.family.empty() && !face.sources.empty()) {
                sheet.fontFaces.push_back(std::move(face));
            }
        } else if (lower.rfind("@media", 0) == 0 && MediaApplies(prelude.substr(6))) {
            std::uint16_t inner = media;
            if (prelude.find('(') != std::string::npos && sheet.media.size() < 0xFFFF) {
                sheet.media.push_back(Trim(std::string_view(prelude).substr(6)));
                inner = static_cast<std::uint16_t>(sheet.media.size());
            }
            // topLevel is false inside the block, so an @import there is never taken.
            ParseBlock(body, sheet, false, inner);
        }
        return;  // @keyframes, @supports ...
    }
    // Declarations are parsed once and copied into each rule of the list. A selector that fails
    // drops only itself, so "p, p::selection" still yields the p rule.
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

// Whitespace, stray ';' and stray '}' between statements are skipped. Since ParseStatement always
// advances i, malformed input cannot stall the loop.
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

// Splits at each ';' outside quotes and parentheses, so "url(data:a;b)" stays whole, and a virtual
// ';' at the end flushes the last declaration. Each part splits at its first ':'. The property is
// lowercased, and the value keeps its case. A trailing "!important", in any case and with spaces
// allowed, is detected through the last '!': "color: Red !IMPORTANT" gives color, "Red",
// important. Parts without a colon, or with an empty property or value, are skipped.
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
    // Comments are stripped from the whole text first, so every later step sees each one as a
    // single space.
    std::string text = StripComments(input);
    // The outermost block is parsed with topLevel set and media index 0.
    ParseBlock(text, sheet, true, 0);
    // index must run after every rule is added, because its buckets hold rule positions.
    sheet.index();
    return sheet;
}

// Files each rule in exactly one bucket, chosen by its last compound: the id if present, else the
// first class, else the tag, else anyElement. ParseSelector never yields an empty selector, so
// back() always has a compound. Positions refer to rules, so index has to be rerun whenever rules
// change.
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

// Judges media types only. Each comma-separated query is read as an optional "only" or "not", then
// a type, and its conditions are ignored; the list applies if any query does. "print, screen and
// (min-width: 40em)" is true through screen, "not print" is true, "print" is false, and an empty
// text is true.
bool MediaApplies(std::string_view queries) {
    std::string text = AsciiLower(Trim(queries));
    if (text.empty()) {
        return true;
    }
    std::size_t start = 0;
    for (std::size_t j = 0; j <= text.size(); ++j) {
        if (j != text.size() && text[j] != ',') {
            continue;
        }
        std::string query = Trim(std::string_view(text).substr(start, j - start));
        start = j + 1;
        bool negated = false;
        std::size_t i = 0;
        auto word = [&] {
            while (i < query.size() && IsSpace(query[i])) {
                ++i;
            }
            std::size_t from = i;
            while (i < query.size() && (IsNameChar(query[i]))) {
                ++i;
            }
            return query.substr(from, i - from);
        };
        std::string type = word();
        if (type == "only") {
            type = word();
        } else if (type == "not") {
            negated = true;
            type = word();
        }
        if (type.empty() && !query.empty() && query[0] == '(') {
            type = "all";  // conditions alone: taken as met, a reader's screen is a screen
        }
        // all, screen and handheld are the types that apply. A "not" flips the result, so "not
        // screen" is false.
        bool matches = type == "all" || type == "screen" || type == "handheld";
        if (matches != negated) {
            return true;
        }
    }
    return false;
}

namespace {

// One "(feature: value)" condition against the screen.
bool ConditionHolds(std::string condition, float width, float height) {
    std::size_t colon = condition.find(':');
    std::string feature = Trim(std::string_view(condition).substr(0, colon));
    std::string value =
        colon == std::string::npos ? "" : Trim(std::string_view(condition).substr(colon + 1));
    if (feature == "orientation") {
        return value == "portrait" ? height >= width : value == "landscape" ? width > height : true;
    }
    int bound = 0;  // -1 max, 1 min
    if (feature.rfind("min-", 0) == 0) {
        bound = 1;
        feature = feature.substr(4);
    } else if (feature.rfind("max-", 0) == 0) {
        bound = -1;
        feature = feature.substr(4);
    }
    // The "device-" prefix is dropped, so min-device-width is tested like min-width against the
    // same screen size.
    if (feature.rfind("device-", 0) == 0) {
        feature = feature.substr(7);
    }
    double actual;
    double wanted;
    char* end = nullptr;
    if (feature == "aspect-ratio") {
        actual = height > 0 ? width / height : 1;
        double a = std::strtod(value.c_str(), &end);
        std::size_t slash = value.find('/');
        // "16/9" gives a=16, b=9. A bare number such as "2" divides by 1.
        double b = slash == std::string::npos ? 1 : std::atof(value.c_str() + slash + 1);
        if (end == value.c_str() || b <= 0) {
            return true;
        }
        wanted = a / b;
    } else if (feature == "width" || feature == "height") {
        actual = feature == "width" ? width : height;
        wanted = std::strtod(value.c_str(), &end);
        if (end == value.c_str()) {
            return true;
        }
        std::string unit = AsciiLower(Trim(end));
        // Lengths are converted to pixels at 16 per em or rem, 96 per inch and 96/72 per point;
        // any other unit counts as pixels. So "(max-width: 30em)" holds when width is 480 or less.
        wanted *= unit == "em" || unit == "rem" ? 16
                  : unit == "pt"                ? 96.0 / 72
                  : unit == "in"                ? 96
                                                : 1;
    } else {
        return true;  // resolution, color, monochrome ...: taken as met
    }
    // A min- feature needs at least the wanted value, a max- feature at most, and a bare feature
    // an exact match.
    return bound > 0 ? actual >= wanted : bound < 0 ? actual <= wanted : actual == wanted;
}

}  // namespace

// Each query must first pass the type test in MediaApplies, and then every parenthesized condition
// in it must hold; one passing query makes the list match. With width 500, "screen and (min-width:
// 600px), print" is false, and an empty text is true.
bool MediaMatches(std::string_view queries, float width, float height) {
    std::string text = AsciiLower(std::string(queries));
    std::size_t start = 0;
    for (std::size_t j = 0; j <= text.size(); ++j) {
        if (j != text.size() && text[j] != ',') {
            continue;
        }
        std::string query = text.substr(start, j - start);
        start = j + 1;
        if (!MediaApplies(query)) {
            continue;
        }
        bool negated = Trim(query).rfind("not", 0) == 0;
        bool holds = true;
        // Conditions are read from each '(' to the next ')'; an unclosed one stops the scan and
        // keeps the result so far.
        for (std::size_t open = query.find('('); open != std::string::npos;
             open = query.find('(', open + 1)) {
            std::size_t close = query.find(')', open);
            if (close == std::string::npos) {
                break;
            }
            holds =
                holds && ConditionHolds(query.substr(open + 1, close - open - 1), width, height);
        }
        // "not TYPE ..." passed MediaApplies only with another type: it holds whatever follows.
        if (holds || negated) {
            return true;
        }
    }
    return false;
}

// Lookup is exact and case-sensitive, so it expects lowercase names such as ParseDeclarations
// produces. Names starting with '-', and every font-variant- longhand, count as known without a
// table entry.
bool IsKnownProperty(const std::string& property) {
    static const char* const kKnown[] = {"display",
                                         "font",
                                         "font-family",
                                         "font-size",
                                         "font-style",
                                         "font-weight",
                                         "font-variant",
                                         "font-variant-caps",
                                         "color",
                                         "background",
                                         "background-color",
                                         "line-height",
                                         "text-align",
                                         "text-indent",
                                         "white-space",
                                         "margin",
                                         "margin-top",
                                         "margin-right",
                                         "margin-bottom",
                                         "margin-left",
                                         "padding",
                                         "padding-top",
                                         "padding-right",
                                         "padding-bottom",
                                         "padding-left",
                                         "border",
                                         "border-top",
                                         "border-right",
                                         "border-bottom",
                                         "border-left",
                                         "border-width",
                                         "border-style",
                                         "border-color",
                                         "border-top-width",
                                         "border-right-width",
                                         "border-bottom-width",
                                         "border-left-width",
                                         "border-top-style",
                                         "border-right-style",
                                         "border-bottom-style",
                                         "border-left-style",
                                         "border-top-color",
                                         "border-right-color",
                                         "border-bottom-color",
                                         "border-left-color",
                                         "text-decoration",
                                         "text-decoration-line",
                                         "vertical-align",
                                         "list-style",
                                         "list-style-type",
                                         "list-style-position",
                                         "list-style-image",
                                         "page-break-before",
                                         "page-break-after",
                                         "page-break-inside",
                                         "break-before",
                                         "break-after",
                                         "break-inside",
                                         "visibility",
                                         "width",
                                         "height",
                                         "max-width",
                                         "max-height",
                                         "min-width",
                                         "min-height",
                                         "float",
                                         "clear",
                                         "text-transform",
                                         "letter-spacing",
                                         "word-spacing",
                                         "orphans",
                                         "widows",
                                         "hyphens",
                                         "-webkit-hyphens",
                                         "-epub-hyphens",
                                         "-moz-hyphens",
                                         "adobe-hyphenate",
                                         "border-collapse",
                                         "border-spacing",
                                         "border-radius",
                                         "direction",
                                         "unicode-bidi",
                                         "text-rendering",
                                         "font-kerning",
                                         "overflow",
                                         "position",
                                         "top",
                                         "left",
                                         "right",
                                         "bottom",
                                         "z-index",
                                         "src",
                                         "size",
                                         "cursor",
                                         "outline",
                                         "box-sizing",
                                         "text-shadow",
                                         "box-shadow",
                                         "opacity",
                                         "quotes",
                                         "content",
                                         "counter-reset",
                                         "counter-increment",
                                         "word-wrap",
                                         "overflow-wrap",
                                         "word-break",
                                         "table-layout",
                                         "caption-side",
                                         "empty-cells",
                                         "font-stretch",
                                         "text-align-last",
                                         "text-justify",
                                         "-webkit-text-size-adjust",
                                         "text-size-adjust",
                                         "-epub-text-size-adjust",
                                         "clip"};
    if ((!property.empty() && property[0] == '-') || property.rfind("font-variant-", 0) == 0) {
        return true;  // vendor extensions are ignored knowingly
    }
    // A linear scan over the table.
    for (const char* known : kKnown) {
        if (property == known) {
            return true;
        }
    }
    return false;
}

const StyleSheet& DefaultStyleSheet() {
    // Parsed once, on the first call. A function-local static is initialized only once, even when
    // several threads make that first call together. The sheet goes through the same parser and
    // indexing as any other, so its selectors get ordinary specificity and media index 0.
    static const StyleSheet sheet = ParseStyleSheet(R"css(
html, body, div, p, h1, h2, h3, h4, h5, h6, blockquote, pre, ul, ol, dl, dt, dd, address,
section, article, aside, header, footer, nav, figure, figcaption, main, center, hr, form,
fieldset, legend, details, summary, table, caption, thead, tbody, tfoot, tr, td, th,
hgroup, dialog { display: block }
li { display: list-item }
tr { display: table-row }
td, th { padding: 0.1em 0.2em }
th { text-align: center }
head, script, style, title, meta, link, template, base { display: none }
noscript { display: block }
annotation, annotation-xml, rp { display: none }
math[display=block] { display: block; text-align: center }
body { font-family: serif; color: #000000; }
p { margin-top: 0.5em; margin-bottom: 0.5em }
h1 { font-size: 1.6em; font-weight: bold; margin: 0.67em 0 }
h2 { font-size: 1.4em; font-weight: bold; margin: 0.75em 0 }
h3 { font-size: 1.2em; font-weight: bold; margin: 0.83em 0 }
h4 { font-size: 1em; font-weight: bold; margin: 1em 0 }
h5 { font-size: 0.9em; font-weight: bold; margin: 1em 0 }
h6 { font-size: 0.8em; font-weight: bold; margin: 1em 0 }
h1, h2, h3, h4, h5, h6 { page-break-after: avoid }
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
hr { margin: 0.5em 0; border: 1px inset; color: gray; height: 0 }
sup { vertical-align: super; font-size: smaller }
sub { vertical-align: sub; font-size: smaller }
u, ins { text-decoration: underline }
s, strike, del { text-decoration: line-through }
small { font-size: smaller }
big { font-size: larger }
center, caption { text-align: center }
q::before { content: open-quote }
q::after { content: close-quote }
[dir] { unicode-bidi: isolate }
[dir=rtl] { direction: rtl }
[dir=ltr] { direction: ltr }
[dir=auto] { direction: auto; unicode-bidi: plaintext }
bdo[dir] { unicode-bidi: isolate-override }
[dir=rtl] ul, [dir=rtl] ol, ul[dir=rtl], ol[dir=rtl] { padding-left: 0; padding-right: 2em }
)css");
    return sheet;
}

}  // namespace engine
