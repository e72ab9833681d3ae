/*
 * Chooses a decoder from the leading bytes: a PNG signature (0x89 then "PNG"), a JPEG start marker
 * FF D8, or "GIF8". DecodeImageRows streams PNG and JPEG, and sends everything else through
 * DecodeImage, then hands the whole result to the sink row by row. The file functions wrap the
 * memory ones.
 */
#include "platform/gdi/image_codec.h"

#include <cstring>

#include "platform/base/files.h"

namespace platform {

bool DecodeImage(const void* data, size_t size, DecodedImage* image, std::string* error) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (data && size >= 8 && bytes[0] == 0x89 && std::memcmp(bytes + 1, "PNG", 3) == 0) {
        return DecodePng(data, size, image, error);
    }
    if (data && size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        return DecodeJpeg(data, size, image, error);
    }
    if (data && size >= 6 && std::memcmp(bytes, "GIF8", 4) == 0) {
        return DecodeGif(data, size, image, error);
    }
    if (error) {
        *error = "unknown picture format";
    }
    return false;
}

bool DecodeImageRows(const void* data, size_t size, int minWidth, int minHeight, ImageRowSink& sink,
                     std::string* error) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (data && size >= 8 && bytes[0] == 0x89 && std::memcmp(bytes + 1, "PNG", 3) == 0) {
        return DecodePngRows(data, size, sink, error);
    }
    if (data && size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        return DecodeJpegRows(data, size, minWidth, minHeight, sink, error);
    }
    // GIF pictures in books are small: decoded whole, then handed over.
    DecodedImage image;
    // Unrecognised data also ends up here, so DecodeImage sets the format error.
    if (!DecodeImage(data, size, &image, error)) {
        return false;
    }
    if (!sink.begin(image.width, image.height)) {
        if (error) {
            *error = "picture refused";
        }
        return false;
    }
    // Each row points into the local image, which is freed on return, so a sink that keeps a row
    // must copy it.
    for (int y = 0; y < image.height; ++y) {
        sink.row(y, image.Pixel(0, y));
    }
    return true;
}

bool DecodeImageFile(const std::string& path, DecodedImage* image, std::string* error) {
    std::string contents;
    if (!ReadWholeFile(path, contents)) {
        if (error) {
            *error = "cannot read " + path;
        }
        return false;
    }
    return DecodeImage(contents.data(), contents.size(), image, error);
}

bool WritePngFile(const std::string& path, const DecodedImage& image, bool withAlpha, double dpi) {
    std::string png;
    // Nothing is written when encoding fails, because the write only runs after EncodePng has
    // succeeded.
    return EncodePng(image, withAlpha, &png, dpi) && WriteFileAtomically(path, png);
}

}  // namespace platform
