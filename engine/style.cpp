#include "engine/style.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace engine {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::string> Words(const std::string& value) {
    std::vector<std::string> words;
    std::istringstream in(value);
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

bool HasClass(const std::string* classes, const std::string& name) {
    if (!classes) {
        return false;
    }
    std::size_t start = 0;
    const std::string& text = *classes;
    while (start < text.size()) {
        while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) {
            ++start;
        }
        std::size_t end = start;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        if (end > start && text.compare(start, end - start, name) == 0 &&
            end - start == name.size()) {
            return true;
        }
        start = end;
    }
    return false;
}

bool MatchesCompound(const Dom& dom, std::uint32_t element, const CssCompound& compound) {
    if (!compound.tag.empty() && dom.name(element) != compound.tag) {
        return false;
    }
    if (!compound.id.empty()) {
        const std::string* id = dom.attribute(element, "id");
        if (!id || *id != compound.id) {
            return false;
        }
    }
    if (!compound.classes.empty()) {
        const std::string* classes = dom.attribute(element, "class");
        for (const std::string& name : compound.classes) {
            if (!HasClass(classes, name)) {
                return false;
            }
        }
    }
    return true;
}

bool Matches(const Dom& dom, std::uint32_t element, const std::vector<CssCompound>& selector,
             int index) {
    if (!MatchesCompound(dom, element, selector[index])) {
        return false;
    }
    if (index == 0) {
        return true;
    }
    char combinator = selector[index].combinator;
    for (std::uint32_t up = dom.node(element).parent; up != kNoNode; up = dom.node(up).parent) {
        if (Matches(dom, up, selector, index - 1)) {
            return true;
        }
        if (combinator == '>') {
            return false;
        }
    }
    return false;
}

// A family list that ends in a generic family, so that a font the machine lacks ("Georgia",
// "TimesNewRoman") falls back to one of the same kind rather than to the default sans.
std::string WithGenericFallback(const std::string& value) {
    std::string families = value;
    families.erase(std::remove_if(families.begin(), families.end(),
                                  [](char c) { return c == '"' || c == '\''; }),
                   families.end());
    std::string lower = Lower(families);
    static const char* kGeneric[] = {"serif", "sans-serif", "monospace", "cursive", "fantasy"};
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
    const char* generic = "serif";
    for (const auto& kind : kKinds) {
        if (lower.find(kind.name) != std::string::npos) {
            generic = kind.generic;
            break;
        }
    }
    return families + ", " + generic;
}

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

bool ParseCssColor(const std::string& input, std::uint32_t& color) {
    std::string value = Lower(input);
    if (!value.empty() && value[0] == '#') {
        std::string hex = value.substr(1);
        if (hex.size() == 3) {
            hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
        }
        if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
            return false;
        }
        color = static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
        return true;
    }
    if (value.rfind("rgb(", 0) == 0 || value.rfind("rgba(", 0) == 0) {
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
            if (parts[i].back() == '%') {
                v = v * 255 / 100;
            }
            result = (result << 8) | static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0) + 0.5);
        }
        color = result;
        return true;
    }
    for (const auto& named : kColors) {
        if (value == named.name) {
            color = named.value;
            return true;
        }
    }
    return false;
}

StyleResolver::StyleResolver(float rootFontSize, float dpi, float containerWidth)
    : rootFontSize_(rootFontSize), dpi_(dpi), containerWidth_(containerWidth) {}

void StyleResolver::addSheet(const StyleSheet* sheet, StyleOrigin origin) {
    if (sheet) {
        sheets_.push_back({sheet, origin});
    }
}

ComputedStyle StyleResolver::initial() const {
    ComputedStyle style;
    style.fontSize = rootFontSize_;
    style.display = Display::Block;
    return style;
}

namespace {

// A length in pixels. `percentBase` is what 100% means; `emBase` the font size ems refer to.
bool ParseLength(const std::string& input, float emBase, float rootEm, float percentBase, float dpi,
                 float& out) {
    std::string value = Lower(input);
    char* end = nullptr;
    double number = std::strtod(value.c_str(), &end);
    if (end == value.c_str()) {
        return false;
    }
    std::string unit(end);
    double px;
    if (unit.empty()) {
        if (number != 0) {
            return false;
        }
        px = 0;
    } else if (unit == "px") {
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
        px = number * emBase / 2;
    } else if (unit == "%") {
        px = number * percentBase / 100.0;
    } else {
        return false;
    }
    out = static_cast<float>(px);
    return true;
}

}  // namespace

void StyleResolver::apply(const CssDeclaration& declaration, ComputedStyle& style,
                          const ComputedStyle& parent) const {
    const std::string& property = declaration.property;
    std::string value = Lower(declaration.value);
    float em = style.fontSize;
    auto length = [&](const std::string& text, float percentBase, float& out) {
        return ParseLength(text, em, rootFontSize_, percentBase, dpi_, out);
    };
    auto boxSides = [&](float* sides) {
        auto words = Words(value);
        if (words.empty() || words.size() > 4) {
            return;
        }
        float v[4];
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i] == "auto") {
                v[i] = 0;
            } else if (!length(words[i], containerWidth_, v[i])) {
                return;
            }
        }
        static const int kMap[5][4] = {
            {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
        for (int side = 0; side < 4; ++side) {
            sides[side] = v[kMap[words.size()][side]];
        }
    };
    auto side = [&](const std::string& suffix) {
        return suffix == "top" ? 0 : suffix == "right" ? 1 : suffix == "bottom" ? 2 : 3;
    };

    if (property == "display") {
        if (value == "none") {
            style.display = Display::None;
        } else if (value == "list-item") {
            style.display = Display::ListItem;
        } else if (value == "inline" || value == "inline-block") {
            style.display = Display::Inline;
        } else {
            style.display = Display::Block;
        }
    } else if (property == "font-family") {
        style.fontFamily = WithGenericFallback(declaration.value);
    } else if (property == "font-size") {
        static const struct {
            const char* name;
            float factor;
        } kSizes[] = {{"xx-small", 0.6f}, {"x-small", 0.75f}, {"small", 0.89f},  {"medium", 1.0f},
                      {"large", 1.2f},    {"x-large", 1.5f},  {"xx-large", 2.0f}};
        float size;
        if (value == "larger") {
            style.fontSize = parent.fontSize * 1.2f;
        } else if (value == "smaller") {
            style.fontSize = parent.fontSize / 1.2f;
        } else if (ParseLength(value, parent.fontSize, rootFontSize_, parent.fontSize, dpi_,
                               size) &&
                   size > 0) {
            style.fontSize = std::min(size, rootFontSize_ * 20);
        } else {
            for (const auto& entry : kSizes) {
                if (value == entry.name) {
                    style.fontSize = rootFontSize_ * entry.factor;
                }
            }
        }
    } else if (property == "font-style") {
        style.italic = value == "italic" || value == "oblique";
    } else if (property == "font-weight") {
        if (value == "bold" || value == "bolder") {
            style.weight = 700;
        } else if (value == "normal" || value == "lighter") {
            style.weight = 400;
        } else if (int number = std::atoi(value.c_str()); number >= 100 && number <= 900) {
            style.weight = static_cast<std::uint16_t>(number);
        }
    } else if (property == "color") {
        ParseCssColor(value, style.color);
    } else if (property == "background-color" || property == "background") {
        for (const std::string& word : Words(value)) {
            if (word == "transparent" || word == "none") {
                style.hasBackground = false;
            } else if (ParseCssColor(word, style.background)) {
                style.hasBackground = true;
            }
        }
    } else if (property == "line-height") {
        float px;
        char* end = nullptr;
        double number = std::strtod(value.c_str(), &end);
        if (value == "normal") {
            style.lineHeight = -1;
            style.lineHeightFactor = 0;
        } else if (end != value.c_str() && *end == 0 && number > 0) {
            style.lineHeightFactor = static_cast<float>(number);
            style.lineHeight = style.fontSize * style.lineHeightFactor;
        } else if (length(value, style.fontSize, px) && px > 0) {
            style.lineHeight = px;
            style.lineHeightFactor = 0;
        }
    } else if (property == "text-align") {
        if (value == "right" || value == "end") {
            style.align = TextAlign::Right;
        } else if (value == "center") {
            style.align = TextAlign::Center;
        } else if (value == "justify") {
            style.align = TextAlign::Justify;
        } else {
            style.align = TextAlign::Start;
        }
    } else if (property == "text-indent") {
        length(value, containerWidth_, style.textIndent);
    } else if (property == "white-space") {
        style.whiteSpace = value == "pre"        ? WhiteSpace::Pre
                           : value == "nowrap"   ? WhiteSpace::NoWrap
                           : value == "pre-wrap" ? WhiteSpace::PreWrap
                           : value == "pre-line" ? WhiteSpace::PreLine
                                                 : WhiteSpace::Normal;
    } else if (property == "margin") {
        boxSides(style.margin);
    } else if (property == "padding") {
        boxSides(style.padding);
    } else if (property.rfind("margin-", 0) == 0 || property.rfind("padding-", 0) == 0) {
        bool margin = property[0] == 'm';
        float* sides = margin ? style.margin : style.padding;
        float v = 0;
        if (value == "auto" || length(value, containerWidth_, v)) {
            sides[side(property.substr(margin ? 7 : 8))] = v;
        }
    } else if (property == "text-decoration" || property == "text-decoration-line") {
        if (value.find("none") != std::string::npos) {
            style.underline = false;
            style.lineThrough = false;
        }
        if (value.find("underline") != std::string::npos) {
            style.underline = true;
        }
        if (value.find("line-through") != std::string::npos) {
            style.lineThrough = true;
        }
    } else if (property == "vertical-align") {
        style.verticalAlign = value == "super" ? VerticalAlign::Super
                              : value == "sub" ? VerticalAlign::Sub
                                               : VerticalAlign::Baseline;
    } else if (property == "list-style-type" || property == "list-style") {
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
        for (const std::string& word : Words(value)) {
            for (const auto& entry : kLists) {
                if (word == entry.name) {
                    style.listStyle = entry.style;
                }
            }
        }
    } else if (property == "page-break-before" || property == "break-before") {
        style.breakBefore =
            value == "always" || value == "page" || value == "left" || value == "right";
    } else if (property == "page-break-after" || property == "break-after") {
        style.breakAfter =
            value == "always" || value == "page" || value == "left" || value == "right";
    } else if (property == "visibility") {
        style.hidden = value == "hidden" || value == "collapse";
    } else if (property == "width" || property == "height") {
        float px;
        float& target = property == "width" ? style.width : style.height;
        if (value.find('%') == std::string::npos && length(value, 0, px) && px > 0) {
            target = px;
        } else if (value == "auto") {
            target = -1;
        }
    } else if (property == "font") {
        // [style] [weight] size[/line-height] family
        auto words = Words(declaration.value);
        for (std::size_t i = 0; i < words.size(); ++i) {
            std::string word = Lower(words[i]);
            if (word == "italic" || word == "oblique") {
                style.italic = true;
            } else if (word == "bold" || word == "bolder") {
                style.weight = 700;
            } else if (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '.') {
                std::string size = word.substr(0, word.find('/'));
                apply({"font-size", size, false}, style, parent);
                if (word.find('/') != std::string::npos) {
                    apply({"line-height", word.substr(word.find('/') + 1), false}, style, parent);
                }
                std::string family;
                for (std::size_t j = i + 1; j < words.size(); ++j) {
                    family += (family.empty() ? "" : " ") + words[j];
                }
                if (!family.empty()) {
                    apply({"font-family", family, false}, style, parent);
                }
                break;
            }
        }
    }
}

ComputedStyle StyleResolver::compute(const Dom& dom, std::uint32_t element,
                                     const ComputedStyle& parent) const {
    ComputedStyle style = parent;
    style.display = Display::Inline;
    style.hasBackground = false;
    std::fill(std::begin(style.margin), std::end(style.margin), 0.0f);
    std::fill(std::begin(style.padding), std::end(style.padding), 0.0f);
    style.verticalAlign = VerticalAlign::Baseline;
    style.breakBefore = style.breakAfter = false;
    style.width = style.height = -1;
    if (parent.lineHeightFactor > 0) {
        style.lineHeight = -2;  // recomputed from the factor below
    }

    struct Match {
        int rank;
        std::uint32_t specificity;
        std::uint32_t order;
        const CssDeclaration* declaration;
    };
    std::vector<Match> matches;
    std::uint32_t order = 0;
    for (const Sheet& sheet : sheets_) {
        int origin = static_cast<int>(sheet.origin);
        for (const CssRule& rule : sheet.sheet->rules) {
            ++order;
            const CssCompound& last = rule.selector.back();
            if (!last.tag.empty() && last.tag != dom.name(element)) {
                continue;
            }
            if (!Matches(dom, element, rule.selector, static_cast<int>(rule.selector.size()) - 1)) {
                continue;
            }
            for (const CssDeclaration& declaration : rule.declarations) {
                int rank = declaration.important ? 3 + origin : origin;
                if (declaration.important && sheet.origin == StyleOrigin::Engine) {
                    rank = 0;
                }
                matches.push_back({rank, rule.specificity, order, &declaration});
            }
        }
    }
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        if (a.rank != b.rank) {
            return a.rank < b.rank;
        }
        if (a.specificity != b.specificity) {
            return a.specificity < b.specificity;
        }
        return a.order < b.order;
    });
    // font-size first: ems of every other property refer to it.
    for (const Match& match : matches) {
        if (match.declaration->property == "font-size") {
            apply(*match.declaration, style, parent);
        }
    }
    for (const Match& match : matches) {
        if (match.declaration->property != "font-size") {
            apply(*match.declaration, style, parent);
        }
    }
    if (style.lineHeight == -2) {
        style.lineHeight = style.fontSize * style.lineHeightFactor;
    }
    return style;
}

PageMargins StyleResolver::pageMargins(float pageWidth, float pageHeight) const {
    PageMargins margins;
    float sides[4] = {0, 0, 0, 0};
    for (const Sheet& sheet : sheets_) {
        for (const CssDeclaration& declaration : sheet.sheet->page) {
            ComputedStyle scratch = initial();
            std::fill(std::begin(scratch.margin), std::end(scratch.margin), -1.0f);
            StyleResolver widthBased(rootFontSize_, dpi_, pageWidth);
            widthBased.apply(declaration, scratch, scratch);
            for (int i = 0; i < 4; ++i) {
                if (scratch.margin[i] >= 0) {
                    sides[i] = scratch.margin[i];
                }
            }
        }
    }
    (void)pageHeight;
    margins.top = sides[0];
    margins.right = sides[1];
    margins.bottom = sides[2];
    margins.left = sides[3];
    return margins;
}

}  // namespace engine
