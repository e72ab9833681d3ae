// libFuzzer target: the Content-Disposition header of a download reply. Whatever it names, the
// extension taken for a local path is 1 to 8 ASCII letters or digits, or nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/content_disposition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view header(reinterpret_cast<const char*>(data), size);
    const std::string name = ContentDispositionFileName(header);
    for (const std::string_view source : {std::string_view(name), header}) {
        const std::string extension = SafeFileExtension(source);
        if (extension.size() > 8) {
            abort();
        }
        for (char c : extension) {
            const bool plain =
                (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!plain) {
                abort();  // a separator or a dot would reach the local path
            }
        }
    }
    return 0;
}
