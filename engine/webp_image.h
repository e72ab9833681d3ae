#pragma once

// WebP pictures (a core media type of EPUB 3), decoded by the system's libwebp, which is loaded
// when the first WebP picture is painted: few books have one.

#include <string>
#include <string_view>

#include "platform/gdi/image_codec.h"

namespace engine {

bool IsWebp(std::string_view bytes);

// The picture as premultiplied B,G,R,A rows, as the shared codec gives other pictures; false
// with `error` set when it cannot be read or libwebp is missing.
bool DecodeWebp(std::string_view bytes, platform::DecodedImage* image, std::string* error);

}  // namespace engine
