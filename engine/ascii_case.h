#pragma once

// Case folding for markup and style names, which are case-insensitive in ASCII only: bytes
// outside A-Z (UTF-8 included) stay as they are, whatever the process's locale.

#include <string>

namespace engine {

inline std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace engine
