#pragma once

// Markup prepared for a second reading when the XML parser gave up on a content document: its
// elements nested deeper than a limit unwrapped (their text kept in place), and, for the
// lenient HTML reader, its DOCTYPE left out (that reader would show an internal subset, such
// as a "billion laughs" file's entity declarations, as page text).

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The markup with the start and end tags of elements deeper than `maxDepth` left out; nullopt
// when no element is that deep.
std::optional<std::string> FlattenDeepMarkup(std::string_view bytes, int maxDepth);

// The markup without its DOCTYPE declaration and internal subset.
std::string WithoutDoctype(std::string_view bytes);

}  // namespace engine
