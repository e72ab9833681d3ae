#pragma once

// SVG pictures through librsvg, loaded when the first one is met: linked in, it added 25 ms to
// the start of every process that uses the engine, for pictures few books have. It reads a
// picture with no base file, so references to other files inside it are never followed.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

typedef struct _cairo cairo_t;

namespace engine {

// The size the picture declares in CSS pixels (its width and height, else its view box).
std::optional<std::pair<float, float>> LibrsvgPictureSize(std::string_view bytes);

// Draws the whole picture into a viewport of `width` x `height` at the context's origin; false
// with `error` set when librsvg is missing or cannot read it.
bool DrawWithLibrsvg(std::string_view bytes, cairo_t* cr, int width, int height,
                     std::string* error);

}  // namespace engine
