/*
 * Recognizes WebP data by its RIFF tags and decodes it with libwebp functions that are bound at
 * run time, so the program still runs when the library is absent. LoadWebp opens the library and
 * binds both functions on its first call and remembers the result. DecodeWebp stops with an error
 * when that failed, checks the dimensions and the pixel budget before it sizes the buffer, decodes
 * B,G,R,A rows straight into the buffer, and then premultiplies the colour channels by alpha.
 */
#include "engine/webp_image.h"

#include <webp/decode.h>

#include <cstring>

#include "engine/image_decoder.h"
#include "platform/base/shared_library.h"

namespace engine {

namespace {

struct Webp {
    decltype(&WebPGetInfo) getInfo;
    decltype(&WebPDecodeBGRAInto) decodeInto;
};

const Webp* LoadWebp() {
    // A function-local static is initialized once even with concurrent callers, so the library is
    // opened and bound a single time and a failed load stays null on later calls.
    static const Webp* loaded = []() -> const Webp* {
        static platform::SharedLibrary library({"libwebp.so.7"});
        static Webp api;
        library.bind(api.getInfo, "WebPGetInfo");
        library.bind(api.decodeInto, "WebPDecodeBGRAInto");
        return library.usable() ? &api : nullptr;
    }();
    return loaded;
}

}  // namespace

bool IsWebp(std::string_view bytes) {
    // Only the tags at offsets 0 and 8 are compared; the other bytes up to 16 just have to exist.
    return bytes.size() >= 16 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP";
}

bool DecodeWebp(std::string_view bytes, platform::DecodedImage* image, std::string* error) {
    const Webp* webp = LoadWebp();
    if (!webp) {
        *error = "WebP pictures cannot be read here (libwebp is missing)";
        return false;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    int width = 0, height = 0;
    if (!webp->getInfo(data, bytes.size(), &width, &height) || width <= 0 || height <= 0) {
        *error = "unreadable WebP picture";
        return false;
    }
    // The product is taken in long long so that width times height cannot overflow int before the
    // comparison, for example 50000 by 50000.
    if (static_cast<long long>(width) * height > kMaxBookImagePixels) {
        *error = "picture too large";
        return false;
    }
    image->width = width;
    image->height = height;
    image->format = platform::ImagePixelFormat::Argb32;
    image->pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    // The stride of width * 4 bytes packs the rows with no padding, which matches the buffer of
    // exactly width * height * 4 bytes.
    if (!webp->decodeInto(data, bytes.size(), image->pixels.data(), image->pixels.size(),
                          width * 4)) {
        *error = "unreadable WebP picture";
        return false;
    }
    // libwebp gives straight alpha; Cairo and the codec's callers take it premultiplied.
    for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
        const unsigned alpha = image->pixels[i + 3];
        // Opaque pixels are skipped because multiplying by 255/255 changes nothing.
        if (alpha != 255) {
            for (int c = 0; c < 3; ++c) {
                // Adding 127 rounds to the nearest value: a channel of 200 at alpha 128 gives
                // (25600 + 127) / 255 = 100.
                image->pixels[i + c] =
                    static_cast<std::uint8_t>((image->pixels[i + c] * alpha + 127) / 255);
            }
        }
    }
    return true;
}

}  // namespace engine
