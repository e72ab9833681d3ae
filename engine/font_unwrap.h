#pragma once

// Web fonts as the font stack reads them. FreeType opens a WOFF or WOFF2 file, but the shaper
// reads the font's tables straight from the file's bytes, finds them compressed and shapes no
// glyphs: the text would be invisible. A web font is therefore unwrapped into the plain
// OpenType/TrueType font it carries before anything else sees it.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The plain font in `bytes`: a WOFF (zlib) or WOFF2 (through the system's WOFF2 decoder,
// loaded when the first such font is met) unwrapped, anything else as it stands. Nullopt when a
// web font is damaged, larger once unwrapped than `limit` bytes, or no decoder is available.
std::optional<std::string> UnwrapWebFont(std::string_view bytes, std::size_t limit);
// Whether `bytes` are a WOFF or WOFF2 font (anything else is read as it stands).
bool IsWebFont(std::string_view bytes);

}  // namespace engine
