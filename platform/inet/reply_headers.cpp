/*
 * Collects the header lines libcurl hands over into a map from lower-cased names to trimmed
 * values. Each status line clears the map, so only the last reply's headers remain. The reply is
 * marked done at the blank line that ends a final reply. Transfer feeds it from its header
 * callback and reads done(), status() and get() back, while HeaderNumber turns one value into a
 * number for numeric queries.
 */
#include "platform/inet/reply_headers.h"

#include <cctype>
#include <cstdlib>

namespace platform::inet {

namespace {

std::string Lower(std::string text) {
    for (auto& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string Trim(std::string_view text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    const size_t end = text.find_last_not_of(" \t\r\n");
    // An empty or all-whitespace text has no non-blank character and gives ""; otherwise both ends
    // are cut, so " 42\r\n" gives "42".
    return begin == std::string_view::npos ? std::string()
                                           : std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

void ReplyHeaders::take(std::string_view line, long status) {
    if (line.rfind("HTTP/", 0) == 0) {
        values_.clear();
        status_ = status;
        return;
    }
    if (line == "\r\n" || line == "\n") {
        // An interim reply such as 100 Continue is followed by another status line, so its blank
        // line must not end the reply. Neither must that of a 3xx with a Location that libcurl is
        // about to follow.
        const bool interim = status_ >= 100 && status_ < 200;
        const bool followed =
            followRedirects_ && status_ >= 300 && status_ < 400 && values_.count("location") != 0;
        if (!interim && !followed) {
            done_ = true;
        }
        return;
    }
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        // A repeated header overwrites the earlier value, so get returns the last one.
        values_[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
    }
}

std::optional<std::string> ReplyHeaders::get(const std::string& name) const {
    const auto found = values_.find(Lower(name));
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::uint32_t> HeaderNumber(const std::string& value) {
    char* end = nullptr;
    const unsigned long long number = std::strtoull(value.c_str(), &end, 10);
    // A leading '-' is rejected because strtoull would wrap it into a huge value. 4294967296 fails
    // as wider than 32 bits, and "12x" fails because end stops at 'x'.
    if (value.empty() || *end != '\0' || number > 0xFFFFFFFFull || value[0] == '-') {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(number);
}

}  // namespace platform::inet
