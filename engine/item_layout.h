#pragma once

// The layout of one content document for one set of layout parameters: blocks of inline text,
// the lines they break into, and the screens the lines fill. It keeps no Pango objects (a
// block's lines are shaped again when painted), so it is small enough to keep for a whole book
// and could be stored as it is.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/style.h"

namespace engine {

struct FontSpec {
    std::string family;
    float size = 16;
    bool italic = false;
    std::uint16_t weight = 400;
    bool operator==(const FontSpec& other) const {
        return family == other.family && size == other.size && italic == other.italic &&
               weight == other.weight;
    }
};

// The color of text that keeps its place but is not drawn (visibility: hidden).
inline constexpr std::uint32_t kInvisibleColor = 0xFF000000;

// A span of a block's text with one look. Images are U+FFFC with a box size.
struct InlineRun {
    std::uint32_t start = 0, end = 0;  // bytes of the block's text
    std::uint16_t font = 0;
    bool underline = false;
    bool lineThrough = false;
    VerticalAlign verticalAlign = VerticalAlign::Baseline;
    bool hyphensNone = false;           // its soft hyphens are no break opportunities
    std::uint32_t color = 0;            // 0xRRGGBB, or kInvisibleColor
    float boxWidth = 0, boxHeight = 0;  // > 0 for an image box
    float letterSpacing = 0;            // px added after each character
};

// Maps block text to the DOM: from `byte` on, each character of the block is the next
// character of text node `node` starting at UTF-16 offset `domOffset`, until the next segment.
// Image boxes map to their element at offset 0; generated text (list markers, ::before) too,
// except ::after's, which maps to the end of its element's last node (`domOffset` its length
// when that is text), so that segments stay in document order.
struct Segment {
    std::uint32_t block = 0;
    std::uint32_t byte = 0;
    std::uint32_t node = 0;
    std::uint32_t domOffset = 0;
    bool generated = false;
    // What positions need of the node, kept so that a layout read from the cache finds its
    // screens without parsing the document: whether it is a text node, and its length in
    // UTF-16 code units.
    bool textNode = false;
    std::uint32_t nodeUnits = 0;
};

struct LinkSpan {
    std::uint32_t block = 0;
    std::uint32_t startByte = 0, endByte = 0;
    std::uint32_t element = 0;  // the a element
};

// The room an inline element's margin, border and padding take beside its text: before the
// character at `byte` (its first) and after it (its last).
struct InlineEdge {
    std::uint32_t byte = 0;
    float before = 0, after = 0;
};

// A Rule (`<hr>`) has no text: its one line holds the place of its box, which `boxes` draws.
enum class BlockKind : std::uint8_t { Text, Rule };

struct Block {
    BlockKind kind = BlockKind::Text;
    std::string text;
    std::vector<InlineRun> runs;
    std::uint16_t font = 0;  // the block's own font (strut)
    std::uint32_t color = 0;
    float x = 0, width = 0;  // within the page's content box
    float textIndent = 0;
    float lineHeight = -1;  // px, -1 for normal
    TextAlign align = TextAlign::Start;
    WhiteSpace whiteSpace = WhiteSpace::Normal;
    bool breakBefore = false;
    bool rtl = false;           // the paragraph's direction
    bool keepWithNext = false;  // its last line goes to the screen of what follows
    std::uint32_t firstLine = 0, lineCount = 0;
    // The first line as ::first-line styles it: the block's text up to that line's end, with
    // runs of its own (small capitals and case change characters, never their bytes); empty
    // when nothing styles it. The rest of the block breaks after it in its own style.
    std::string firstLineText;
    std::vector<InlineRun> firstLineRuns;
    // A floated initial (a drop cap, a block of its own) stands beside the first `floatLines`
    // lines, which are `floatWidth` narrower and start that much to the right.
    float floatWidth = 0;
    std::uint16_t floatLines = 0;
    std::vector<InlineEdge> edges;  // in byte order
    // Where text floated right at the end of the block begins (a poem's line number): on the
    // last line it stands at the right edge. 0 for none.
    std::uint32_t floatRight = 0;
};

struct Line {
    float top = 0;  // in the document's flow
    float height = 0;
    float baseline = 0;  // from top
    float x = 0;         // the line's left edge within its block (alignment, indent)
    std::uint32_t block = 0;
    std::uint32_t startByte = 0, endByte = 0;
    std::uint32_t firstRun = 0, runCount = 0;  // its glyph runs
};

// A shaped glyph: its font's glyph index (16-bit in every OpenType font) and its distance
// from the left of its run in eighths of a pixel. Four bytes: a book holds a million of them.
struct Glyph {
    std::uint16_t id = 0;
    std::int16_t dx8 = 0;
};

// Glyphs of one font and look on one line, as the shaping stack placed them: painting draws
// them without shaping the text again.
struct GlyphRun {
    std::uint32_t first = 0, count = 0;
    std::uint16_t font = 0;  // index into ItemLayout::glyphFonts
    bool underline = false;
    bool lineThrough = false;
    std::uint32_t color = 0;
    float rise = 0;        // upwards, pixels
    float x0 = 0, x1 = 0;  // from the left of the block
};

// A picture on a line: the block character it stands for and its reference as written in the
// content document (resolved against the item, or a data URL). Decoded only when painted.
struct ImageBox {
    std::uint32_t block = 0;
    std::uint32_t byte = 0;
    float width = 0, height = 0;
    std::string source;
    std::string alt;  // shown in the picture's frame when it cannot be shown itself
};

// A block's background and borders, in the document's flow: painted under the text on
// every screen the block reaches.
struct BoxDecoration {
    float top = 0, bottom = 0;       // the border box
    float x = 0, width = 0;          // within the page's content box
    float border[4] = {0, 0, 0, 0};  // top, right, bottom, left
    std::uint32_t borderColor[4] = {0, 0, 0, 0};
    std::uint32_t background = 0;
    bool hasBackground = false;
    BorderStyle borderStyle[4] = {BorderStyle::Solid, BorderStyle::Solid, BorderStyle::Solid,
                                  BorderStyle::Solid};
};

struct Screen {
    std::uint32_t firstLine = 0, endLine = 0;
    float top = 0;  // flow position shown at the top of the content box
};

struct ItemLayout {
    std::vector<FontSpec> fonts;
    std::vector<Block> blocks;
    std::vector<Line> lines;
    std::vector<Screen> screens;  // never empty once laid out
    std::vector<Segment> segments;
    std::vector<LinkSpan> links;
    std::vector<std::string> glyphFonts;  // Pango descriptions of the fonts the glyphs use
    std::vector<GlyphRun> glyphRuns;
    std::vector<Glyph> glyphs;
    std::vector<ImageBox> images;
    std::vector<BoxDecoration> boxes;  // in document order of their blocks' starts
    bool hasBackground = false;
    // The document's style sheets declare @font-face rules (painting it may need the book's
    // fonts registered first).
    bool bookFontFaces = false;
    std::uint32_t background = 0xFFFFFF;
    // Where the screens' content box lies in the viewport: each document's own @page rules
    // give its margins.
    float contentLeft = 0, contentTop = 0, contentWidth = 0, contentHeight = 0;
};

}  // namespace engine
