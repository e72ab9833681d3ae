#pragma once

// An item's layout as bytes for the layout cache, and back. Reading trusts nothing: every count
// is checked against the bytes left, every index against what it points into, every enum
// against its values; anything out of place gives nullopt, never a layout that could crash the
// painter.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/item_layout.h"

namespace engine {

std::string SerializeLayout(const ItemLayout& item);
// The same handed to `sink` a piece at a time (false when the sink refuses a piece).
using LayoutSink = std::function<bool(std::string_view piece)>;
bool SerializeLayout(const ItemLayout& item, const LayoutSink& sink);
// About the bytes SerializeLayout makes, without making them.
std::size_t LayoutSizeEstimate(const ItemLayout& item);
std::optional<ItemLayout> DeserializeLayout(std::string_view bytes);
// The same from `size` bytes that `source` hands over in order, a piece at a time (it fills
// `n` bytes or returns false): a long chapter's bytes and its layout are never both held whole.
std::optional<ItemLayout> DeserializeLayout(
    std::size_t size, const std::function<bool(char* to, std::size_t n)>& source);

}  // namespace engine
