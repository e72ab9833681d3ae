#pragma once

// Fonts a book embeds with @font-face, handed to fontconfig as application fonts under the
// family name, weight and style the book's rules give them, so that the book's font-family
// names find them. The font files are written to a private folder of the process (fontconfig
// and the renderer open fonts by file), removed when the process ends.
//
// Registering changes what fontconfig answers: call it only while no layout runs.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/css.h"

namespace engine {

class Book;

// Registers the faces not registered before whose first readable source is a font the font
// stack reads (OpenType, TrueType, or WOFF and WOFF2 unwrapped into one of those); the others
// give a warning each. True when a face
// was added.
bool RegisterEmbeddedFonts(const Book& book, const std::vector<CssFontFace>& faces,
                           std::vector<std::string>* warnings);

// Goes up with every registration: text contexts compare it to refresh their font maps.
std::uint64_t EmbeddedFontGeneration();

}  // namespace engine
