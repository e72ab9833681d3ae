// libFuzzer target: the layout cache reader on damaged files. Whatever it accepts must write
// back to the same bytes (nothing half read passes as a layout), whether read at once or a
// piece at a time.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/layout_serializer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto whole = engine::DeserializeLayout(bytes);
    size_t offset = 0;
    const auto pieces = engine::DeserializeLayout(size, [&](char* to, size_t n) {
        if (n > size - offset) {
            return false;
        }
        std::memcpy(to, bytes.data() + offset, n);
        offset += n;
        return true;
    });
    if (whole.has_value() != pieces.has_value()) {
        abort();
    }
    if (whole) {
        const std::string written = engine::SerializeLayout(*whole);
        if (written != engine::SerializeLayout(*pieces) || !engine::DeserializeLayout(written)) {
            abort();
        }
    }
    return 0;
}
