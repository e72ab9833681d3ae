// libFuzzer target: the reply headers a server sends, as libcurl hands them over a line at a
// time. The first byte says whether redirects are followed; the rest is split into lines after
// each LF, a status line's code read from its text. A header the reply ends with is found by its
// name in any case, and a number read from a value is the value's digits.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/inet/reply_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    platform::inet::ReplyHeaders reply((data[0] & 1) != 0);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string lastName;
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find('\n', begin);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(begin, end - begin);
        // As libcurl reads it: the three digits after the version.
        long status = 0;
        if (line.size() >= 12 && line.rfind("HTTP/", 0) == 0) {
            status = std::strtol(std::string(line.substr(9, 3)).c_str(), nullptr, 10);
        }
        reply.take(line, status);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && colon > 0) {
            lastName = std::string(line.substr(0, colon));
        }
        begin = end;
    }
    for (const std::string& name : {lastName, std::string("Content-Length"),
                                    std::string("CONTENT-RANGE"), std::string("location")}) {
        const auto value = reply.get(name);
        if (!value || value->empty() ||
            value->find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // Digits alone: a number exactly when they fit in 32 bits.
        const size_t first = std::min(value->find_first_not_of('0'), value->size() - 1);
        const std::string digits = value->substr(first);
        const auto number = platform::inet::HeaderNumber(*value);
        const bool fits = digits.size() < 10 || (digits.size() == 10 && digits <= "4294967295");
        if (number.has_value() != fits || (number && std::to_string(*number) != digits)) {
            abort();
        }
    }
    return 0;
}
