#pragma once

// Fonts a book embeds with @font-face, handed to fontconfig as application fonts under the
// family name, weight and style the book's rules give them, so that the book's font-family
// names find them. The font files are written to a private folder of the process (fontconfig
// and the renderer open fonts by file), removed when the process ends; with the layout cache
// on, a book's fonts are also kept there for its next opening.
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
// give a warning each. True when a face was added. With the layout cache on, `bookIdentity`
// (the book's content key) keeps each font read beside the book's layouts for its next opening.
bool RegisterEmbeddedFonts(const Book& book, const std::vector<CssFontFace>& faces,
                           const std::string& bookIdentity, std::vector<std::string>* warnings);

// Goes up with every registration: text contexts compare it to refresh their font maps.
std::uint64_t EmbeddedFontGeneration();
// True while every font registered in this process came from the book of `bookIdentity` (or
// none was): what fontconfig answers is then what that book alone makes it answer.
bool EmbeddedFontsOnlyFrom(const std::string& bookIdentity);

// A font kept beside a book's layouts, as this process reads it: the key of a registered font
// `file` of the process's folder (empty when it is not one kept), and the file of a kept font
// in this process's folder, taken out of the layout cache when needed (empty when it is not
// there or fails its check).
std::string KeptFontKeyOf(const std::string& file);
bool IsEmbeddedFontFile(const std::string& file);
std::string KeptFontFile(const std::string& key);

}  // namespace engine
