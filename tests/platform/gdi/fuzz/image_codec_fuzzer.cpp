// libFuzzer target: the shared picture codecs on damaged files. The first byte picks the way in
// (the whole picture, or row by row with a JPEG scaled by its DCT to a least size the byte also
// gives); the rest is the file, PNG, JPEG or GIF by its first bytes. A picture decoded is as
// large as it says and within the bound, rows come once each inside it, and a small one written
// as PNG reads back at its size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/image_codec.h"

namespace {

class CheckedRows : public platform::ImageRowSink {
public:
    bool begin(int width, int height) override {
        if (begun_ || width <= 0 || height <= 0 ||
            static_cast<long long>(width) * height > platform::kMaxImagePixels) {
            abort();
        }
        begun_ = true;
        width_ = width;
        seen_.assign(static_cast<std::size_t>(height), false);
        return true;
    }
    void row(int y, const std::uint8_t* bgra) override {
        if (!begun_ || y < 0 || y >= static_cast<int>(seen_.size()) || seen_[y]) {
            abort();
        }
        seen_[y] = true;
        // Every byte of the row is read: a short row shows under the address sanitizer.
        volatile std::uint8_t sum = 0;
        for (int x = 0; x < width_ * 4; ++x) {
            sum = static_cast<std::uint8_t>(sum + bgra[x]);
        }
    }

private:
    bool begun_ = false;
    int width_ = 0;
    std::vector<bool> seen_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t way = data[0];
    const std::uint8_t* file = data + 1;
    const size_t length = size - 1;
    std::string error;
    if (way & 1) {
        CheckedRows rows;
        const int least = (way >> 1) & 0x3F;
        platform::DecodeImageRows(file, length, least, least, rows, &error);
        return 0;
    }
    platform::DecodedImage image;
    if (!platform::DecodeImage(file, length, &image, &error)) {
        return 0;
    }
    if (image.width <= 0 || image.height <= 0 ||
        static_cast<long long>(image.width) * image.height > platform::kMaxImagePixels ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        abort();
    }
    if (static_cast<long long>(image.width) * image.height <= 4096) {
        std::string png;
        platform::DecodedImage back;
        if (!platform::EncodePng(image, (way & 2) != 0, &png) ||
            !platform::DecodePng(png.data(), png.size(), &back, &error) ||
            back.width != image.width || back.height != image.height) {
            abort();
        }
    }
    return 0;
}
