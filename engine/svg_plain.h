#pragma once

// Plain SVG drawn without librsvg. A page a PDF converter writes is text runs, rules and boxes;
// librsvg turns every glyph of such text into a path, once to measure it and once to fill it
// (60-90 ms a page), where Cairo draws the same glyphs from its cache of rendered glyphs. A
// picture made wholly of the plain subset is drawn here: `svg`, `g`, `text`, `tspan`, `rect`,
// `line`, `path` without arcs, `title`/`desc`/`metadata`; transform lists; solid fills and
// strokes; the font's family, size, weight and style; `text-anchor`; one x, y, dx and dy each.
// Its text is laid out as librsvg lays it out (the same Pango context, font description and
// positions), so it lands where librsvg puts it. Anything else, in any element or attribute,
// leaves the whole picture to librsvg, which is then never loaded for a book of plain pages.

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

typedef struct _cairo cairo_t;

namespace engine {

class PlainSvg {
public:
    virtual ~PlainSvg() = default;
    // Draws the picture into a viewport of `width` x `height` at the context's origin.
    virtual void paint(cairo_t* cr, int width, int height) const = 0;
    // The size it declares in CSS pixels, as librsvg reads it: its width and height when both
    // are given, else its view box's.
    virtual std::optional<std::pair<float, float>> size() const = 0;
};

// The picture, or null when it is not plain (or not well-formed: librsvg says why).
std::unique_ptr<PlainSvg> ReadPlainSvg(std::string_view markup);

}  // namespace engine
