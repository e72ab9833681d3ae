#pragma once

// What a message, a log or a list of errors holds.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace tqtest {

// How many times `part` stands in `text`, overlapping ones each counted.
inline std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// Whether any of the texts (errors, log lines) holds `part`.
inline bool Mentions(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return text.find(part) != std::string::npos;
    });
}

}  // namespace tqtest
