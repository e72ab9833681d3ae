#pragma once

// Reading CSS values: words, lengths, colours, list and border styles, font families.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/style.h"

namespace engine {

// The space-separated words of a value; a function's arguments ("rgb(100, 100, 100)") stay in
// the word of their function.
std::vector<std::string> Words(const std::string& value);

// A family list that ends in a generic family, so that a font the machine lacks ("Georgia",
// "TimesNewRoman") falls back to one of the same kind rather than to the default sans.
std::string WithGenericFallback(const std::string& value);

// A length in pixels. `percentBase` is what 100% means; `emBase` the font size ems refer to.
bool ParseLength(const std::string& input, float emBase, float rootEm, float percentBase, float dpi,
                 float& out);

// True for a length in absolute units (px, pt, pc, in, cm, mm).
bool IsAbsoluteLength(const std::string& value);

// A CSS colour value to 0xRRGGBB; false when not a colour.
bool ParseCssColor(const std::string& value, std::uint32_t& color);

// A border-style keyword.
bool ParseBorderStyle(const std::string& word, BorderStyle& style);

// The list style a keyword of list-style-type (or counter() and counters()) names; nothing for
// another word.
std::optional<ListStyle> ListStyleNamed(const std::string& name);

}  // namespace engine
