#pragma once

// An item's layout as bytes for the layout cache, and back. Reading trusts nothing: every count
// is checked against the bytes left, every index against what it points into, every enum
// against its values; anything out of place gives nullopt, never a layout that could crash the
// painter.

#include <optional>
#include <string>
#include <string_view>

#include "engine/item_layout.h"

namespace engine {

std::string SerializeLayout(const ItemLayout& item);
std::optional<ItemLayout> DeserializeLayout(std::string_view bytes);

}  // namespace engine
