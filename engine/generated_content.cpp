/*
 * Turns a pseudo-element's `content` value into text, and keeps the counters and quote nesting
 * that text draws on while a document is walked in order. A small tokenizer splits `content`,
 * `quotes`, counter lists and function arguments into quoted strings, functions and lower-cased
 * words. CounterText draws one counter value in a list style. GeneratedContent holds its counters
 * in a vector used as a stack, innermost last, and tags each with the scope whose children see it.
 * enter applies resets and then increments, value and text read the innermost match, and
 * leaveChildren pops what a scope created, so the calls must follow document order. quoteDepth_
 * lasts across text calls, so each open-quote raises the level for every later close-quote.
 */
#include "engine/generated_content.h"
#include "engine/ascii_case.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/base/text.h"

namespace engine {

namespace {

// The cast keeps the bytes of UTF-8 text, which are negative as plain char, inside the range
// std::isspace accepts.
bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Zero, surrogates and values past U+10FFFF become U+FFFD before encoding, so an escape such as \0
// or \D800 never puts a NUL or an unpaired surrogate into the text.
void AppendCodePoint(std::string& out, std::uint32_t code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
    }
    // g_unichar_to_utf8 writes at most six bytes and returns how many it wrote, for example 3 for
    // U+FFFD.
    char bytes[6];
    out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(code, bytes)));
}

// The tokens of a value: quoted strings (escapes undone, kind 's'), functions with their
// arguments as written (kind 'f', name lower case) and bare words (kind 'w', lower case).
struct Token {
    char kind = 'w';
    std::string name;
    std::string text;
};

// `i` points at the opening quote on entry and ends just past the closing one. Only the same quote
// character closes the string, so a double quote inside single quotes is kept as text.
std::string ReadString(std::string_view value, std::size_t& i) {
    const char quote = value[i++];
    std::string out;
    while (i < value.size() && value[i] != quote) {
        if (value[i] != '\\') {
            out.push_back(value[i++]);
            continue;
        }
        ++i;
        if (i >= value.size()) {
            break;
        }
        if (std::isxdigit(static_cast<unsigned char>(value[i]))) {
            std::size_t start = i;
            // A hex escape takes at most six digits: \0000410 reads 000041 as 'A' and leaves the
            // final '0' as ordinary text.
            while (i < value.size() && i - start < 6 &&
                   std::isxdigit(static_cast<unsigned char>(value[i]))) {
                ++i;
            }
            AppendCodePoint(out,
                            static_cast<std::uint32_t>(std::strtoul(
                                std::string(value.substr(start, i - start)).c_str(), nullptr, 16)));
            if (i < value.size() && value[i] == ' ') {
                ++i;  // the space that ends an escape
            }
        } else if (value[i] == '\n') {
            ++i;  // an escaped newline continues the string
        } else {
            out.push_back(value[i++]);
        }
    }
    // Steps over the closing quote. For an unterminated string this leaves `i` past the end, and
    // the callers' `i < value.size()` checks then stop.
    ++i;
    return out;
}

// Spaces and commas only separate tokens. A word runs until a space, '(', a quote or a comma. When
// '(' follows the word, it becomes a function whose text is everything up to the first ')' outside
// quotes, so attr(data-x) gives name "attr" and text "data-x".
std::vector<Token> Tokens(std::string_view value) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < value.size()) {
        char c = value[i];
        if (IsSpace(c) || c == ',') {
            ++i;
        } else if (c == '"' || c == '\'') {
            tokens.push_back({'s', "", ReadString(value, i)});
        } else {
            std::size_t start = i;
            while (i < value.size() && !IsSpace(value[i]) && value[i] != '(' && value[i] != '"' &&
                   value[i] != '\'' && value[i] != ',') {
                ++i;
            }
            std::string word = AsciiLower(std::string(value.substr(start, i - start)));
            // A bare '(' gives a function with an empty name, which text ignores.
            if (i < value.size() && value[i] == '(') {
                std::size_t close = i + 1;
                char quote = 0;
                // `quote` holds the open quote character while inside a string. A backslash there
                // skips the next character, so an escaped quote does not end the string.
                while (close < value.size() && (quote || value[close] != ')')) {
                    if (quote && value[close] == '\\') {
                        ++close;
                    } else if (value[close] == quote) {
                        quote = 0;
                    } else if (!quote && (value[close] == '"' || value[close] == '\'')) {
                        quote = value[close];
                    }
                    ++close;
                }
                tokens.push_back({'f', word, std::string(value.substr(i + 1, close - i - 1))});
                // min keeps `i` within the value when no ')' was found and `close` already equals
                // the size.
                i = std::min(close + 1, value.size());
            } else if (!word.empty()) {
                tokens.push_back({'w', word, ""});
            } else {
                ++i;
            }
        }
    }
    return tokens;
}

// "name [number] name [number] ..." of counter-reset and counter-increment.
std::vector<std::pair<std::string, int>> CounterList(const std::string& value, int implied) {
    // Each word starts an entry at `implied`, which is 0 for reset and 1 for increment. An integer
    // word that follows replaces the last entry's number, clamped to plus or minus one million.
    // Strings and functions are skipped, and so are a number with no name before it and "none".
    // For example, "chapter 3 section" read as a reset gives (chapter, 3) and (section, 0).
    std::vector<std::pair<std::string, int>> list;
    for (const Token& token : Tokens(value)) {
        if (token.kind != 'w') {
            continue;
        }
        char* end = nullptr;
        long number = std::strtol(token.name.c_str(), &end, 10);
        // The whole word must parse, so "3px" becomes a counter name rather than a number.
        if (end != token.name.c_str() && *end == 0) {
            if (!list.empty()) {
                list.back().second = static_cast<int>(std::clamp(number, -1000000L, 1000000L));
            }
        } else if (token.name != "none") {
            list.emplace_back(token.name, implied);
        }
    }
    return list;
}

}  // namespace

// Bullet styles ignore the value and Decimal draws any int. The alphabetic styles fall back to
// decimal below 1, and the roman styles below 1 or at 4000 and above.
std::string CounterText(ListStyle style, int value) {
    switch (style) {
        case ListStyle::None:
            return "";
        case ListStyle::Disc:
            return "\u2022";
        case ListStyle::Circle:
            return "\u25E6";
        case ListStyle::Square:
            return "\u25AA";
        case ListStyle::Decimal:
            return std::to_string(value);
        case ListStyle::LowerAlpha:
        case ListStyle::UpperAlpha: {
            if (value < 1) {
                return std::to_string(value);  // letters start at one
            }
            std::string letters;
            // This is bijective base 26 with no zero digit, so 26 gives "z" and 27 gives "aa".
            // Tracing 28: (28-1)%26=1 gives 'b', then n=27/26=1 and (1-1)%26=0 gives 'a', so the
            // result is "ab".
            for (int n = value; n > 0; n = (n - 1) / 26) {
                letters.insert(letters.begin(), static_cast<char>('a' + (n - 1) % 26));
            }
            if (style == ListStyle::UpperAlpha) {
                std::transform(letters.begin(), letters.end(), letters.begin(), ::toupper);
            }
            return letters;
        }
        case ListStyle::LowerRoman:
        case ListStyle::UpperRoman: {
            if (value < 1 || value >= 4000) {
                return std::to_string(value);
            }
            static const struct {
                int value;
                const char* text;
            } kDigits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                           {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                           {5, "v"},    {4, "iv"},   {1, "i"}};
            std::string out;
            // Greedy over the table, with the subtractive pairs included: 1994 takes m, cm, xc and
            // iv to give "mcmxciv".
            for (const auto& digit : kDigits) {
                for (; value >= digit.value; value -= digit.value) {
                    out += digit.text;
                }
            }
            if (style == ListStyle::UpperRoman) {
                std::transform(out.begin(), out.end(), out.begin(), ::toupper);
            }
            return out;
        }
    }
    // Reached only for a ListStyle value that matches none of the cases.
    return "";
}

// Resets run before increments, so "counter-reset: c; counter-increment: c" on one element leaves
// c at 1.
void GeneratedContent::enter(const ComputedStyle& style, std::uint32_t scope) {
    if (!style.counterReset.empty()) {
        for (const auto& [name, start] : CounterList(style.counterReset, 0)) {
            // A sibling's counter of that name is replaced, a parent's is nested. (The lambda
            // names a reference of its own: not every compiler lets it capture a binding.)
            const std::string& counter = name;
            // The search runs from the back because the vector is innermost last. Only an entry
            // with this exact scope counts as a sibling's, so two siblings that reset the same
            // name share one entry instead of stacking.
            auto sibling = std::find_if(
                counters_.rbegin(), counters_.rend(),
                [&](const Counter& c) { return c.scope == scope && c.name == counter; });
            if (sibling != counters_.rend()) {
                sibling->value = start;
            } else {
                counters_.push_back({name, start, scope});
            }
        }
    }
    if (!style.counterIncrement.empty()) {
        for (const auto& [name, step] : CounterList(style.counterIncrement, 1)) {
            const std::string& counter = name;
            // An increment changes the innermost counter of that name in any scope, not only in
            // `scope`.
            auto found = std::find_if(counters_.rbegin(), counters_.rend(),
                                      [&](const Counter& c) { return c.name == counter; });
            // A counter created here starts at 0 in this scope and then takes the step, so
            // "counter-increment: x" with no reset yields 1. The sum is done in long long so a
            // step cannot overflow int before the clamp.
            if (found == counters_.rend()) {
                counters_.push_back({name, 0, scope});  // used before any reset
                found = counters_.rbegin();
            }
            // A book cannot overflow a counter: it stops at a billion either way.
            found->value = static_cast<int>(std::clamp(static_cast<long long>(found->value) + step,
                                                       -1000000000LL, 1000000000LL));
        }
    }
}

int GeneratedContent::value(const std::string& name) const {
    // The reverse scan is what makes a nested counter hide an outer one of the same name.
    for (auto it = counters_.rbegin(); it != counters_.rend(); ++it) {
        if (it->name == name) {
            return it->value;
        }
    }
    return 0;
}

// Tokens are handled in order: strings are copied, quote words move quoteDepth_, attr() and
// counter() or counters() expand, and other words and functions add nothing.
std::string GeneratedContent::text(const Dom& dom, std::uint32_t element,
                                   const ComputedStyle& style) {
    std::vector<Token> tokens = Tokens(style.content);
    std::vector<std::string> quotes;
    for (const Token& token : Tokens(style.quotes)) {
        if (token.kind == 's') {
            quotes.push_back(token.text);
        }
    }
    // Quote strings pair up as open and close. A lone string cannot form a pair, so curly double
    // and then single marks are used instead, and an odd string after the last pair is ignored
    // because pairs is size / 2.
    if (quotes.size() < 2) {
        quotes = {"\u201C", "\u201D", "\u2018", "\u2019"};
    }
    std::string out;
    for (const Token& token : tokens) {
        if (token.kind == 's') {
            out += token.text;
        } else if (token.kind == 'w') {
            const int pairs = static_cast<int>(quotes.size() / 2);
            // no-open-quote and no-close-quote move the depth without writing a mark, which keeps
            // later marks matched.
            if (token.name == "open-quote" || token.name == "no-open-quote") {
                if (token.name == "open-quote") {
                    // A depth beyond the last pair reuses the innermost pair. With two pairs,
                    // depth 0 uses quotes[0], and both depth 1 and depth 3 use quotes[2].
                    out += quotes[2 * std::min(quoteDepth_, pairs - 1)];
                }
                ++quoteDepth_;
            } else if (token.name == "close-quote" || token.name == "no-close-quote") {
                // A close-quote at depth 0 has nothing to close: it writes nothing and the depth
                // stays at 0.
                if (quoteDepth_ > 0) {
                    --quoteDepth_;
                    if (token.name == "close-quote") {
                        out += quotes[2 * std::min(quoteDepth_, pairs - 1) + 1];
                    }
                }
            }
            // none, normal and what the engine does not know generate nothing.
        } else if (token.name == "attr") {
            // The attribute name is lower-cased and stripped of every space, and any namespace
            // prefix up to '|' is discarded, so attr( svg|Href ) looks up "href". A missing
            // attribute adds nothing.
            std::string name = AsciiLower(std::string(token.text));
            name.erase(std::remove_if(name.begin(), name.end(), IsSpace), name.end());
            if (std::size_t bar = name.find('|'); bar != std::string::npos) {
                name = name.substr(bar + 1);
            }
            if (const std::string* value = dom.attribute(element, name)) {
                out += *value;
            }
        } else if (token.name == "counter" || token.name == "counters") {
            // The arguments are tokenized again, and the first must be a bare word naming the
            // counter. counters() reads its separator from the second argument and its style from
            // the third, while counter() reads its style from the second. A style ListStyleNamed
            // does not know falls back to Decimal.
            std::vector<Token> arguments = Tokens(token.text);
            if (arguments.empty() || arguments[0].kind != 'w') {
                continue;
            }
            const std::string& name = arguments[0].name;
            const bool all = token.name == "counters";
            std::string separator =
                all && arguments.size() > 1 && arguments[1].kind == 's' ? arguments[1].text : "";
            std::size_t styleAt = all ? 2 : 1;
            ListStyle listStyle =
                arguments.size() > styleAt && arguments[styleAt].kind == 'w'
                    ? ListStyleNamed(arguments[styleAt].name).value_or(ListStyle::Decimal)
                    : ListStyle::Decimal;
            if (!all) {
                out += CounterText(listStyle, value(name));
                continue;
            }
            std::string joined;
            bool any = false;
            // Vector order is outer to inner. With an outer item of 1, an inner item of 3 and
            // separator ".", the result is "1.3"; with no counter of that name in scope, it draws
            // 0.
            for (const Counter& counter : counters_) {
                if (counter.name == name) {
                    joined += (any ? separator : "") + CounterText(listStyle, counter.value);
                    any = true;
                }
            }
            out += any ? joined : CounterText(listStyle, 0);
        }
    }
    // A style sheet's strings are outside input like the book's text: only valid UTF-8 may
    // reach layout.
    return platform::ValidUtf8(out);
}

}  // namespace engine
