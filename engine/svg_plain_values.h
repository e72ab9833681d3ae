#pragma once

// The attribute values of plain SVG (svg_plain.h): numbers, lengths, colours, transform lists,
// path data and font families, each read the way librsvg reads it. A value written any other
// way gives nullopt, and the picture goes to librsvg, which knows the rest of SVG.

#include <cairo.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::svg {

// A length in user units; `em` is the font size it is relative to. Percentages and `ex` are not
// plain (they need the viewport or the font's x-height).
std::optional<double> ParseLength(std::string_view text, double em);
// The text without the XML white space around it.
std::string_view TrimSpace(std::string_view text);
std::optional<double> ParseNumber(std::string_view text);

struct Color {
    double red = 0, green = 0, blue = 0;
};
// A paint: a colour, or none (nullopt inside an engaged optional).
std::optional<std::optional<Color>> ParsePaint(std::string_view text);

// Appends the transform list to `matrix` (each transform applied before what `matrix` holds).
bool ApplyTransformList(std::string_view text, cairo_matrix_t& matrix);

// Path data as Cairo's commands: move, line, curve (quadratic curves raised to cubic), close.
struct PathStep {
    enum Kind { kMove, kLine, kCurve, kClose } kind;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0, y = 0;
};
std::optional<std::vector<PathStep>> ParsePathData(std::string_view text);

// A font-family list as Pango takes it: names unquoted, joined by commas.
std::optional<std::string> ParseFontFamily(std::string_view text);

// The view box "min-x min-y width height"; nullopt unless all four are there and the sides are
// positive.
struct ViewBox {
    double x = 0, y = 0, width = 0, height = 0;
};
std::optional<ViewBox> ParseViewBox(std::string_view text);

// preserveAspectRatio as the matrix that puts `box` into a viewport of `width` x `height`.
std::optional<cairo_matrix_t> ViewBoxTransform(std::string_view preserveAspectRatio,
                                               const ViewBox& box, double width, double height);

}  // namespace engine::svg
