// libFuzzer target: a book's pictures as the engine reads and draws them. The first byte picks
// the box the picture is drawn into (1 to 64 pixels a side); the rest is the picture: PNG, JPEG
// and GIF through the shared codec (header, streamed scaling, whole decoding), WebP through
// libwebp, SVG counted for its cost, its pictures embedded and drawn by the engine when plain,
// through librsvg otherwise. Whatever is drawn comes back at the box's size; nothing may crash,
// leak or read past the bytes.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/image_decoder.h"
#include "engine/image_size.h"
#include "engine/svg_cost.h"
#include "engine/svg_markup.h"

namespace {

// A 1x1 PNG an SVG may refer to as "p.png".
const std::string& TinyPng() {
    static const std::string png(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52"
        "\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53"
        "\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00"
        "\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e"
        "\x44\xae\x42\x60\x82",
        69);
    return png;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const int width = 1 + (data[0] & 0x3F);
    const int height = data[0] & 0x40 ? width / 2 + 1 : width;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    engine::ImageSizeFromHeader(bytes);
    if (auto declared = engine::IntrinsicImageSize(bytes)) {
        if (!(declared->first > 0 && declared->second > 0)) {
            abort();
        }
    }
    if (engine::IsSvg(bytes)) {
        engine::SvgWithoutContent(bytes);
        if (engine::SvgTooCostly(bytes, width, height)) {
            return 0;
        }
        bytes = engine::EmbedSvgPictures(bytes, [](const std::string& reference, std::string& out) {
            out = TinyPng();
            return reference == "p.png";
        });
    }
    std::string error;
    if (cairo_surface_t* surface = engine::RenderImage(bytes, width, height, &error)) {
        if (cairo_image_surface_get_width(surface) != width ||
            cairo_image_surface_get_height(surface) != height) {
            abort();
        }
        cairo_surface_destroy(surface);
    }
    return 0;
}
