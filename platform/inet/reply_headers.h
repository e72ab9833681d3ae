#pragma once

// The headers of an HTTP reply as libcurl hands them over, a line at a time, and the values the
// WinInet calls read from them. Outside input: any bytes a server sends are taken without harm.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::inet {

class ReplyHeaders {
public:
    explicit ReplyHeaders(bool followRedirects) : followRedirects_(followRedirects) {}

    // Takes one line as it came, its line end kept. A status line ("HTTP/...") starts a reply,
    // with `status` its code: an interim 1xx or a redirect being followed is replaced by the
    // next. "Name: value" lines fill the reply; the empty line ends the final one.
    void take(std::string_view line, long status);

    bool done() const { return done_; }
    long status() const { return status_; }
    // The last value of a header (name without case), if the reply has it.
    std::optional<std::string> get(const std::string& name) const;

private:
    bool followRedirects_;
    bool done_ = false;
    long status_ = 0;
    std::map<std::string, std::string> values_;  // lower-case names
};

// A header's value as a number, as HttpQueryInfo reads it with HTTP_QUERY_FLAG_NUMBER: decimal
// digits only, at most 32 bits; nullopt otherwise.
std::optional<std::uint32_t> HeaderNumber(const std::string& value);

}  // namespace platform::inet
