#pragma once

// Web fonts made in the tests from a plain TrueType or OpenType font.

#include <string>

namespace enginetest {

// A WOFF file of the font: each table compressed with zlib when that makes it smaller.
std::string WrapAsWoff(const std::string& font);
// A WOFF2 file of the font (empty when the encoder refuses it).
std::string WrapAsWoff2(const std::string& font);

}  // namespace enginetest
