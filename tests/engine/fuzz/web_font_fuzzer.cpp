// libFuzzer target: a font the book embeds, as the engine reads it out of the container. The
// first byte picks the obfuscation scheme (IDPF or Adobe) and, with the second, the length of
// the book's identifier that follows; the rest is the font. Undoing the obfuscation twice gives
// the bytes back; the unwrapped font (WOFF, WOFF2 or plain) keeps to its limit, and a font that
// is no web font comes back as it stands.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/font_obfuscation.h"
#include "engine/font_unwrap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const char* algorithm = data[0] & 1 ? engine::kAdobeObfuscation : engine::kIdpfObfuscation;
    const std::size_t idLength = std::min<std::size_t>(data[1] & 0x3F, size - 2);
    const std::string identifier(reinterpret_cast<const char*>(data + 2), idLength);
    const std::string font(reinterpret_cast<const char*>(data + 2 + idLength), size - 2 - idLength);

    if (auto uuid = engine::UuidBytes(identifier); uuid && uuid->size() != 16) {
        abort();
    }
    std::string plain = font;
    if (engine::Deobfuscate(plain, algorithm, identifier)) {
        std::string again = plain;
        if (!engine::Deobfuscate(again, algorithm, identifier) || again != font) {
            abort();
        }
    }
    constexpr std::size_t kLimit = 1u << 20;
    for (const std::string* bytes : {&font, static_cast<const std::string*>(&plain)}) {
        const auto unwrapped = engine::UnwrapWebFont(*bytes, kLimit);
        if (unwrapped && engine::IsWebFont(*bytes) && unwrapped->size() > kLimit) {
            abort();
        }
        if (!engine::IsWebFont(*bytes) && unwrapped != *bytes) {
            abort();
        }
    }
    return 0;
}
