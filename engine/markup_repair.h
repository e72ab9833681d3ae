#pragma once

// Markup prepared for reading: its attributes held to a number (libxml2's cost grows with the
// square of an element's attributes), and, for a second reading when the XML parser gave up on
// a content document, its elements nested deeper than a limit unwrapped (their text kept in
// place) and, for the lenient HTML reader, its DOCTYPE left out (that reader would show an
// internal subset, such as a "billion laughs" file's entity declarations, as page text).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The markup with the start and end tags of elements deeper than `maxDepth` left out; nullopt
// when no element is that deep.
std::optional<std::string> FlattenDeepMarkup(std::string_view bytes, int maxDepth);

// The markup with only the first `perElement` attributes of each start tag, and only the first
// `total` of the whole document, kept; nullopt when none is past either number. Text and
// elements are kept as they are.
std::optional<std::string> CapAttributes(std::string_view bytes, std::size_t perElement,
                                         std::size_t total);

// The markup without its DOCTYPE declaration and internal subset.
std::string WithoutDoctype(std::string_view bytes);

}  // namespace engine
