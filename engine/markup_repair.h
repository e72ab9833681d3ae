#pragma once

// Markup prepared for a second reading when the XML parser gave up on a content document: its
// elements nested deeper than a limit unwrapped, their text kept in place.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The markup with the start and end tags of elements deeper than `maxDepth` left out; nullopt
// when no element is that deep.
std::optional<std::string> FlattenDeepMarkup(std::string_view bytes, int maxDepth);

}  // namespace engine
