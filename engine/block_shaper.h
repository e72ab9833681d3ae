#pragma once

// Turns a block into a Pango layout: the one place where block text meets the shaping stack,
// used both when laying out and when painting, so both see the same lines.

#include "engine/item_layout.h"

typedef struct _PangoLayout PangoLayout;

namespace engine {

class TextContext;

// A new layout (the caller unrefs it).
PangoLayout* ShapeBlock(TextContext& context, const ItemLayout& item, const Block& block);

}  // namespace engine
