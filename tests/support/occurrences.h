#pragma once

// Counting what a message, a list or a log holds.

#include <cstddef>
#include <string>

namespace tqtest {

// How many times `part` stands in `text`, overlapping ones each counted.
inline std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

}  // namespace tqtest
