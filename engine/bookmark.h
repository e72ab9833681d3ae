#pragma once

// The location text (EngineBookmark): the escaped item path, then "" for the beginning,
// "#point(:1)" for the end, or "#point(/i/j...[:offset])" whose steps count element and text
// children from the document node (the root element is "/1").

#include <optional>
#include <string>
#include <string_view>

#include "engine/dom.h"
#include "engine/position.h"

namespace engine {

std::string WriteBookmark(std::string_view itemPath, const Dom& dom, const Position& position);

// The text split into the item path (decoded) and the fragment after '#' (decoded, "" when
// none); nullopt for malformed escapes. A leading document URL is dropped first.
struct BookmarkParts {
    std::string itemPath;
    std::string fragment;
};
std::optional<BookmarkParts> SplitBookmark(std::string_view text, std::string_view documentUrl);

// The fragment resolved against the item's DOM ("point(...)", "element(...)", an id or empty);
// indexes and offsets past the end are clamped. nullopt when the fragment is malformed.
std::optional<Position> ResolveFragment(std::uint32_t item, const Dom& dom,
                                        std::string_view fragment);

}  // namespace engine
