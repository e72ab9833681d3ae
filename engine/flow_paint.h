#pragma once

// Drawing a laid-out flow with Cairo: the pieces that the book's screens and a single HTML
// fragment paint alike, so both show the same pixels for the same layout.

#include <cairo.h>

#include <vector>

#include "engine/item_layout.h"

namespace engine {

// Backgrounds and borders of the boxes reaching the flow rows [from, to), cut at those rows:
// a box going on past `to` has no bottom border here. A flow row y is drawn at y + dy, a box
// at contentLeft + its x.
void PaintBoxDecorations(cairo_t* cr, const ItemLayout& item, double from, double to,
                         double contentLeft, double dy);

// The recorded glyph runs of a line of text, its block's left edge at `left` and the line's
// top at `top`. `fonts` are the item's glyph fonts loaded for painting (null where none could
// be), `buffer` room reused between lines.
void PaintLineGlyphs(cairo_t* cr, const ItemLayout& item, const Line& line, double left, double top,
                     const std::vector<cairo_scaled_font_t*>& fonts,
                     std::vector<cairo_glyph_t>& buffer);

// Keeps `canvas` a 32-bit canvas of exactly width x height, made anew when its size differs;
// false, with the canvas null, when none can be made.
bool KeepCanvas(cairo_surface_t*& canvas, int width, int height);

// Copies the top-left width x height pixels of a 32-bit Cairo canvas into rows of B,G,R bytes.
void CopyCanvasToBgr(cairo_surface_t* canvas, unsigned char* pixels, int stride, int width,
                     int height);

}  // namespace engine
