/*
 * Turns an HTML element's presentational attributes into CSS declarations. Each small parser
 * checks one kind of attribute value and gives nullopt for anything it cannot use, and
 * `Hints::add` drops those, so a property appears only when its attribute parses. Table cells also
 * read their row's valign and the enclosing table's border and cellpadding.
 */
#include "engine/presentational_hints.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ascii_case.h"

namespace engine {

namespace {

// Exact, case-sensitive match; callers lower-case the value first where case should not count.
bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names) {
        if (name == candidate) {
            return true;
        }
    }
    return false;
}

// HTML's non-negative integer: leading white space, then digits; nullopt without any.
std::optional<long> NonNegativeInteger(const std::string* text) {
    if (!text) {
        return std::nullopt;
    }
    std::size_t i = text->find_first_not_of(" \t\n\r\f");
    if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>((*text)[i]))) {
        return std::nullopt;
    }
    long value = 0;
    for (; i < text->size() && std::isdigit(static_cast<unsigned char>((*text)[i])); ++i) {
        // Capped at 100000, so a long run of digits cannot overflow: "99999999" gives 100000.
        value = std::min(value * 10 + ((*text)[i] - '0'), 100000L);
    }
    return value;
}

// A length in pixels ("12", "12px"); percentages and other units are not pixels.
std::optional<std::string> Pixels(const std::string* text) {
    const std::optional<long> value = NonNegativeInteger(text);
    // "50%" is refused even though 50 parses, while other trailing units are ignored: "12em" gives
    // "12px".
    if (!value || text->find('%') != std::string::npos) {
        return std::nullopt;
    }
    return std::to_string(*value) + "px";
}

// A colour name or hexadecimal value, "#" added where the markup left it out; nothing that
// could carry more than a colour into the declaration.
std::optional<std::string> Colour(const std::string* text) {
    if (!text) {
        return std::nullopt;
    }
    std::string value;
    for (char c : *text) {
        // Spaces are dropped, but any other character, such as ';' or '(', refuses the whole
        // value.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '#') {
            value += c;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return std::nullopt;
        }
    }
    // Three or six hex digits without "#" gain one: "a0b0c0" becomes "#a0b0c0", and so does a word
    // made only of hex letters, such as "bad". Names like "red" and values already starting with
    // "#" stay as they are.
    const bool hex = (value.size() == 3 || value.size() == 6) &&
                     value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (hex) {
        value = "#" + value;
    }
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

// Letters, digits, spaces, commas and hyphens of a font list.
std::optional<std::string> FontFamilies(const std::string* text) {
    if (!text) {
        return std::nullopt;
    }
    std::string value;
    for (char c : *text) {
        // Other characters, such as quotes, are dropped rather than refused: "'Times New Roman',
        // serif" gives "Times New Roman, serif".
        if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == ',' || c == '-') {
            value += c;
        }
    }
    // Nothing left but spaces and commas counts as no font list.
    return value.find_first_not_of(" ,") == std::string::npos ? std::nullopt
                                                              : std::optional<std::string>(value);
}

// <font size>: 1 to 7, or relative to 3 with a sign.
std::optional<std::string> FontSize(const std::string* text) {
    if (!text) {
        return std::nullopt;
    }
    std::string_view value = *text;
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    int sign = 0;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        sign = value.front() == '+' ? 1 : -1;
        value.remove_prefix(1);
    }
    if (value.empty() || !std::isdigit(static_cast<unsigned char>(value.front()))) {
        return std::nullopt;
    }
    // Only the first digit is read, so "10" is size 1.
    const int number = std::min(value.front() - '0', 7);
    // "+2" gives 5, which is x-large; "-5" gives -2, which is clamped to 1, x-small; an unsigned
    // "9" is capped at 7, which is 48px.
    const int size = std::clamp(sign == 0 ? number : 3 + sign * number, 1, 7);
    static const char* const kSizes[] = {"x-small", "small",    "medium", "large",
                                         "x-large", "xx-large", "48px"};
    return std::string(kSizes[size - 1]);
}

std::optional<std::string> TextAlign(const std::string* text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string value = AsciiLower(*text);
    if (IsOneOf(value, {"left", "right", "center", "justify"})) {
        return value;
    }
    // "middle" is taken as "center", and `VerticalAlign` takes "center" as "middle".
    return value == "middle" ? std::optional<std::string>("center") : std::nullopt;
}

std::optional<std::string> VerticalAlign(const std::string* text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string value = AsciiLower(*text);
    if (IsOneOf(value, {"top", "middle", "bottom", "baseline"})) {
        return value;
    }
    return value == "center" ? std::optional<std::string>("middle") : std::nullopt;
}

std::optional<std::string> ListType(const std::string& element, const std::string* text) {
    if (!text) {
        return std::nullopt;
    }
    // Case counts for numbering (a and A differ), not for the bullets' names.
    if (*text == "1") {
        return "decimal";
    }
    // Checked before lower-casing, because "a" and "A" number differently.
    if (*text == "a" || *text == "A") {
        return *text == "a" ? "lower-alpha" : "upper-alpha";
    }
    if (*text == "i" || *text == "I") {
        return *text == "i" ? "lower-roman" : "upper-roman";
    }
    const std::string value = AsciiLower(*text);
    // Bullet names count only outside <ol>.
    if (element != "ol" && IsOneOf(value, {"disc", "circle", "square", "none"})) {
        return value;
    }
    return std::nullopt;
}

// The table a cell or row belongs to: its row's parent, or that row group's.
std::uint32_t TableAbove(const Dom& dom, std::uint32_t element) {
    // Walks at most three parents: from a cell, its row, then a row group, then the table. The
    // nearest table found in those steps is returned.
    for (int up = 0; up < 3 && element != kNoNode; ++up) {
        element = dom.node(element).parent;
        if (element != kNoNode && dom.name(element) == "table") {
            return element;
        }
    }
    return kNoNode;
}

// A table's border attribute: its width in pixels, 1 when present but not a number.
long TableBorder(const Dom& dom, std::uint32_t table) {
    const std::string* border = dom.attribute(table, "border");
    if (!border) {
        return 0;
    }
    // A border value with no digits, such as "yes" or "", counts as 1; "0" gives 0, which means no
    // border.
    return NonNegativeInteger(border).value_or(1);
}

class Hints {
public:
    // Values their parser refused are left out, so callers can pass any parser's result straight
    // in.
    void add(const char* property, const std::optional<std::string>& value) {
        if (value) {
            declarations.push_back({property, *value, false});
        }
    }
    std::vector<CssDeclaration> declarations;
};

}  // namespace

std::vector<CssDeclaration> PresentationalHints(const Dom& dom, std::uint32_t element) {
    Hints hints;
    const DomNode& node = dom.node(element);
    // Text nodes and elements without attributes get nothing, except cells, which fall through for
    // their row's and table's hints.
    if (node.isText || node.attrCount == 0) {
        if (node.isText || !IsOneOf(dom.name(element), {"td", "th"})) {
            return {};  // a cell takes its table's and row's even with none of its own
        }
    }
    const std::string& name = dom.name(element);
    auto attribute = [&](const char* attributeName) {
        return dom.attribute(element, attributeName);
    };
    if (name == "table") {
        // A bordered table gets an outset gray border of its own width; its cells get a 1px inset
        // one whatever the width.
        if (const long border = TableBorder(dom, element); border > 0) {
            hints.add("border-width", std::to_string(border) + "px");
            hints.add("border-style", std::string("outset"));
            hints.add("border-color", std::string("gray"));
        }
        hints.add("border-spacing", Pixels(attribute("cellspacing")));
        hints.add("background-color", Colour(attribute("bgcolor")));
        hints.add("height", Pixels(attribute("height")));
        // Only a centred table gets auto margins; "left" and "right" add nothing.
        if (const std::optional<std::string> align = TextAlign(attribute("align"));
            align && *align == "center") {
            hints.add("margin-left", std::string("auto"));
            hints.add("margin-right", std::string("auto"));
        }
    } else if (name == "td" || name == "th") {
        const std::uint32_t row = node.parent;
        const std::uint32_t table = TableAbove(dom, element);
        if (table != kNoNode) {
            if (TableBorder(dom, table) > 0) {
                hints.add("border-width", std::string("1px"));
                hints.add("border-style", std::string("inset"));
                hints.add("border-color", std::string("gray"));
            }
            hints.add("padding", Pixels(dom.attribute(table, "cellpadding")));
        }
        hints.add("background-color", Colour(attribute("bgcolor")));
        hints.add("text-align", TextAlign(attribute("align")));
        // A row's valign reaches its cells, whose vertical-align places their content.
        std::optional<std::string> valign = VerticalAlign(attribute("valign"));
        // The cell's own valign wins; the parent's is read only when that parent is a <tr>.
        if (!valign && row != kNoNode && dom.name(row) == "tr") {
            valign = VerticalAlign(dom.attribute(row, "valign"));
        }
        hints.add("vertical-align", valign);
        hints.add("height", Pixels(attribute("height")));
        // Any nowrap value counts, even an empty one.
        if (attribute("nowrap")) {
            hints.add("white-space", std::string("nowrap"));
        }
    } else if (IsOneOf(name, {"tr", "thead", "tbody", "tfoot"})) {
        hints.add("background-color", Colour(attribute("bgcolor")));
        hints.add("text-align", TextAlign(attribute("align")));
        // Row groups take no height; only rows do.
        if (name == "tr") {
            hints.add("height", Pixels(attribute("height")));
        }
    } else if (IsOneOf(name, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "caption"})) {
        hints.add("text-align", TextAlign(attribute("align")));
    } else if (name == "font") {
        hints.add("color", Colour(attribute("color")));
        hints.add("font-family", FontFamilies(attribute("face")));
        hints.add("font-size", FontSize(attribute("size")));
    } else if (name == "body") {
        hints.add("color", Colour(attribute("text")));
        hints.add("background-color", Colour(attribute("bgcolor")));
    } else if (IsOneOf(name, {"ol", "ul", "li"})) {
        hints.add("list-style-type", ListType(name, attribute("type")));
    }
    // Declarations come out in the order they were added.
    return std::move(hints.declarations);
}

}  // namespace engine
