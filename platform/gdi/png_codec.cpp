// PNG through libpng's simplified-free classic API, with setjmp error handling confined here.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

#include "platform/gdi/image_codec.h"

namespace platform {
namespace {

// The PNG bytes being read. `offset` never exceeds `size`, because it advances only by lengths
// already checked against the bytes remaining.
struct ReadSource {
    const std::uint8_t* data;
    size_t size;
    size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
    // Comparing the bytes remaining, rather than offset + length, cannot wrap. png_error does not
    // return: it goes through OnError and longjmps.
    if (source->size - source->offset < length) {
        png_error(png, "truncated PNG");
    }
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

struct ErrorSink {
    std::string message;
};

// Keeps libpng's message for the caller, then longjmps back to the setjmp in ReadPng or WritePng.
// It must not return to libpng.
void OnError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    if (sink) {
        sink->message = message ? message : "PNG error";
    }
    png_longjmp(png, 1);
}

// Warnings are dropped.
void OnWarning(png_structp, png_const_charp) {}

// In place: R, G, B, A to premultiplied B, G, R, A.
void Premultiply(std::uint8_t* rgba, size_t bytes) {
    // The `i + 3 < bytes` test stops before any trailing partial pixel.
    for (size_t i = 0; i + 3 < bytes; i += 4) {
        const int a = rgba[i + 3];
        const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
        // An opaque pixel's products divide back to its levels: most pictures are opaque, and
        // the divisions took a tenth of a cover's decoding.
        if (a == 255) {
            // Only R and B trade places; green and alpha keep their bytes.
            rgba[i] = static_cast<std::uint8_t>(b);
            rgba[i + 2] = static_cast<std::uint8_t>(r);
            continue;
        }
        // Each channel is scaled by alpha with rounding: r = 200 and a = 128 give (25600 + 127) /
        // 255 = 100.
        rgba[i] = static_cast<std::uint8_t>((b * a + 127) / 255);
        rgba[i + 1] = static_cast<std::uint8_t>((g * a + 127) / 255);
        rgba[i + 2] = static_cast<std::uint8_t>((r * a + 127) / 255);
    }
}

}  // namespace

namespace {

// What the decoder keeps across libpng's longjmp: everything lives here, outside the frame
// that calls setjmp.
struct PngRead {
    // Created by RunPng and destroyed there after ReadPng returns, whether it succeeded or failed.
    png_structp png = nullptr;
    png_infop info = nullptr;
    ReadSource source{};
    ErrorSink sink;
    ImageRowSink* rowSink = nullptr;  // rows go here one by one when set, else into `result`
    DecodedImage result;
    // Row pointers into result.pixels, handed to png_read_image.
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> row;  // the one row a sink is handed
    std::string error;
};

// setjmp must come before any libpng call that can fail. A longjmp lands here and returns false,
// prefixing the kept message.
bool ReadPng(PngRead* const read) {
    if (setjmp(png_jmpbuf(read->png))) {
        read->error = "bad PNG: " + read->sink.message;
        return false;
    }
    png_structp png = read->png;
    png_infop info = read->info;
    png_set_read_fn(png, &read->source, ReadFromMemory);
    // libpng itself errors on either dimension above 65536.
    png_set_user_limits(png, 1u << 16, 1u << 16);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // The product is taken in long long so that 65536 × 65536 does not overflow.
    if (static_cast<long long>(width) * height > kMaxImagePixels) {
        read->error = "PNG too large";
        return false;
    }
    DecodedImage& result = read->result;
    // Records the source's pixel kind only. The transforms below turn every picture into 4-byte R,
    // G, B, A rows.
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        result.format = ImagePixelFormat::Indexed8;
    } else if ((colourType & PNG_COLOR_MASK_ALPHA) || hasTrns) {
        result.format = ImagePixelFormat::Argb32;
    } else {
        result.format = ImagePixelFormat::Rgb24;
    }
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    // pHYs gives pixels per metre, and times 0.0254 this becomes dots per inch: 3780 becomes
    // 96.012. Other units or zero values leave the DPI fields unchanged.
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER && resX &&
        resY) {
        result.dpiX = resX * 0.0254;
        result.dpiY = resY * 0.0254;
    }
    // Expand turns palette, grey and tRNS data into RGB(A). Strip_16 brings 16-bit data down to 8
    // bits, grey becomes RGB, and a 0xFF alpha is appended where none exists. Interlace handling
    // lets row reads return whole rows across passes.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Every path below depends on rows of exactly width × 4 bytes.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) {
        read->error = "unexpected PNG row layout";
        return false;
    }
    // Interlaced rows are only whole after the last pass: those pictures are decoded whole.
    if (read->rowSink && png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
        // The sink may refuse the size; decoding stops before any row is read.
        if (!read->rowSink->begin(static_cast<int>(width), static_cast<int>(height))) {
            read->error = "picture refused";
            return false;
        }
        read->row.assign(static_cast<size_t>(width) * 4, 0);
        for (png_uint_32 y = 0; y < height; ++y) {
            // A single buffer is reused for every row. It is premultiplied and swapped to B, G, R,
            // A before the sink sees it.
            png_read_row(png, read->row.data(), nullptr);
            Premultiply(read->row.data(), read->row.size());
            read->rowSink->row(static_cast<int>(y), read->row.data());
        }
        png_read_end(png, nullptr);
        return true;
    }
    // The whole-picture path serves DecodePng and interlaced pictures. RunPng premultiplies these
    // pixels afterwards.
    result.width = static_cast<int>(width);
    result.height = static_cast<int>(height);
    result.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    read->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        read->rows[y] = result.pixels.data() + static_cast<size_t>(y) * width * 4;
    }
    png_read_image(png, read->rows.data());
    png_read_end(png, nullptr);
    return true;
}

// Checks the 8-byte signature, creates the libpng structures with `sink` as the error target, and
// always destroys them. An empty error string after a failure means a structure could not be
// created, which is reported as out of memory.
bool RunPng(PngRead& read, const void* data, size_t size, std::string* error) {
    if (!data || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) {
        if (error) {
            *error = "not a PNG file";
        }
        return false;
    }
    read.source = ReadSource{static_cast<const std::uint8_t*>(data), size, 0};
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read.sink, OnError, OnWarning);
    read.info = read.png ? png_create_info_struct(read.png) : nullptr;
    const bool ok = read.info && ReadPng(&read);
    // When info creation failed, null is passed in its place, so only the read struct is freed.
    png_destroy_read_struct(&read.png, read.info ? &read.info : nullptr, nullptr);
    if (!ok) {
        if (error) {
            *error = read.error.empty() ? "out of memory" : read.error;
        }
        return false;
    }
    // On the row-sink path for non-interlaced pictures, result.pixels is empty and this does
    // nothing.
    Premultiply(read.result.pixels.data(), read.result.pixels.size());
    return true;
}

}  // namespace

bool DecodePng(const void* data, size_t size, DecodedImage* image, std::string* error) {
    PngRead read;
    if (!RunPng(read, data, size, error)) {
        return false;
    }
    *image = std::move(read.result);
    return true;
}

// For a non-interlaced picture, ReadPng has already fed the sink. Otherwise the picture was
// decoded whole and result.pixels is non-empty, so the rows are replayed here.
bool DecodePngRows(const void* data, size_t size, ImageRowSink& sink, std::string* error) {
    PngRead read;
    read.rowSink = &sink;
    if (!RunPng(read, data, size, error)) {
        return false;
    }
    // An interlaced picture was decoded whole: hand its rows over now.
    if (!read.result.pixels.empty()) {
        if (!sink.begin(read.result.width, read.result.height)) {
            if (error) {
                *error = "picture refused";
            }
            return false;
        }
        for (int y = 0; y < read.result.height; ++y) {
            // Pixel(0, y) is the start of row y, already premultiplied by RunPng.
            sink.row(y, read.result.Pixel(0, y));
        }
    }
    return true;
}

namespace {
// Appends each chunk of encoded bytes to the string set with png_set_write_fn. The flush callback
// has nothing to do for memory output.
void WriteToString(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}
void FlushNothing(png_structp) {}

struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ErrorSink sink;
    std::vector<png_bytep> rows;
    std::string result;
    int width = 0;
    int height = 0;
    bool withAlpha = false;
    double dpi = 0;
};

// Returns false if libpng longjmps; the message kept in `sink` is not passed on. Output is always
// 8-bit and non-interlaced.
bool WritePng(PngWrite* const write) {
    if (setjmp(png_jmpbuf(write->png))) {
        return false;
    }
    png_structp png = write->png;
    png_infop info = write->info;
    png_set_write_fn(png, &write->result, WriteToString, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(write->width),
                 static_cast<png_uint_32>(write->height), 8,
                 write->withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (write->dpi > 0) {
        // DPI back to pixels per metre: 96 / 0.0254 = 3779.5, rounded to 3780.
        const auto perMetre = static_cast<png_uint_32>(std::lround(write->dpi / 0.0254));
        png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    png_set_rows(png, info, write->rows.data());
    // With the identity transform, the rows go out exactly as EncodePng laid them out.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}
}  // namespace

// Takes premultiplied B, G, R, A pixels and fails on an empty image or short pixel data. The
// result is written to `out` only on success.
bool EncodePng(const DecodedImage& image, bool withAlpha, std::string* out, double dpi) {
    if (!out || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<size_t>(image.width) * image.height * 4) {
        return false;
    }
    // Un-premultiply into R, G, B(, A) rows.
    const int channels = withAlpha ? 4 : 3;
    std::vector<std::uint8_t> buffer(static_cast<size_t>(image.width) * image.height * channels);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.Pixel(x, y);
            std::uint8_t* q = buffer.data() + (static_cast<size_t>(y) * image.width + x) * channels;
            const int a = p[3];
            // Undoes the premultiplication with rounding: c = 100 and a = 128 give (25500 + 64) /
            // 128 = 199. Zero alpha gives 0, and the min() clamps channels larger than alpha.
            // Without alpha, or for opaque pixels, the byte passes through unchanged.
            auto straight = [&](int c) {
                if (!withAlpha || a == 255) {
                    return static_cast<std::uint8_t>(c);
                }
                return a == 0 ? std::uint8_t{0}
                              : static_cast<std::uint8_t>(std::min(255, (c * 255 + a / 2) / a));
            };
            // Source bytes are B, G, R, so p[2] becomes the first (red) output byte.
            q[0] = straight(p[2]);
            q[1] = straight(p[1]);
            q[2] = straight(p[0]);
            if (withAlpha) {
                q[3] = static_cast<std::uint8_t>(a);
            }
        }
    }
    PngWrite write;
    write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &write.sink, OnError, OnWarning);
    write.info = write.png ? png_create_info_struct(write.png) : nullptr;
    // The row pointers point into `buffer`, which outlives the write.
    write.rows.resize(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        write.rows[static_cast<size_t>(y)] =
            buffer.data() + static_cast<size_t>(y) * image.width * channels;
    }
    write.width = image.width;
    write.height = image.height;
    write.withAlpha = withAlpha;
    write.dpi = dpi;
    const bool ok = write.info && WritePng(&write);
    // Frees both structures; png_destroy_write_struct accepts a null png.
    png_destroy_write_struct(&write.png, &write.info);
    if (ok) {
        *out = std::move(write.result);
    }
    return ok;
}

}  // namespace platform
