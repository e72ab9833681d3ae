#pragma once

// A book's pictures for painting: PNG, JPEG and GIF (first frame) through the shared codec,
// WebP through libwebp, SVG through librsvg. Pictures are outside input: sizes are checked before
// anything is decoded, and a picture that cannot be read gives an error, never a crash.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

typedef struct _cairo_surface cairo_surface_t;

namespace engine {

// Larger pictures are refused before decoding: a book has no use for them on a phone screen,
// and a forged header must not make us allocate gigabytes.
inline constexpr long long kMaxBookImagePixels = 25LL * 1000 * 1000;

bool IsSvg(std::string_view bytes);

// The size the picture declares, in CSS pixels (an SVG's width and height, else its view box).
std::optional<std::pair<float, float>> IntrinsicImageSize(std::string_view bytes);

// The picture scaled to `width` x `height` device pixels, as a Cairo ARGB32 surface the caller
// destroys; null with `error` set when it cannot be read.
cairo_surface_t* RenderImage(std::string_view bytes, int width, int height, std::string* error);

}  // namespace engine
