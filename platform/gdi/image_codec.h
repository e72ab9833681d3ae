#pragma once

// Decoding PNG, JPEG and GIF (first frame) from memory or files, and writing PNG. Pictures are
// outside input: a malformed, truncated or oversized file gives a clear error, never a crash.
// This module knows nothing of the program: it is shared by the user interface's images and
// the document engine.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The pixel format of the file, as the image reports it (the pixels are always expanded).
enum class ImagePixelFormat {
    Rgb24,     // colour without alpha (JPEG, PNG grey or RGB without transparency)
    Argb32,    // colour with alpha (PNG with an alpha channel or a transparent colour)
    Indexed8,  // palette (PNG palette, GIF)
};

struct DecodedImage {
    int width = 0;
    int height = 0;
    // Resolution in dots per inch: PNG pHYs in pixels per metre, JPEG JFIF density in dots
    // per inch or per cm, else 96.
    double dpiX = 96.0;
    double dpiY = 96.0;
    ImagePixelFormat format = ImagePixelFormat::Rgb24;
    // Top-down rows of width * 4 bytes: B, G, R, A with the colour premultiplied by A.
    std::vector<std::uint8_t> pixels;

    const std::uint8_t* Pixel(int x, int y) const {
        return pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
    }
};

// Pictures larger than this many pixels are refused (a decompression bomb guard).
inline constexpr long long kMaxImagePixels = 64LL * 1024 * 1024;

// Detects the format from the first bytes. False with `error` set on failure.
bool DecodeImage(const void* data, size_t size, DecodedImage* image, std::string* error);
bool DecodeImageFile(const std::string& path, DecodedImage* image, std::string* error);

bool DecodePng(const void* data, size_t size, DecodedImage* image, std::string* error);
bool DecodeJpeg(const void* data, size_t size, DecodedImage* image, std::string* error);
bool DecodeGif(const void* data, size_t size, DecodedImage* image, std::string* error);

// Takes a picture's rows one at a time, top to bottom, as premultiplied B, G, R, A bytes, so a
// caller that scales or copies them never holds the whole picture.
class ImageRowSink {
public:
    virtual ~ImageRowSink() = default;
    // Called once before the first row with the size the rows come at; false stops decoding.
    virtual bool begin(int width, int height) = 0;
    // Rows a damaged file never delivers are left to the sink (it is not called for them).
    virtual void row(int y, const std::uint8_t* bgra) = 0;
};

// Decodes PNG, JPEG or GIF (first frame) row by row. A JPEG may come reduced by its own DCT
// scaling (a cheap and good first step of a downscale) when it stays at least `minWidth` x
// `minHeight`; 0 asks for full size. Interlaced PNGs and GIFs are decoded whole first.
bool DecodeImageRows(const void* data, size_t size, int minWidth, int minHeight, ImageRowSink& sink,
                     std::string* error);

bool DecodePngRows(const void* data, size_t size, ImageRowSink& sink, std::string* error);
bool DecodeJpegRows(const void* data, size_t size, int minWidth, int minHeight, ImageRowSink& sink,
                    std::string* error);

// Encodes top-down B, G, R, A rows (premultiplied, as above) as a PNG with an alpha channel
// when `withAlpha`, else as RGB. `dpi` > 0 writes a pHYs chunk.
bool EncodePng(const DecodedImage& image, bool withAlpha, std::string* png, double dpi = 0);
bool WritePngFile(const std::string& path, const DecodedImage& image, bool withAlpha,
                  double dpi = 0);

}  // namespace platform
