#include "engine/style.h"
#include "engine/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "engine/item_layout.h"
#include "engine/selector_match.h"

namespace engine {

namespace {

// The space-separated words of a value; a function's arguments ("rgb(100, 100, 100)") stay in
// the word of their function.
std::vector<std::string> Words(const std::string& value) {
    std::vector<std::string> words;
    std::string word;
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
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

// A family list that ends in a generic family, so that a font the machine lacks ("Georgia",
// "TimesNewRoman") falls back to one of the same kind rather than to the default sans.
std::string WithGenericFallback(const std::string& value) {
    std::string families = value;
    families.erase(std::remove_if(families.begin(), families.end(),
                                  [](char c) { return c == '"' || c == '\''; }),
                   families.end());
    std::string lower = AsciiLower(families);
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
    for (const auto& entry : kLists) {
        if (name == entry.name) {
            return entry.style;
        }
    }
    return std::nullopt;
}

bool ParseCssColor(const std::string& input, std::uint32_t& color) {
    std::string value = AsciiLower(input);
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
    : rootFontSize_(rootFontSize),
      dpi_(dpi),
      containerWidth_(containerWidth),
      viewportWidth_(containerWidth),
      viewportHeight_(containerWidth * 1.6f) {}

void StyleResolver::setViewport(float width, float height) {
    viewportWidth_ = width;
    viewportHeight_ = height;
}

void StyleResolver::addSheet(const StyleSheet* sheet, StyleOrigin origin) {
    if (sheet) {
        Sheet entry{sheet, origin, {}};
        // Media conditions speak CSS pixels.
        float toCss = dpi_ > 0 ? 96.0f / dpi_ : 1.0f;
        for (const std::string& queries : sheet->media) {
            entry.media.push_back(
                MediaMatches(queries, viewportWidth_ * toCss, viewportHeight_ * toCss));
        }
        sheets_.push_back(std::move(entry));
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
    std::string value = AsciiLower(input);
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

bool IsAbsoluteLength(const std::string& value) {
    for (const char* unit : {"px", "pt", "pc", "in", "cm", "mm"}) {
        if (value.size() > 2 && value.compare(value.size() - 2, 2, unit) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

namespace {

bool ParseBorderStyle(const std::string& word, BorderStyle& style) {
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

}  // namespace

void StyleResolver::applyBorder(const std::string& property, const std::string& value,
                                ComputedStyle& style) const {
    // border[-side] sets a side's width, style and colour at once, what it leaves out going
    // back to medium, none and the text's colour; border[-side]-width|-style|-color one of
    // them, for up to four sides as margins do.
    std::string rest = property.substr(6);
    int first = 0, last = 3;
    static const char* kSides[] = {"-top", "-right", "-bottom", "-left"};
    for (int side = 0; side < 4; ++side) {
        std::size_t size = std::strlen(kSides[side]);
        if (rest.compare(0, size, kSides[side]) == 0) {
            first = last = side;
            rest = rest.substr(size);
        }
    }
    const bool shorthand = rest.empty();
    if (!shorthand && rest != "-width" && rest != "-style" && rest != "-color") {
        return;  // border-radius, border-image and the like
    }
    float widths[4];
    std::uint32_t colors[4];
    BorderStyle styles[4];
    int widthCount = 0, colorCount = 0, styleCount = 0;
    for (const std::string& word : Words(value)) {
        float px;
        std::uint32_t color;
        BorderStyle borderStyle;
        if (word == "thin" || word == "medium" || word == "thick") {
            px = (word == "thin" ? 1.0f : word == "medium" ? 3.0f : 5.0f) * dpi_ / 96.0f;
            if (widthCount < 4) {
                widths[widthCount++] = px;
            }
        } else if (ParseLength(word, style.fontSize, rootFontSize_, 0, dpi_, px)) {
            if (widthCount < 4) {
                widths[widthCount++] = std::max(0.0f, px);
            }
        } else if (ParseBorderStyle(word, borderStyle)) {
            if (styleCount < 4) {
                styles[styleCount++] = borderStyle;
            }
        } else if (word == "currentcolor" || word == "transparent") {
            if (colorCount < 4) {
                // A transparent border takes its room and draws nothing.
                colors[colorCount++] = word == "transparent" ? kInvisibleColor : style.color;
            }
        } else if (ParseCssColor(word, color)) {
            if (colorCount < 4) {
                colors[colorCount++] = color;
            }
        } else {
            return;  // not a border value: the declaration is ignored whole
        }
    }
    if (shorthand || first == last) {
        // One value for every side it names.
        if (widthCount > 1 || colorCount > 1 || styleCount > 1) {
            return;
        }
    }
    static const int kMap[5][4] = {
        {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    for (int side = first; side <= last; ++side) {
        const int pick = first == last ? 0 : side;
        if (shorthand || rest == "-width") {
            if (widthCount > 0) {
                style.borderWidth[side] = widths[kMap[widthCount][pick]];
            } else if (shorthand) {
                style.borderWidth[side] = -1;
            }
        }
        if (shorthand || rest == "-style") {
            if (styleCount > 0) {
                style.borderStyle[side] = styles[kMap[styleCount][pick]];
            } else if (shorthand) {
                style.borderStyle[side] = BorderStyle::None;
            }
        }
        if (shorthand || rest == "-color") {
            if (colorCount > 0) {
                style.borderColor[side] = colors[kMap[colorCount][pick]];
                style.borderColorSet |= 1u << side;
            } else if (shorthand) {
                style.borderColorSet &= ~(1u << side);
            }
        }
        const float width =
            style.borderWidth[side] >= 0 ? style.borderWidth[side] : dpi_ / 96.0f * 3;  // medium
        style.border[side] = style.borderStyle[side] == BorderStyle::None ? 0 : width;
    }
}

void StyleResolver::apply(const CssDeclaration& declaration, ComputedStyle& style,
                          const ComputedStyle& parent, bool fromBook) const {
    const std::string& property = declaration.property;
    std::string value = AsciiLower(declaration.value);
    float em = style.fontSize;
    // A book's 16px is the reader's em, so that its absolute sizes follow the reader's setting.
    const float bookScale = fromBook ? rootFontSize_ / (16.0f * dpi_ / 96.0f) : 1.0f;
    auto length = [&](const std::string& text, float percentBase, float& out) {
        return ParseLength(text, em, rootFontSize_, percentBase, dpi_, out);
    };
    auto percentOf = [](const std::string& text, float& out) {
        char* end = nullptr;
        double number = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || std::string(end) != "%") {
            return false;
        }
        out = static_cast<float>(number);
        return true;
    };
    auto setPercent = [&](int bit, bool isPercent, float number) {
        style.percentMask = static_cast<std::uint16_t>(
            isPercent ? style.percentMask | (1u << bit) : style.percentMask & ~(1u << bit));
        style.percent[bit] = isPercent ? number : 0;
    };
    auto setAuto = [&](int side, bool isAuto) {
        style.autoMargins = static_cast<std::uint8_t>(isAuto ? style.autoMargins | (1u << side)
                                                             : style.autoMargins & ~(1u << side));
    };
    auto boxSides = [&](float* sides) {
        auto words = Words(value);
        if (words.empty() || words.size() > 4) {
            return;
        }
        float v[4];
        float pct[4] = {0, 0, 0, 0};
        bool isPercent[4] = {false, false, false, false};
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i] == "auto") {
                v[i] = 0;
            } else if (!length(words[i], containerWidth_, v[i])) {
                return;
            }
            isPercent[i] = percentOf(words[i], pct[i]);
        }
        static const int kMap[5][4] = {
            {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
        const bool margins = sides == style.margin;
        const int first = margins ? 0 : 4;
        for (int side = 0; side < 4; ++side) {
            int word = kMap[words.size()][side];
            sides[side] = v[word];
            setPercent(first + side, isPercent[word], pct[word]);
            if (margins) {
                setAuto(side, words[word] == "auto");
            }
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
        } else if (value == "table-row") {
            style.display = Display::TableRow;
        } else if (value == "inline" || value == "inline-block") {
            style.display = Display::Inline;
        } else {
            style.display = Display::Block;
        }
        style.tablePart = value.rfind("table-", 0) == 0;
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
            if (IsAbsoluteLength(value)) {
                size *= bookScale;
            }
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
        if (value == "bold") {
            style.weight = 700;
        } else if (value == "normal") {
            style.weight = 400;
        } else if (value == "bolder") {
            style.weight = parent.weight < 400 ? 400 : parent.weight < 600 ? 700 : 900;
        } else if (value == "lighter") {
            style.weight = parent.weight < 600 ? 100 : parent.weight < 800 ? 400 : 700;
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
            style.lineHeight = IsAbsoluteLength(value) ? px * bookScale : px;
            style.lineHeightFactor = 0;
        }
    } else if (property == "text-align") {
        if (value == "right") {
            style.align = TextAlign::Right;
        } else if (value == "end") {
            style.align = TextAlign::End;
        } else if (value == "left") {
            style.align = TextAlign::Left;
        } else if (value == "center") {
            style.align = TextAlign::Center;
        } else if (value == "justify") {
            style.align = TextAlign::Justify;
        } else {
            style.align = TextAlign::Start;
        }
    } else if (property == "text-indent") {
        float pct = 0;
        if (length(value, containerWidth_, style.textIndent)) {
            bool isPercent = percentOf(value, pct);
            setPercent(8, isPercent, pct);
        }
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
            int which = side(property.substr(margin ? 7 : 8));
            sides[which] = v;
            float pct = 0;
            bool isPercent = percentOf(value, pct);
            setPercent((margin ? 0 : 4) + which, isPercent, pct);
            if (margin) {
                setAuto(which, value == "auto");
            }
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
        style.verticalAlign = value == "super"    ? VerticalAlign::Super
                              : value == "sub"    ? VerticalAlign::Sub
                              : value == "top"    ? VerticalAlign::Top
                              : value == "middle" ? VerticalAlign::Middle
                              : value == "bottom" ? VerticalAlign::Bottom
                                                  : VerticalAlign::Baseline;
    } else if (property == "list-style-type" || property == "list-style") {
        for (const std::string& word : Words(value)) {
            if (std::optional<ListStyle> named = ListStyleNamed(word)) {
                style.listStyle = *named;
            }
        }
    } else if (property == "page-break-before" || property == "break-before") {
        style.breakBefore =
            value == "always" || value == "page" || value == "left" || value == "right";
    } else if (property == "page-break-after" || property == "break-after") {
        style.breakAfter =
            value == "always" || value == "page" || value == "left" || value == "right";
        style.keepWithNext = value == "avoid" || value == "avoid-page";
    } else if (property == "visibility") {
        style.hidden = value == "hidden" || value == "collapse";
    } else if (property == "width" || property == "height" || property == "max-width" ||
               property == "max-height" || property == "min-width") {
        const bool isMin = property == "min-width";
        bool isMax = property[0] == 'm' && !isMin;
        bool isWidth = property.back() == 'h' && property.find("width") != std::string::npos;
        float& target = isMin   ? style.minWidth
                        : isMax ? (isWidth ? style.maxWidth : style.maxHeight)
                                : (isWidth ? style.width : style.height);
        float* percent = isMin   ? &style.minWidthPercent
                         : isMax ? (isWidth ? &style.maxWidthPercent : &style.maxHeightPercent)
                                 : (isWidth ? &style.widthPercent : nullptr);
        float px;
        if (!value.empty() && value.back() == '%') {
            double number = std::atof(value.c_str());
            if (percent && number > 0) {
                *percent = static_cast<float>(number);
                target = -1;
            }
        } else if (length(value, 0, px) && px > 0) {
            target = px;
            if (percent) {
                *percent = -1;
            }
        } else if (value == "auto" || value == "none" || (isMin && length(value, 0, px))) {
            target = -1;
            if (percent) {
                *percent = -1;
            }
        }
    } else if (property == "float") {
        style.floating = value == "left"    ? Float::Left
                         : value == "right" ? Float::Right
                                            : Float::None;
    } else if (property == "position") {
        style.outOfFlow = value == "absolute" || value == "fixed";
    } else if (property == "content" || property == "counter-reset" ||
               property == "counter-increment" || property == "quotes") {
        std::string& target = property == "content"         ? style.content
                              : property == "counter-reset" ? style.counterReset
                              : property == "quotes"        ? style.quotes
                                                            : style.counterIncrement;
        target = declaration.value;
    } else if (property == "font-variant" || property == "font-variant-caps") {
        style.smallCaps = value.find("small-caps") != std::string::npos;
    } else if (property == "text-transform") {
        style.textTransform = value == "uppercase"    ? TextTransform::Uppercase
                              : value == "lowercase"  ? TextTransform::Lowercase
                              : value == "capitalize" ? TextTransform::Capitalize
                                                      : TextTransform::None;
    } else if (property == "direction") {
        if (value == "rtl" || value == "ltr" || value == "auto") {
            style.direction = value == "rtl"   ? Direction::Rtl
                              : value == "ltr" ? Direction::Ltr
                                               : Direction::Auto;
        }
    } else if (property == "unicode-bidi") {
        style.unicodeBidi = value == "embed"              ? UnicodeBidi::Embed
                            : value == "isolate"          ? UnicodeBidi::Isolate
                            : value == "plaintext"        ? UnicodeBidi::Plaintext
                            : value == "bidi-override"    ? UnicodeBidi::Override
                            : value == "isolate-override" ? UnicodeBidi::IsolateOverride
                                                          : UnicodeBidi::Normal;
    } else if (property == "hyphens" || property == "-webkit-hyphens" ||
               property == "-epub-hyphens" || property == "-moz-hyphens") {
        style.hyphensNone = value == "none";
    } else if (property == "letter-spacing") {
        float px = 0;
        if (value == "normal" || length(value, 0, px)) {
            style.letterSpacing = std::clamp(px, -style.fontSize / 4, style.fontSize);
        }
    } else if (property == "border-collapse") {
        if (value == "collapse" || value == "separate") {
            style.borderCollapse = value == "collapse";
        }
    } else if (property == "border-spacing") {
        auto words = Words(value);
        float across, down;
        if ((words.size() == 1 || words.size() == 2) && length(words[0], 0, across) &&
            length(words.back(), 0, down) && across >= 0 && down >= 0) {
            style.borderSpacing[0] = across;
            style.borderSpacing[1] = down;
        }
    } else if (property == "caption-side") {
        if (value == "top" || value == "bottom") {
            style.captionBottom = value == "bottom";
        }
    } else if (property.rfind("border", 0) == 0) {
        applyBorder(property, value, style);
    } else if (property == "font") {
        // [style] [variant] [weight] size[/line-height] family; the rest reset to normal.
        auto words = Words(declaration.value);
        ComputedStyle result = style;
        result.italic = false;
        result.smallCaps = false;
        result.weight = 400;
        result.lineHeight = -1;
        result.lineHeightFactor = 0;
        for (std::size_t i = 0; i < words.size(); ++i) {
            std::string word = AsciiLower(words[i]);
            bool sized = std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '.';
            static const char* kSizeWords[] = {"xx-small", "x-small",  "small",  "medium", "large",
                                               "x-large",  "xx-large", "larger", "smaller"};
            for (const char* keyword : kSizeWords) {
                sized = sized || word.substr(0, word.find('/')) == keyword;
            }
            if (word == "italic" || word == "oblique") {
                result.italic = true;
            } else if (word == "small-caps") {
                result.smallCaps = true;
            } else if (word == "bold" || word == "bolder" || word == "lighter" ||
                       (word.size() == 3 && word[1] == '0' && word[2] == '0')) {
                apply({"font-weight", word, false}, result, parent, fromBook);
            } else if (word == "normal") {
            } else if (sized) {
                std::string size = word.substr(0, word.find('/'));
                apply({"font-size", size, false}, result, parent, fromBook);
                if (word.find('/') != std::string::npos) {
                    apply({"line-height", word.substr(word.find('/') + 1), false}, result, parent,
                          fromBook);
                }
                std::string family;
                for (std::size_t j = i + 1; j < words.size(); ++j) {
                    family += (family.empty() ? "" : " ") + words[j];
                }
                if (family.empty()) {
                    return;  // no family: invalid, ignored whole
                }
                apply({"font-family", family, false}, result, parent, fromBook);
                style = result;
                return;
            } else {
                return;  // a system font ("caption", "menu") or nonsense
            }
        }
    }
}

namespace {

// What an element (or a pseudo-element) takes from its parent: the inherited properties; the
// others start from their initial values.
ComputedStyle Inherit(const ComputedStyle& parent) {
    ComputedStyle style = parent;
    style.display = Display::Inline;
    style.hasBackground = false;
    std::fill(std::begin(style.margin), std::end(style.margin), 0.0f);
    std::fill(std::begin(style.padding), std::end(style.padding), 0.0f);
    std::fill(std::begin(style.border), std::end(style.border), 0.0f);
    std::fill(std::begin(style.borderStyle), std::end(style.borderStyle), BorderStyle::None);
    std::fill(std::begin(style.borderWidth), std::end(style.borderWidth), -1.0f);
    style.borderColorSet = 0;
    style.percentMask &= 0x100;  // only the text indent inherits
    style.verticalAlign = VerticalAlign::Baseline;
    style.breakBefore = style.breakAfter = style.keepWithNext = false;
    style.width = style.height = -1;
    style.widthPercent = style.maxWidth = style.maxHeight = -1;
    style.maxWidthPercent = style.maxHeightPercent = -1;
    style.minWidth = style.minWidthPercent = -1;
    style.autoMargins = 0;
    style.tablePart = false;
    style.floating = Float::None;
    style.unicodeBidi = UnicodeBidi::Normal;
    style.content.clear();
    style.counterReset.clear();
    style.counterIncrement.clear();
    style.pseudoElements = 0;
    style.outOfFlow = false;
    if (parent.lineHeightFactor > 0) {
        style.lineHeight = -2;  // recomputed from the factor below
    }
    return style;
}

}  // namespace

ComputedStyle StyleResolver::compute(const Dom& dom, std::uint32_t element,
                                     const ComputedStyle& parent) const {
    ComputedStyle style = Inherit(parent);
    cascade(dom, element, PseudoElement::None, parent, style);
    return style;
}

ComputedStyle StyleResolver::computePseudo(const Dom& dom, std::uint32_t element,
                                           PseudoElement which,
                                           const ComputedStyle& elementStyle) const {
    ComputedStyle style = Inherit(elementStyle);
    cascade(dom, element, which, elementStyle, style);
    return style;
}

void StyleResolver::cascade(const Dom& dom, std::uint32_t element, PseudoElement which,
                            const ComputedStyle& parent, ComputedStyle& style) const {
    // Ranks, lowest first: the engine's, the book's, the book's !important, the user's, the
    // user's !important. The reader's sheet outranks everything the book says.
    struct Match {
        int rank;
        std::uint32_t specificity;
        std::uint32_t order;
        const CssDeclaration* declaration;
        bool fromBook;
    };
    std::vector<Match> matches;
    std::uint32_t order = 0;
    std::vector<std::uint32_t> candidates;
    SelectorMatcher matcher(dom);
    const std::string& name = dom.name(element);
    const std::string* id = dom.attribute(element, "id");
    const std::string* classes = dom.attribute(element, "class");
    auto rankOf = [](StyleOrigin origin, bool important) {
        switch (origin) {
            case StyleOrigin::Engine:
                return 0;
            case StyleOrigin::Book:
                return important ? 2 : 1;
            case StyleOrigin::User:
                return important ? 4 : 3;
        }
        return 0;
    };
    for (const Sheet& sheet : sheets_) {
        const StyleSheet& rules = *sheet.sheet;
        candidates.clear();
        auto add = [&](const auto& map, const std::string& key) {
            auto it = map.find(key);
            if (it != map.end()) {
                candidates.insert(candidates.end(), it->second.begin(), it->second.end());
            }
        };
        add(rules.byTag, name);
        if (id) {
            add(rules.byId, *id);
        }
        if (classes && !rules.byClass.empty()) {
            for (const std::string& word : Words(*classes)) {
                add(rules.byClass, word);
            }
        }
        candidates.insert(candidates.end(), rules.anyElement.begin(), rules.anyElement.end());
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (std::uint32_t index : candidates) {
            const CssRule& rule = rules.rules[index];
            if (rule.media != 0 && !sheet.media[rule.media - 1]) {
                continue;
            }
            if (rule.pseudoElement != which && which != PseudoElement::None) {
                continue;
            }
            if (!matcher.matches(element, rule.selector)) {
                continue;
            }
            if (rule.pseudoElement != which) {
                // A rule of one of the element's pseudo-elements: styled when generated.
                // ::before and ::after generate only with a `content` ("*::before" resets that
                // set none cost nothing).
                const bool generates = rule.pseudoElement == PseudoElement::FirstLine ||
                                       rule.pseudoElement == PseudoElement::FirstLetter ||
                                       rule.declaresContent;
                if (generates) {
                    style.pseudoElements = static_cast<std::uint8_t>(
                        style.pseudoElements | (1u << static_cast<int>(rule.pseudoElement)));
                }
                continue;
            }
            for (const CssDeclaration& declaration : rule.declarations) {
                matches.push_back({rankOf(sheet.origin, declaration.important), rule.specificity,
                                   order + index, &declaration, sheet.origin == StyleOrigin::Book});
            }
        }
        order += static_cast<std::uint32_t>(rules.rules.size());
    }
    std::vector<CssDeclaration> inlineDeclarations;
    const std::string* inlineStyle =
        which == PseudoElement::None ? dom.attribute(element, "style") : nullptr;
    if (inlineStyle) {
        inlineDeclarations = ParseDeclarations(*inlineStyle);
        for (const CssDeclaration& declaration : inlineDeclarations) {
            matches.push_back({rankOf(StyleOrigin::Book, declaration.important), 0xFFFFFFFFu, order,
                               &declaration, true});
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
        if (match.declaration->property == "font-size" || match.declaration->property == "font") {
            apply(*match.declaration, style, parent, match.fromBook);
        }
    }
    // The font shorthand was applied whole above; longhands it overrides are left out.
    std::size_t lastFont = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (matches[i].declaration->property == "font") {
            lastFont = i + 1;
        }
    }
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const std::string& property = matches[i].declaration->property;
        if (property == "font-size" || property == "font") {
            continue;
        }
        if (i < lastFont &&
            (property == "font-family" || property == "font-weight" || property == "font-style" ||
             property == "font-variant" || property == "line-height")) {
            continue;
        }
        apply(*matches[i].declaration, style, parent, matches[i].fromBook);
    }
    if (style.lineHeight == -2) {
        style.lineHeight = style.fontSize * style.lineHeightFactor;
    }
    // A border without a colour of its own takes the element's final text colour.
    for (int side = 0; side < 4; ++side) {
        if (!(style.borderColorSet & (1u << side))) {
            style.borderColor[side] = style.color;
        }
    }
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
