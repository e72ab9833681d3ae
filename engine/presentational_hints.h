#pragma once

// HTML's presentational attributes as style: a table's border, cellspacing and cellpadding,
// bgcolor, align and valign, a cell's nowrap and height, <font>'s color, face and size, the
// body's text colour and a list's type, as every browser and reading system shows them. They
// rank above the engine's sheet and below every declaration of the book's own CSS.

#include <cstdint>
#include <vector>

#include "engine/css.h"
#include "engine/dom.h"

namespace engine {

// The declarations the element's attributes (and, for a table cell, its row's and table's)
// stand for; none for most elements.
std::vector<CssDeclaration> PresentationalHints(const Dom& dom, std::uint32_t element);

}  // namespace engine
