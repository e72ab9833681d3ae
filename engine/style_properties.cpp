/*
 * Turns single CSS declarations into fields of a ComputedStyle. ApplyProperty looks the name up in
 * kProperties through FindProperty, lowercases the value and works out the book scale. It then
 * hands the entry's apply function a PropertyValue carrying the name, the value as written and
 * lowercased, the parent style, the scale, the element's current font size and that book scale.
 * Many keyword properties map an unrecognised value to their default. Box sides, sizes, borders,
 * border spacing and the font shorthand leave the style untouched when a value does not parse. The
 * font shorthand re-enters ApplyProperty for its parts, working on a copy.
 */
#include "engine/style_properties.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "engine/ascii_case.h"
#include "engine/css_values.h"
#include "engine/item_layout.h"

namespace engine {

namespace {

// Callers pass the container's width as the percentage base for box sides and text indent, the
// font size for line height, and 0 elsewhere.
bool Length(const PropertyValue& v, const std::string& text, float percentBase, float& out) {
    return ParseLength(text, v.em, v.scale.rootFontSize, percentBase, v.scale.dpi, out);
}

// Reads a bare percentage: the number must be followed by exactly "%", so "5%" gives 5, while "5
// %", "5px" or "%" give false and leave `out` alone.
bool PercentOf(const std::string& text, float& out) {
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || std::string(end) != "%") {
        return false;
    }
    out = static_cast<float>(number);
    return true;
}

// Bits 0-3 of the percent mask are the margins, 4-7 the padding, 8 the text indent.
void SetPercent(ComputedStyle& style, int bit, bool isPercent, float number) {
    // A later declaration in plain units must drop an earlier percentage, so the bit is cleared as
    // well as set. The slot is zeroed when cleared, so two styles without that percentage compare
    // equal whatever was declared before.
    style.percentMask = static_cast<std::uint16_t>(isPercent ? style.percentMask | (1u << bit)
                                                             : style.percentMask & ~(1u << bit));
    style.percent[bit] = isPercent ? number : 0;
}

// Marks or unmarks side `side` (0 top to 3 left) as an auto margin; as with the percent bits, a
// later non-auto value clears it.
void SetAuto(ComputedStyle& style, int side, bool isAuto) {
    style.autoMargins = static_cast<std::uint8_t>(isAuto ? style.autoMargins | (1u << side)
                                                         : style.autoMargins & ~(1u << side));
}

// Any suffix other than top, right or bottom counts as the left side; the table sends only the
// four side names here.
int SideNamed(const std::string& suffix) {
    return suffix == "top" ? 0 : suffix == "right" ? 1 : suffix == "bottom" ? 2 : 3;
}

// margin and padding: one to four values, as CSS spreads them over the sides.
void ApplyBoxSides(const PropertyValue& v, ComputedStyle& style) {
    const bool margins = v.property == "margin";
    float* sides = margins ? style.margin : style.padding;
    // All words are parsed into locals first, so one bad word, or more than four words, drops the
    // whole declaration without touching the style; `auto` stands as 0 px.
    auto words = Words(v.value);
    if (words.empty() || words.size() > 4) {
        return;
    }
    float values[4];
    float pct[4] = {0, 0, 0, 0};
    bool isPercent[4] = {false, false, false, false};
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "auto") {
            values[i] = 0;
        } else if (!Length(v, words[i], v.scale.containerWidth, values[i])) {
            return;
        }
        // A percentage keeps its number as well as its pixels against the container's width, so
        // that layout can resolve it against the real containing block.
        isPercent[i] = PercentOf(words[i], pct[i]);
    }
    // Row n says which word each side (top, right, bottom, left) takes when n words are given; row
    // 0 is never used. With "1em 5%", top and bottom take 1em and right and left take 5%, setting
    // percent bits 1 and 3 for margins or 5 and 7 for padding.
    static const int kMap[5][4] = {
        {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    const int first = margins ? 0 : 4;
    for (int side = 0; side < 4; ++side) {
        int word = kMap[words.size()][side];
        sides[side] = values[word];
        SetPercent(style, first + side, isPercent[word], pct[word]);
        if (margins) {
            SetAuto(style, side, words[word] == "auto");
        }
    }
}

// margin-top, padding-left and the like.
void ApplyBoxSide(const PropertyValue& v, ComputedStyle& style) {
    const std::string& property = v.property;
    const std::string& value = v.value;
    bool margin = property[0] == 'm';
    float* sides = margin ? style.margin : style.padding;
    float px = 0;
    // `auto` leaves px at 0, and a value that is neither auto nor a length changes nothing. The
    // side is read from the name after "margin-" (7 characters) or "padding-" (8).
    if (value == "auto" || Length(v, value, v.scale.containerWidth, px)) {
        int which = SideNamed(property.substr(margin ? 7 : 8));
        sides[which] = px;
        float pct = 0;
        bool isPercent = PercentOf(value, pct);
        SetPercent(style, (margin ? 0 : 4) + which, isPercent, pct);
        if (margin) {
            SetAuto(style, which, value == "auto");
        }
    }
}

void ApplyDisplay(const PropertyValue& v, ComputedStyle& style) {
    const std::string& value = v.value;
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
    // Any value starting with "table-" marks a table part, table-row included; a bare "table" does
    // not.
    style.tablePart = value.rfind("table-", 0) == 0;
}

void ApplyFontFamily(const PropertyValue& v, ComputedStyle& style) {
    // Uses the value as written rather than lowercased, so family names keep their case.
    style.fontFamily = WithGenericFallback(v.written);
}

void ApplyFontSize(const PropertyValue& v, ComputedStyle& style) {
    const std::string& value = v.value;
    const ComputedStyle& parent = v.parent;
    const float rootFontSize = v.scale.rootFontSize;
    static const struct {
        const char* name;
        float factor;
    } kSizes[] = {{"xx-small", 0.6f}, {"x-small", 0.75f}, {"small", 0.89f},  {"medium", 1.0f},
                  {"large", 1.2f},    {"x-large", 1.5f},  {"xx-large", 2.0f}};
    float size;
    // larger and smaller scale the parent's size by 1.2 either way. Lengths and percentages
    // resolve against the parent's size, so 150% under a 20 px parent gives 30 px.
    if (value == "larger") {
        style.fontSize = parent.fontSize * 1.2f;
    } else if (value == "smaller") {
        style.fontSize = parent.fontSize / 1.2f;
    } else if (ParseLength(value, parent.fontSize, rootFontSize, parent.fontSize, v.scale.dpi,
                           size) &&
               size > 0) {
        // Absolute units follow the reader's setting through bookScale, and the result is capped
        // at twenty root ems.
        if (IsAbsoluteLength(value)) {
            size *= v.bookScale;
        }
        style.fontSize = std::min(size, rootFontSize * 20);
    } else {
        // Size keywords are fixed fractions of the root size, not of the parent's: small is 0.89
        // root ems whatever the parent. A zero, negative or unknown value matches nothing and
        // leaves the size as it was.
        for (const auto& entry : kSizes) {
            if (value == entry.name) {
                style.fontSize = rootFontSize * entry.factor;
            }
        }
    }
}

void ApplyFontStyle(const PropertyValue& v, ComputedStyle& style) {
    style.italic = v.value == "italic" || v.value == "oblique";
}

void ApplyFontWeight(const PropertyValue& v, ComputedStyle& style) {
    const std::string& value = v.value;
    const ComputedStyle& parent = v.parent;
    if (value == "bold") {
        style.weight = 700;
    } else if (value == "normal") {
        style.weight = 400;
    } else if (value == "bolder") {
        // bolder and lighter step from the parent's weight: under a 500 parent, bolder gives 700
        // and lighter gives 100.
        style.weight = parent.weight < 400 ? 400 : parent.weight < 600 ? 700 : 900;
    } else if (value == "lighter") {
        style.weight = parent.weight < 600 ? 100 : parent.weight < 800 ? 400 : 700;
    } else if (int number = std::atoi(value.c_str()); number >= 100 && number <= 900) {
        style.weight = static_cast<std::uint16_t>(number);
    }
}

void ApplyFontVariant(const PropertyValue& v, ComputedStyle& style) {
    // Any value containing small-caps turns it on; every other value turns it off.
    style.smallCaps = v.value.find("small-caps") != std::string::npos;
}

// [style] [variant] [weight] size[/line-height] family; the rest reset to normal.
void ApplyFont(const PropertyValue& v, ComputedStyle& style) {
    auto words = Words(v.written);
    // Works on a copy whose reset sub-properties are back at normal, so a value that turns out
    // invalid leaves `style` untouched.
    ComputedStyle result = style;
    result.italic = false;
    result.smallCaps = false;
    result.weight = 400;
    result.lineHeight = -1;
    result.lineHeightFactor = 0;
    auto apply = [&](const char* property, const std::string& value) {
        ApplyProperty({property, value, false}, result, v.parent, v.scale);
    };
    // A word before the size that is not a style, variant or weight ends the loop without
    // committing, and so does a value with no size at all.
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = AsciiLower(words[i]);
        // A word counts as the size when it starts like a number, or when its part before any
        // slash is a size keyword.
        bool sized = std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '.';
        static const char* kSizeWords[] = {"xx-small", "x-small",  "small",  "medium", "large",
                                           "x-large",  "xx-large", "larger", "smaller"};
        for (const char* keyword : kSizeWords) {
            sized = sized || word.substr(0, word.find('/')) == keyword;
        }
        // Style, variant and weight may come in any order before the size; "normal" is skipped,
        // since it names the reset value of any of them.
        if (word == "italic" || word == "oblique") {
            result.italic = true;
        } else if (word == "small-caps") {
            result.smallCaps = true;
        } else if (word == "bold" || word == "bolder" || word == "lighter" ||
                   (word.size() == 3 && word[1] == '0' && word[2] == '0')) {
            apply("font-weight", word);
        } else if (word == "normal") {
        } else if (sized) {
            // Size and line height go through ApplyProperty against the real parent. line-height
            // comes after font-size, so "12px/1.5" gives an 18 px line from the new 12 px size,
            // not from the inherited one. The words after the size, in their written case and
            // joined by single spaces, are the family.
            std::string size = word.substr(0, word.find('/'));
            apply("font-size", size);
            if (word.find('/') != std::string::npos) {
                apply("line-height", word.substr(word.find('/') + 1));
            }
            std::string family;
            for (std::size_t j = i + 1; j < words.size(); ++j) {
                family += (family.empty() ? "" : " ") + words[j];
            }
            if (family.empty()) {
                return;  // no family: invalid, ignored whole
            }
            apply("font-family", family);
            style = result;
            return;
        } else {
            return;  // a system font ("caption", "menu") or nonsense
        }
    }
}

void ApplyColor(const PropertyValue& v, ComputedStyle& style) {
    ParseCssColor(v.value, style.color);
}

void ApplyBackground(const PropertyValue& v, ComputedStyle& style) {
    // Each word is tried in turn, and the last colour, transparent or none wins; words that are
    // none of these are passed over.
    for (const std::string& word : Words(v.value)) {
        if (word == "transparent" || word == "none") {
            style.hasBackground = false;
        } else if (ParseCssColor(word, style.background)) {
            style.hasBackground = true;
        }
    }
}

void ApplyLineHeight(const PropertyValue& v, ComputedStyle& style) {
    const std::string& value = v.value;
    float px;
    char* end = nullptr;
    double number = std::strtod(value.c_str(), &end);
    if (value == "normal") {
        style.lineHeight = -1;
        style.lineHeightFactor = 0;
    } else if (end != value.c_str() && *end == 0 && number > 0) {
        style.lineHeightFactor = static_cast<float>(number);
        style.lineHeight = style.fontSize * style.lineHeightFactor;
    } else if (Length(v, value, style.fontSize, px) && px > 0) {
        style.lineHeight = IsAbsoluteLength(value) ? px * v.bookScale : px;
        style.lineHeightFactor = 0;
    }
}

void ApplyTextAlign(const PropertyValue& v, ComputedStyle& style) {
    const std::string& value = v.value;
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
}

void ApplyTextIndent(const PropertyValue& v, ComputedStyle& style) {
    float pct = 0;
    // Length writes straight into textIndent, resolving a percentage against the container's
    // width; the percentage itself goes to slot 8 for layout.
    if (Length(v, v.value, v.scale.containerWidth, style.textIndent)) {
        bool isPercent = PercentOf(v.value, pct);
        SetPercent(style, 8, isPercent, pct);
    }
}

void ApplyWhiteSpace(const PropertyValue& v, ComputedStyle& style) {
    const std::string& value = v.value;
    style.whiteSpace = value == "pre"        ? WhiteSpace::Pre
                       : value == "nowrap"   ? WhiteSpace::NoWrap
                       : value == "pre-wrap" ? WhiteSpace::PreWrap
                       : value == "pre-line" ? WhiteSpace::PreLine
                                             : WhiteSpace::Normal;
}

void ApplyTextDecoration(const PropertyValue& v, ComputedStyle& style) {
    const std::string& value = v.value;
    // none clears both lines first, then each line named is added. The flags are inherited, so
    // "line-through" inside an underlined parent gives both lines, while "none underline" gives
    // only the underline.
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
}

void ApplyVerticalAlign(const PropertyValue& v, ComputedStyle& style) {
    const std::string& value = v.value;
    // Any other value, lengths and percentages included, gives Baseline.
    style.verticalAlign = value == "super"    ? VerticalAlign::Super
                          : value == "sub"    ? VerticalAlign::Sub
                          : value == "top"    ? VerticalAlign::Top
                          : value == "middle" ? VerticalAlign::Middle
                          : value == "bottom" ? VerticalAlign::Bottom
                                              : VerticalAlign::Baseline;
}

void ApplyListStyle(const PropertyValue& v, ComputedStyle& style) {
    // Each word ListStyleNamed recognises overrides the one before it; words it does not know are
    // passed over.
    for (const std::string& word : Words(v.value)) {
        if (std::optional<ListStyle> named = ListStyleNamed(word)) {
            style.listStyle = *named;
        }
    }
}

bool BreaksPage(const std::string& value) {
    // Only these values force a break; avoid, auto and every other value give none.
    return value == "always" || value == "page" || value == "left" || value == "right";
}

void ApplyBreakBefore(const PropertyValue& v, ComputedStyle& style) {
    style.breakBefore = BreaksPage(v.value);
}

void ApplyBreakAfter(const PropertyValue& v, ComputedStyle& style) {
    style.breakAfter = BreaksPage(v.value);
    // avoid and avoid-page after an element keep it with the next one; every other value clears
    // that.
    style.keepWithNext = v.value == "avoid" || v.value == "avoid-page";
}

void ApplyVisibility(const PropertyValue& v, ComputedStyle& style) {
    style.hidden = v.value == "hidden" || v.value == "collapse";
}

// width, height, max-width, max-height and min-width.
void ApplySize(const PropertyValue& v, ComputedStyle& style) {
    const std::string& property = v.property;
    const std::string& value = v.value;
    // The name picks the target: min-width first, then max-width or max-height, then width or
    // height. Height has no percentage slot, so a percentage height is ignored.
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
    // A positive percentage is kept for layout and drops the pixel value: "50%" on width gives
    // widthPercent 50 and width -1.
    if (!value.empty() && value.back() == '%') {
        double number = std::atof(value.c_str());
        if (percent && number > 0) {
            *percent = static_cast<float>(number);
            target = -1;
        }
    } else if (Length(v, value, 0, px) && px > 0) {
        target = px;
        if (percent) {
            *percent = -1;
        }
    } else if (value == "auto" || value == "none" || (isMin && Length(v, value, 0, px))) {
        target = -1;
        if (percent) {
            *percent = -1;
        }
    }
}

void ApplyFloat(const PropertyValue& v, ComputedStyle& style) {
    style.floating = v.value == "left"    ? Float::Left
                     : v.value == "right" ? Float::Right
                                          : Float::None;
}

void ApplyPosition(const PropertyValue& v, ComputedStyle& style) {
    // Any other value leaves the element in the flow.
    style.outOfFlow = v.value == "absolute" || v.value == "fixed";
}

// content, counter-reset, counter-increment and quotes: kept as written, read by the generated
// content.
void ApplyGeneratedText(const PropertyValue& v, ComputedStyle& style) {
    const std::string& property = v.property;
    // The value is kept as written, so quoted text keeps its case. Any property not named here
    // falls to counter-increment, the only other one the table sends.
    std::string& target = property == "content"         ? style.content
                          : property == "counter-reset" ? style.counterReset
                          : property == "quotes"        ? style.quotes
                                                        : style.counterIncrement;
    target = v.written;
}

void ApplyTextTransform(const PropertyValue& v, ComputedStyle& style) {
    const std::string& value = v.value;
    style.textTransform = value == "uppercase"    ? TextTransform::Uppercase
                          : value == "lowercase"  ? TextTransform::Lowercase
                          : value == "capitalize" ? TextTransform::Capitalize
                                                  : TextTransform::None;
}

void ApplyDirection(const PropertyValue& v, ComputedStyle& style) {
    const std::string& value = v.value;
    // Any other value leaves the inherited direction as it is.
    if (value == "rtl" || value == "ltr" || value == "auto") {
        style.direction = value == "rtl"   ? Direction::Rtl
                          : value == "ltr" ? Direction::Ltr
                                           : Direction::Auto;
    }
}

void ApplyUnicodeBidi(const PropertyValue& v, ComputedStyle& style) {
    const std::string& value = v.value;
    // bidi-override maps to Override, and anything unrecognised maps to Normal.
    style.unicodeBidi = value == "embed"              ? UnicodeBidi::Embed
                        : value == "isolate"          ? UnicodeBidi::Isolate
                        : value == "plaintext"        ? UnicodeBidi::Plaintext
                        : value == "bidi-override"    ? UnicodeBidi::Override
                        : value == "isolate-override" ? UnicodeBidi::IsolateOverride
                                                      : UnicodeBidi::Normal;
}

void ApplyHyphens(const PropertyValue& v, ComputedStyle& style) {
    // Only none turns off breaks at soft hyphens; every other value allows them.
    style.hyphensNone = v.value == "none";
}

void ApplyLetterSpacing(const PropertyValue& v, ComputedStyle& style) {
    float px = 0;
    if (v.value == "normal" || Length(v, v.value, 0, px)) {
        // normal counts as 0. Lengths resolve against the element's current font size and are
        // clamped between minus a quarter of it and all of it: at 16 px, -10px gives -4 and 20px
        // gives 16.
        style.letterSpacing = std::clamp(px, -style.fontSize / 4, style.fontSize);
    }
}

void ApplyBorderCollapse(const PropertyValue& v, ComputedStyle& style) {
    // Any other value leaves the inherited setting.
    if (v.value == "collapse" || v.value == "separate") {
        style.borderCollapse = v.value == "collapse";
    }
}

void ApplyBorderSpacing(const PropertyValue& v, ComputedStyle& style) {
    auto words = Words(v.value);
    float across, down;
    // A single length serves both directions, since words[0] and words.back() are then the same
    // word. "2px 4px" gives 2 across and 4 down, and a negative length rejects the declaration.
    if ((words.size() == 1 || words.size() == 2) && Length(v, words[0], 0, across) &&
        Length(v, words.back(), 0, down) && across >= 0 && down >= 0) {
        style.borderSpacing[0] = across;
        style.borderSpacing[1] = down;
    }
}

void ApplyCaptionSide(const PropertyValue& v, ComputedStyle& style) {
    // Any other value leaves the inherited side.
    if (v.value == "top" || v.value == "bottom") {
        style.captionBottom = v.value == "bottom";
    }
}

void ApplyBorder(const PropertyValue& v, ComputedStyle& style) {
    const std::string& property = v.property;
    const std::string& value = v.value;
    const float dpi = v.scale.dpi;
    // border[-side] sets a side's width, style and colour at once, what it leaves out going
    // back to medium, none and the text's colour; border[-side]-width|-style|-color one of
    // them, for up to four sides as margins do.
    std::string rest = property.substr(6);
    // Side names are stripped from the front: border-top-width leaves first = last = 0 and rest
    // "-width", while plain border and border-width cover sides 0 to 3.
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
    // Each word is classed as a width, a style or a colour, and up to four of each are kept. More
    // are dropped, and a word fitting no class rejects the whole declaration before the style is
    // touched.
    for (const std::string& word : Words(value)) {
        float px;
        std::uint32_t color;
        BorderStyle borderStyle;
        if (word == "thin" || word == "medium" || word == "thick") {
            // The keywords are CSS pixels scaled to the screen: medium is 3 × dpi/96, so 6 px at
            // 192 dpi.
            px = (word == "thin" ? 1.0f : word == "medium" ? 3.0f : 5.0f) * dpi / 96.0f;
            if (widthCount < 4) {
                widths[widthCount++] = px;
            }
        } else if (ParseLength(word, style.fontSize, v.scale.rootFontSize, 0, dpi, px)) {
            if (widthCount < 4) {
                widths[widthCount++] = std::max(0.0f, px);
            }
        } else if (ParseBorderStyle(word, borderStyle)) {
            if (styleCount < 4) {
                styles[styleCount++] = borderStyle;
            }
        } else if (word == "currentcolor" || word == "transparent") {
            // currentcolor copies the text colour as it stands when this declaration is applied,
            // and it marks the side's colour as set like any other colour.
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
    // The shorthand and the single-side forms take one value of each kind, so "border: 1px 2px
    // solid" is rejected. Only the four-side -width, -style and -color forms spread up to four
    // values.
    if (shorthand || first == last) {
        // One value for every side it names.
        if (widthCount > 1 || colorCount > 1 || styleCount > 1) {
            return;
        }
    }
    // Values spread as they do for margins, and a single side always takes value 0 through pick:
    // "border-width: 1px 2px" gives 1 at top and bottom and 2 at right and left.
    static const int kMap[5][4] = {
        {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    for (int side = first; side <= last; ++side) {
        const int pick = first == last ? 0 : side;
        // The shorthand resets what it leaves out: width to medium (-1), style to none and colour
        // to the text's. The longhands change only their own part.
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
        // The drawn width is recomputed from the stored parts on every call. A border-style after
        // a border-width therefore brings that width into effect, and a none style draws 0
        // whatever the width.
        const float width =
            style.borderWidth[side] >= 0 ? style.borderWidth[side] : dpi / 96.0f * 3;  // medium
        style.border[side] = style.borderStyle[side] == BorderStyle::None ? 0 : width;
    }
}

// Inherited as this engine computes styles: what an element takes from its parent unless a
// rule sets it (see Inherit in style.cpp).
constexpr bool kInherited = true;
constexpr bool kOwn = false;

// Each entry gives a name, whether an element takes it from its parent when no rule sets it, and
// its apply function. A null function makes the name recognised but without effect. Some functions
// serve several names and tell them apart by the property name.
constexpr CssProperty kProperties[] = {
    {"display", kOwn, ApplyDisplay},
    {"font", kInherited, ApplyFont},
    {"font-family", kInherited, ApplyFontFamily},
    {"font-size", kInherited, ApplyFontSize},
    {"font-style", kInherited, ApplyFontStyle},
    {"font-weight", kInherited, ApplyFontWeight},
    {"font-variant", kInherited, ApplyFontVariant},
    {"font-variant-caps", kInherited, ApplyFontVariant},
    {"color", kInherited, ApplyColor},
    {"background", kOwn, ApplyBackground},
    {"background-color", kOwn, ApplyBackground},
    {"line-height", kInherited, ApplyLineHeight},
    {"text-align", kInherited, ApplyTextAlign},
    {"text-indent", kInherited, ApplyTextIndent},
    {"white-space", kInherited, ApplyWhiteSpace},
    {"margin", kOwn, ApplyBoxSides},
    {"margin-top", kOwn, ApplyBoxSide},
    {"margin-right", kOwn, ApplyBoxSide},
    {"margin-bottom", kOwn, ApplyBoxSide},
    {"margin-left", kOwn, ApplyBoxSide},
    {"padding", kOwn, ApplyBoxSides},
    {"padding-top", kOwn, ApplyBoxSide},
    {"padding-right", kOwn, ApplyBoxSide},
    {"padding-bottom", kOwn, ApplyBoxSide},
    {"padding-left", kOwn, ApplyBoxSide},
    {"border", kOwn, ApplyBorder},
    {"border-top", kOwn, ApplyBorder},
    {"border-right", kOwn, ApplyBorder},
    {"border-bottom", kOwn, ApplyBorder},
    {"border-left", kOwn, ApplyBorder},
    {"border-width", kOwn, ApplyBorder},
    {"border-style", kOwn, ApplyBorder},
    {"border-color", kOwn, ApplyBorder},
    {"border-top-width", kOwn, ApplyBorder},
    {"border-right-width", kOwn, ApplyBorder},
    {"border-bottom-width", kOwn, ApplyBorder},
    {"border-left-width", kOwn, ApplyBorder},
    {"border-top-style", kOwn, ApplyBorder},
    {"border-right-style", kOwn, ApplyBorder},
    {"border-bottom-style", kOwn, ApplyBorder},
    {"border-left-style", kOwn, ApplyBorder},
    {"border-top-color", kOwn, ApplyBorder},
    {"border-right-color", kOwn, ApplyBorder},
    {"border-bottom-color", kOwn, ApplyBorder},
    {"border-left-color", kOwn, ApplyBorder},
    {"text-decoration", kInherited, ApplyTextDecoration},
    {"text-decoration-line", kInherited, ApplyTextDecoration},
    {"vertical-align", kOwn, ApplyVerticalAlign},
    {"list-style", kInherited, ApplyListStyle},
    {"list-style-type", kInherited, ApplyListStyle},
    {"list-style-position", kInherited, nullptr},
    {"list-style-image", kInherited, nullptr},
    {"page-break-before", kOwn, ApplyBreakBefore},
    {"page-break-after", kOwn, ApplyBreakAfter},
    {"page-break-inside", kOwn, nullptr},
    {"break-before", kOwn, ApplyBreakBefore},
    {"break-after", kOwn, ApplyBreakAfter},
    {"break-inside", kOwn, nullptr},
    {"visibility", kInherited, ApplyVisibility},
    {"width", kOwn, ApplySize},
    {"height", kOwn, ApplySize},
    {"max-width", kOwn, ApplySize},
    {"max-height", kOwn, ApplySize},
    {"min-width", kOwn, ApplySize},
    {"min-height", kOwn, nullptr},
    {"float", kOwn, ApplyFloat},
    {"clear", kOwn, nullptr},
    {"text-transform", kInherited, ApplyTextTransform},
    {"letter-spacing", kInherited, ApplyLetterSpacing},
    {"word-spacing", kInherited, nullptr},
    {"orphans", kInherited, nullptr},
    {"widows", kInherited, nullptr},
    {"hyphens", kInherited, ApplyHyphens},
    {"-webkit-hyphens", kInherited, ApplyHyphens},
    {"-epub-hyphens", kInherited, ApplyHyphens},
    {"-moz-hyphens", kInherited, ApplyHyphens},
    {"adobe-hyphenate", kInherited, nullptr},
    {"border-collapse", kInherited, ApplyBorderCollapse},
    {"border-spacing", kInherited, ApplyBorderSpacing},
    {"border-radius", kOwn, nullptr},
    {"direction", kInherited, ApplyDirection},
    {"unicode-bidi", kOwn, ApplyUnicodeBidi},
    {"text-rendering", kInherited, nullptr},
    {"font-kerning", kInherited, nullptr},
    {"overflow", kOwn, nullptr},
    {"position", kOwn, ApplyPosition},
    {"top", kOwn, nullptr},
    {"left", kOwn, nullptr},
    {"right", kOwn, nullptr},
    {"bottom", kOwn, nullptr},
    {"z-index", kOwn, nullptr},
    {"src", kOwn, nullptr},
    {"size", kOwn, nullptr},
    {"cursor", kInherited, nullptr},
    {"outline", kOwn, nullptr},
    {"box-sizing", kOwn, nullptr},
    {"text-shadow", kInherited, nullptr},
    {"box-shadow", kOwn, nullptr},
    {"opacity", kOwn, nullptr},
    {"quotes", kInherited, ApplyGeneratedText},
    {"content", kOwn, ApplyGeneratedText},
    {"counter-reset", kOwn, ApplyGeneratedText},
    {"counter-increment", kOwn, ApplyGeneratedText},
    {"word-wrap", kInherited, nullptr},
    {"overflow-wrap", kInherited, nullptr},
    {"word-break", kInherited, nullptr},
    {"table-layout", kOwn, nullptr},
    {"caption-side", kInherited, ApplyCaptionSide},
    {"empty-cells", kInherited, nullptr},
    {"font-stretch", kInherited, nullptr},
    {"text-align-last", kInherited, nullptr},
    {"text-justify", kInherited, nullptr},
    {"-webkit-text-size-adjust", kInherited, nullptr},
    {"text-size-adjust", kInherited, nullptr},
    {"-epub-text-size-adjust", kInherited, nullptr},
    {"clip", kOwn, nullptr},
};

}  // namespace

const CssProperty* FindProperty(std::string_view name) {
    // The map is built from the table once, on the first call, even when first calls come
    // concurrently. Its keys view the table's string literals, which live for the whole program.
    static const std::unordered_map<std::string_view, const CssProperty*> kByName = [] {
        std::unordered_map<std::string_view, const CssProperty*> byName;
        for (const CssProperty& property : kProperties) {
            byName.emplace(property.name, &property);
        }
        return byName;
    }();
    // Names must match exactly: the lookup does no case folding.
    auto found = kByName.find(name);
    return found == kByName.end() ? nullptr : found->second;
}

bool IsKnownProperty(const std::string& property) {
    // Names starting with a hyphen and any font-variant- longhand count as known even without a
    // table entry; ApplyProperty still finds nothing to run for font-variant-numeric, for example.
    if ((!property.empty() && property[0] == '-') || property.rfind("font-variant-", 0) == 0) {
        return true;  // vendor extensions are ignored knowingly
    }
    return FindProperty(property) != nullptr;
}

void ApplyProperty(const CssDeclaration& declaration, ComputedStyle& style,
                   const ComputedStyle& parent, const PropertyScale& scale) {
    const CssProperty* property = FindProperty(declaration.property);
    // Unknown names, and names with no apply function, change nothing.
    if (!property || !property->apply) {
        return;
    }
    // Keywords are matched on this lowercased copy, while the written value travels along for
    // family names and generated text.
    const std::string value = AsciiLower(declaration.value);
    // A book's 16px is the reader's em, so that its absolute sizes follow the reader's setting.
    const float bookScale =
        scale.fromBook ? scale.rootFontSize / (16.0f * scale.dpi / 96.0f) : 1.0f;
    // With a root font size of 24 px on a 96 dpi screen, the scale is 24 / 16 = 1.5, so a book's
    // absolute sizes grow by half; sheets not from the book scale by 1. The em passed is the
    // element's font size as it stands when this declaration comes.
    property->apply(
        {declaration.property, declaration.value, value, parent, scale, style.fontSize, bookScale},
        style);
}

}  // namespace engine
