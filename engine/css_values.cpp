/*
 * Turns CSS value text into engine values. Words splits a value at top-level whitespace, and
 * ParseCssColor reuses it for rgb() arguments. ParseLength converts a number with a unit into
 * pixels, scaled by a dpi and by the em, root-em and percent bases the caller supplies. The
 * remaining functions look keywords up in fixed tables. Each parser returns false or nothing on
 * input it does not recognise and leaves its output argument untouched in that case.
 */
#include "engine/css_values.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/ascii_case.h"

namespace engine {

namespace {

// A keyword and its 0xRRGGBB value, searched in order by ParseCssColor.
struct NamedColor {
    const char* name;
    std::uint32_t value;
};
constexpr NamedColor kColors[] = {
    {"black", 0x000000},     {"white", 0xFFFFFF},  {"red", 0xFF0000},    {"green", 0x008000},
    {"blue", 0x0000FF},      {"yellow", 0xFFFF00}, {"gray", 0x808080},   {"grey", 0x808080},
    {"silver", 0xC0C0C0},    {"maroon", 0x800000}, {"purple", 0x800080}, {"fuchsia", 0xFF00FF},
    {"lime", 0x00FF00},      {"olive", 0x808000},  {"navy", 0x000080},   {"teal", 0x008080},
    {"aqua", 0x00FFFF},      {"orange", 0xFFA500}, {"brown", 0xA52A2A},  {"darkgray", 0xA9A9A9},
    {"lightgray", 0xD3D3D3},
};

}  // namespace

std::vector<std::string> Words(const std::string& value) {
    std::vector<std::string> words;
    std::string word;
    // Counts open parentheses so that spaces inside a function call stay in one word; a stray ')'
    // at depth 0 leaves depth at 0. "rgb(1, 2, 3) solid" gives "rgb(1, 2, 3)" and "solid".
    int depth = 0;
    for (char c : value) {
        if (std::isspace(static_cast<unsigned char>(c)) && depth == 0) {
            if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
            continue;
        }
        depth += c == '(' ? 1 : c == ')' && depth > 0 ? -1 : 0;
        word += c;
    }
    // The last word has no space after it to flush it.
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

std::string WithGenericFallback(const std::string& value) {
    std::string families = value;
    // Quotes are removed from the whole list, so that names compare with the tables and the
    // returned list carries them unquoted.
    families.erase(std::remove_if(families.begin(), families.end(),
                                  [](char c) { return c == '"' || c == '\''; }),
                   families.end());
    std::string lower = AsciiLower(families);
    static const char* kGeneric[] = {"serif", "sans-serif", "monospace", "cursive", "fantasy"};
    // The family after the last comma, with leading spaces dropped: "Georgia, serif" gives "serif"
    // and is returned as it stands.
    std::string last =
        lower.substr(lower.rfind(',') == std::string::npos ? 0 : lower.rfind(',') + 1);
    last.erase(0, last.find_first_not_of(' '));
    for (const char* generic : kGeneric) {
        if (last == generic) {
            return families;
        }
    }
    static const struct {
        const char* name;
        const char* generic;
    } kKinds[] = {{"arial", "sans-serif"},   {"helvetica", "sans-serif"},
                  {"verdana", "sans-serif"}, {"trebuchet", "sans-serif"},
                  {"tahoma", "sans-serif"},  {"courier", "monospace"},
                  {"consolas", "monospace"}, {"georgia", "serif"},
                  {"times", "serif"},        {"palatino", "serif"}};
    // Otherwise the kind is guessed by substring anywhere in the list, the first table entry found
    // winning, serif when none is. "Verdana, MyFont" gains ", sans-serif" and "Times New Roman"
    // gains ", serif".
    const char* generic = "serif";
    for (const auto& kind : kKinds) {
        if (lower.find(kind.name) != std::string::npos) {
            generic = kind.generic;
            break;
        }
    }
    return families + ", " + generic;
}

bool ParseLength(const std::string& input, float emBase, float rootEm, float percentBase, float dpi,
                 float& out) {
    std::string value = AsciiLower(input);
    char* end = nullptr;
    // strtod reads the leading number and the rest is the unit, with no space allowed between
    // them: "1.5em" gives 1.5 and "em".
    double number = std::strtod(value.c_str(), &end);
    if (end == value.c_str()) {
        return false;
    }
    std::string unit(end);
    double px;
    // A bare number is accepted only when zero, so "0" is 0px and "12" fails.
    if (unit.empty()) {
        if (number != 0) {
            return false;
        }
        px = 0;
    } else if (unit == "px") {
        // Physical units go through inches at dpi, a px being 1/96 inch: at dpi 96 "12pt" is 16,
        // and at dpi 192 "10px" is 20.
        px = number * dpi / 96.0;
    } else if (unit == "pt") {
        px = number * dpi / 72.0;
    } else if (unit == "pc") {
        px = number * dpi / 6.0;
    } else if (unit == "in") {
        px = number * dpi;
    } else if (unit == "cm") {
        px = number * dpi / 2.54;
    } else if (unit == "mm") {
        px = number * dpi / 25.4;
    } else if (unit == "em") {
        px = number * emBase;
    } else if (unit == "rem") {
        px = number * rootEm;
    } else if (unit == "ex") {
        // An ex is taken as half an em.
        px = number * emBase / 2;
    } else if (unit == "%") {
        // "50%" with percentBase 300 gives 150.
        px = number * percentBase / 100.0;
    } else {
        return false;
    }
    out = static_cast<float>(px);
    return true;
}

bool IsAbsoluteLength(const std::string& value) {
    for (const char* unit : {"px", "pt", "pc", "in", "cm", "mm"}) {
        // Only the last two characters are checked, and the value must be longer than them: "12pt"
        // passes, while "0" and "10%" fail.
        if (value.size() > 2 && value.compare(value.size() - 2, 2, unit) == 0) {
            return true;
        }
    }
    return false;
}

bool ParseCssColor(const std::string& input, std::uint32_t& color) {
    std::string value = AsciiLower(input);
    if (!value.empty() && value[0] == '#') {
        std::string hex = value.substr(1);
        // The three-digit form doubles each digit: "#abc" becomes "aabbcc".
        if (hex.size() == 3) {
            hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
        }
        if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
            return false;
        }
        // Six hex digits read as one number are already 0xRRGGBB.
        color = static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
        return true;
    }
    if (value.rfind("rgb(", 0) == 0 || value.rfind("rgba(", 0) == 0) {
        // Takes the text between the first '(' and the first ')' and turns commas into spaces, so
        // both "rgb(1,2,3)" and "rgb(1 2 3)" split into parts; a fourth, alpha part is ignored.
        std::size_t open = value.find('(');
        std::string inner = value.substr(open + 1, value.find(')') - open - 1);
        std::replace(inner.begin(), inner.end(), ',', ' ');
        auto parts = Words(inner);
        if (parts.size() < 3) {
            return false;
        }
        std::uint32_t result = 0;
        for (int i = 0; i < 3; ++i) {
            double v = std::atof(parts[i].c_str());
            // Percentages scale to 255, and each channel is clamped to 0..255, rounded and shifted
            // in R, G, B order: "rgb(100%, 50%, 0)" gives 255, 128 and 0, that is 0xFF8000.
            if (parts[i].back() == '%') {
                v = v * 255 / 100;
            }
            result = (result << 8) | static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0) + 0.5);
        }
        color = result;
        return true;
    }
    // Names compare with the lower-cased value.
    for (const auto& named : kColors) {
        if (value == named.name) {
            color = named.value;
            return true;
        }
    }
    return false;
}

bool ParseBorderStyle(const std::string& word, BorderStyle& style) {
    // The word is compared exactly, so the caller passes it lower case; "hidden" maps to None like
    // "none".
    static const struct {
        const char* name;
        BorderStyle style;
    } kStyles[] = {{"none", BorderStyle::None},     {"hidden", BorderStyle::None},
                   {"solid", BorderStyle::Solid},   {"dotted", BorderStyle::Dotted},
                   {"dashed", BorderStyle::Dashed}, {"double", BorderStyle::Double},
                   {"groove", BorderStyle::Groove}, {"ridge", BorderStyle::Ridge},
                   {"inset", BorderStyle::Inset},   {"outset", BorderStyle::Outset}};
    for (const auto& known : kStyles) {
        if (word == known.name) {
            style = known.style;
            return true;
        }
    }
    return false;
}

std::optional<ListStyle> ListStyleNamed(const std::string& name) {
    static const struct {
        const char* name;
        ListStyle style;
    } kLists[] = {{"none", ListStyle::None},
                  {"disc", ListStyle::Disc},
                  {"circle", ListStyle::Circle},
                  {"square", ListStyle::Square},
                  {"decimal", ListStyle::Decimal},
                  {"lower-alpha", ListStyle::LowerAlpha},
                  {"lower-latin", ListStyle::LowerAlpha},
                  {"upper-alpha", ListStyle::UpperAlpha},
                  {"upper-latin", ListStyle::UpperAlpha},
                  {"lower-roman", ListStyle::LowerRoman},
                  {"upper-roman", ListStyle::UpperRoman}};
    // Exact match; the -latin names alias the -alpha styles.
    for (const auto& entry : kLists) {
        if (name == entry.name) {
            return entry.style;
        }
    }
    return std::nullopt;
}

}  // namespace engine
