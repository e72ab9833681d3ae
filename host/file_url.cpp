#include "host/file_url.h"

#include <string>

namespace emh {

EngineString pathToFileUrl(const char* path) {
    if (!path) {
        path = "";
    }
    std::string url;
    if (path[0] == '\\' && path[1] == '\\') {
        url = "file:";
    } else if (path[0] == '/' || (path[0] != '\0' && path[1] == '\\')) {
        url = "file://";
    } else {
        url = "file:///";
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char* p = path; *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        // '%' and '+' are escaped here, before the space test, so a '+' in the output always means
        // a space.
        if (byte < 32 || byte > 126 || byte == '%' || byte == '+') {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        } else if (byte == ' ') {
            url += '+';
        } else if (byte == '\\') {
            url += '/';
        } else {
            url += static_cast<char>(byte);
        }
    }
    return EngineString(std::move(url));
}

}  // namespace emh
