#pragma once

// Lays out one content document: styles its DOM, gathers inline content into blocks, breaks
// them into lines with the shaping stack and fills screens with the lines.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/dom.h"
#include "engine/item_layout.h"
#include "engine/style.h"

namespace engine {

class TextContext;

struct LayoutParams {
    float contentWidth = 0;  // the page's content box, in surface pixels
    float contentHeight = 0;
    float rootFontSize = 16;
    float dpi = 96;
    bool rightToLeftBook = false;  // the package's direction, for documents that state none
};

// The intrinsic size in CSS pixels of the image a reference names, when known.
using ImageSizer = std::function<std::optional<std::pair<float, float>>(const std::string& src)>;

// Told of each picture as soon as its box is placed, long before the item's layout ends (its
// text waits for fonts), with the least distance from the item's top to the picture's.
using PictureWatch = std::function<void(const ImageBox& picture, float leastTop)>;

ItemLayout LayoutItem(TextContext& context, const Dom& dom, const StyleResolver& resolver,
                      const ImageSizer& imageSizer, const LayoutParams& params,
                      const PictureWatch& pictureWatch = {});

// Splits the lines into screens of `contentHeight`; a line is never cut, a block that asks for
// a break starts a new screen. The line ranges [first, end) of `keepTogether` (table rows, in
// order) never start a screen inside. A paragraph split between screens keeps two lines on
// each side where it can, and a block that keeps with the next (a heading) does not end a
// screen.
void Paginate(ItemLayout& item, float contentHeight,
              const std::vector<std::pair<std::uint32_t, std::uint32_t>>& keepTogether = {});

}  // namespace engine
