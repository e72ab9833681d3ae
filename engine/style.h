#pragma once

// Computed styles and the cascade: the built-in sheet, the book's sheets and style attributes
// (author origin) and the user style sheet, whose declarations outrank every one of the book's,
// its !important ones included: the reader's settings always win.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/css.h"
#include "engine/dom.h"

namespace engine {

// Table rows lay their cells side by side; every other table part is a block.
enum class Display : std::uint8_t { Inline, Block, ListItem, None, TableRow };
// Start and End follow the paragraph's direction; Left and Right do not.
enum class TextAlign : std::uint8_t { Start, Right, Center, Justify, Left, End };
// Auto: the paragraph's first strong character decides.
enum class Direction : std::uint8_t { Auto, Ltr, Rtl };
// How an inline element's direction acts on the text around it.
enum class UnicodeBidi : std::uint8_t {
    Normal,
    Embed,
    Isolate,
    Override,
    IsolateOverride,
    Plaintext
};
enum class WhiteSpace : std::uint8_t { Normal, Pre, NoWrap, PreWrap, PreLine };
enum class ListStyle : std::uint8_t {
    None,
    Disc,
    Circle,
    Square,
    Decimal,
    LowerAlpha,
    UpperAlpha,
    LowerRoman,
    UpperRoman
};
// Top, Middle and Bottom place a table cell's content in its row; text on a line keeps its
// baseline for them.
enum class VerticalAlign : std::uint8_t { Baseline, Super, Sub, Top, Middle, Bottom };
enum class TextTransform : std::uint8_t { None, Uppercase, Lowercase, Capitalize };
enum class Float : std::uint8_t { None, Left, Right };
// How a border's line is drawn; `hidden` is taken as `none`.
enum class BorderStyle : std::uint8_t {
    None,
    Solid,
    Dotted,
    Dashed,
    Double,
    Groove,
    Ridge,
    Inset,
    Outset
};

struct ComputedStyle {
    Display display = Display::Inline;
    std::string fontFamily = "serif";
    float fontSize = 16;
    bool italic = false;
    std::uint16_t weight = 400;
    std::uint32_t color = 0x000000;  // 0xRRGGBB
    bool hasBackground = false;
    std::uint32_t background = 0xFFFFFF;
    float lineHeight = -1;       // px; -1 for normal
    float lineHeightFactor = 0;  // a unitless line-height, kept as a factor for descendants
    TextAlign align = TextAlign::Start;
    float textIndent = 0;  // px against the page's width; see percent below
    WhiteSpace whiteSpace = WhiteSpace::Normal;
    float margin[4] = {0, 0, 0, 0};  // top, right, bottom, left
    float padding[4] = {0, 0, 0, 0};
    // Percentages of the containing block's width, which only layout knows: bits 0-3 mark the
    // margins given as one, 4-7 the paddings, 8 the text indent (inherited as a percentage).
    std::uint16_t percentMask = 0;
    float percent[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool underline = false;
    bool lineThrough = false;
    VerticalAlign verticalAlign = VerticalAlign::Baseline;
    ListStyle listStyle = ListStyle::Disc;
    bool breakBefore = false;
    bool breakAfter = false;
    bool keepWithNext = false;  // break-after: avoid (headings)
    bool hidden = false;
    float width = -1;  // px, -1 for auto
    float height = -1;
    float widthPercent = -1;  // width as a percentage of the container, -1 when not one
    float maxWidth = -1;      // px, -1 for none
    float maxHeight = -1;
    float maxWidthPercent = -1;
    float maxHeightPercent = -1;  // of the screen's content height
    float minWidth = -1;          // px, -1 for none
    float minWidthPercent = -1;
    // The margins given as `auto` (bit per side, top right bottom left as `margin`): they
    // hold 0 in `margin`, and layout shares the room a block of set width leaves among them.
    std::uint8_t autoMargins = 0;
    // A part of a table by its display (table-cell, table-row-group...): the table sizes it.
    bool tablePart = false;
    Float floating = Float::None;
    // The widths of the borders drawn, top, right, bottom, left: 0 where the style is none,
    // else the width declared (medium when none was).
    float border[4] = {0, 0, 0, 0};
    std::uint32_t borderColor[4] = {0, 0, 0, 0};
    BorderStyle borderStyle[4] = {BorderStyle::None, BorderStyle::None, BorderStyle::None,
                                  BorderStyle::None};
    float borderWidth[4] = {-1, -1, -1, -1};  // as declared, -1 for medium
    std::uint8_t borderColorSet = 0;          // bit per side; the others take `color`
    // Tables (inherited): cells share their borders, or stand `borderSpacing` apart across
    // and down (-1: the default, 2 CSS px); a caption below the rows.
    bool borderCollapse = false;
    float borderSpacing[2] = {-1, -1};
    bool captionBottom = false;
    bool smallCaps = false;
    TextTransform textTransform = TextTransform::None;
    float letterSpacing = 0;  // px
    // Generated content, as the book wrote it (parsed when the text is generated): `content`
    // of ::before and ::after, the counters an element resets and increments, and the quote
    // marks open-quote and close-quote use (inherited; empty for the defaults).
    std::string content;
    std::string counterReset;
    std::string counterIncrement;
    std::string quotes;
    // position: absolute or fixed: out of the flow, which the engine does not lay out.
    bool outOfFlow = false;
    // The pseudo-elements some rule styles for this element (bits by PseudoElement).
    std::uint8_t pseudoElements = 0;
    bool hasPseudo(PseudoElement which) const {
        return (pseudoElements >> static_cast<int>(which)) & 1;
    }
    Direction direction = Direction::Auto;
    UnicodeBidi unicodeBidi = UnicodeBidi::Normal;  // not inherited
    bool hyphensNone = false;                       // soft hyphens give no break opportunity

    bool operator==(const ComputedStyle&) const = default;
};

enum class StyleOrigin : std::uint8_t { Engine, Book, User };

struct PageMargins {
    float top = 0, right = 0, bottom = 0, left = 0;
};

class StyleResolver {
public:
    // `rootFontSize` is 1em at the root in surface pixels; `dpi` the screen resolution.
    StyleResolver(float rootFontSize, float dpi, float containerWidth);
    // The screen @media conditions are tested against, in surface pixels; until set, the
    // container's width and a portrait screen. Set before adding sheets.
    void setViewport(float width, float height);
    void addSheet(const StyleSheet* sheet, StyleOrigin origin);

    // The style of the root element's parent (the initial values).
    ComputedStyle initial() const;
    ComputedStyle compute(const Dom& dom, std::uint32_t element, const ComputedStyle& parent) const;
    // The style of a pseudo-element of `element`, whose own style is `elementStyle`. Only worth
    // asking when elementStyle.hasPseudo(which).
    ComputedStyle computePseudo(const Dom& dom, std::uint32_t element, PseudoElement which,
                                const ComputedStyle& elementStyle) const;
    // @page margins in pixels, later sheets and higher origins winning; a side no sheet sets
    // keeps the engine's own margin (4% of the page's width at the sides, 2% of its height at
    // the top and bottom).
    PageMargins pageMargins(float pageWidth, float pageHeight) const;

private:
    struct Sheet {
        const StyleSheet* sheet;
        StyleOrigin origin;
        std::vector<bool> media;  // whether each of the sheet's @media lists applies
    };
    // `fromBook`: absolute font sizes and line heights the book sets follow the reader's font
    // size (16 CSS pixels are the reader's em).
    void apply(const CssDeclaration& declaration, ComputedStyle& style, const ComputedStyle& parent,
               bool fromBook = false) const;
    // The cascade of the rules for `element` (its pseudo-element `which`) onto `style`, which
    // holds what it inherits.
    void cascade(const Dom& dom, std::uint32_t element, PseudoElement which,
                 const ComputedStyle& parent, ComputedStyle& style) const;
    std::vector<Sheet> sheets_;
    float rootFontSize_;
    float dpi_;
    float containerWidth_;
    float viewportWidth_, viewportHeight_;
};

}  // namespace engine
