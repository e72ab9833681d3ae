// libFuzzer target: the settings file as a person or a broken editor may leave it. Whatever it
// reads, the text written from it reads back without a problem as the same settings.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry/registry_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::RegistryTree read;
    platform::ParseRegistryText(text, read);
    const std::string written = platform::FormatRegistryText(read);
    platform::RegistryTree again;
    if (!platform::ParseRegistryText(written, again).empty()) {
        abort();  // the program's own file has lines it cannot read
    }
    if (platform::FormatRegistryText(again) != written) {
        abort();  // a value changed on its way through the file
    }
    return 0;
}
