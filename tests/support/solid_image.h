#pragma once

// A picture of one colour made in code, for tests that draw, scale or encode pictures.

#include <cstddef>
#include <cstdint>

#include "platform/gdi/image_codec.h"

namespace tqtest {

// `width` x `height` pixels of one premultiplied colour (stored B, G, R, A).
inline platform::DecodedImage SolidImage(int width, int height, std::uint8_t r, std::uint8_t g,
                                         std::uint8_t b, std::uint8_t a = 255) {
    platform::DecodedImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = b;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = r;
        image.pixels[i + 3] = a;
    }
    return image;
}

}  // namespace tqtest
