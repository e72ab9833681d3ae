#pragma once

// The pixel size an image file declares in its header (PNG, JPEG, GIF, WebP), without decoding it.

#include <optional>
#include <string_view>
#include <utility>

namespace engine {

std::optional<std::pair<int, int>> ImageSizeFromHeader(std::string_view bytes);

}  // namespace engine
