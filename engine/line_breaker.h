#pragma once

// Breaks a block into lines with the text stack: Pango itemizes the text (scripts, fonts and
// fallback fonts) and shapes each item once with HarfBuzz; the lines are broken here, greedily
// at the break opportunities Pango reports, from the shaped widths. (Pango's own line breaker
// shapes the text again for every line, which doubled the time of laying out a book.)

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/item_layout.h"

typedef struct _PangoFont PangoFont;

namespace engine {

class TextContext;

struct BrokenLine {
    std::uint32_t startByte = 0, endByte = 0;
    float x = 0;  // left edge within the block (indent and alignment)
    float ascent = 0, descent = 0;
    bool hasBox = false;
    std::uint32_t firstRun = 0, runCount = 0;  // into the glyph runs, when recorded
};

// Where a character lies on its line, from the left of the block.
struct CharBox {
    std::uint32_t byte = 0;
    float x0 = 0, x1 = 0;
    bool box = false;        // an image box
    bool lineBreak = false;  // a line may end before it
};

struct GlyphSink {
    std::function<std::uint16_t(PangoFont*)> fontIndex;
    std::vector<GlyphRun>* runs = nullptr;
    std::vector<Glyph>* glyphs = nullptr;
};

// The characters of a block's text as the line breaker and Pango count them (GLib's steps
// from each lead byte; on valid UTF-8 the same as g_utf8_strlen): each one's first byte, then
// the text's length (`charByte`), and for each byte its character (`charOfByte`).
void SplitCharacters(const std::string& text, std::vector<std::uint32_t>& charByte,
                     std::vector<std::uint32_t>& charOfByte);

// Breaks the block into `lines`; records glyph runs into `sink` (when given) and the
// characters' boxes per line into `carets` (when given). The same block always breaks the same
// way, so interaction can rebuild what painting was given.
void BreakBlock(TextContext& context, const ItemLayout& item, const Block& block,
                std::vector<BrokenLine>& lines, GlyphSink* sink,
                std::vector<std::vector<CharBox>>* carets);

}  // namespace engine
