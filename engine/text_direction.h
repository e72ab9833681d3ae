#pragma once

// Which way a paragraph runs: from the book's dir attributes and direction property (through
// the style), else from the document's language, else from its first strong character.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/dom.h"
#include "engine/item_layout.h"

namespace engine {

// True for the languages written right to left ("he", "ar-EG", "fa"...).
bool IsRightToLeftLanguage(std::string_view language);

// Whether the document's language (lang or xml:lang of the root element or its body) is one
// written right to left; nullopt when the document does not say.
std::optional<bool> WritesRightToLeft(const Dom& dom, std::uint32_t root);

// True when the first strong character of `text` from byte `from` on is a right-to-left one
// (Hebrew, Arabic...); false when it is a left-to-right one or there is none.
bool StartsRightToLeft(std::string_view text, std::uint32_t from);

// True when the block's lines begin at its start side: left, or right in a right-to-left
// paragraph.
bool AlignsToStart(const Block& block);

}  // namespace engine
