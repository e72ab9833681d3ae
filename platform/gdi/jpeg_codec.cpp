// JPEG through libjpeg, with errors turned into a longjmp out of the decoder.

// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/image_codec.h"

namespace platform {
namespace {

// `base` must come first: libjpeg holds a pointer to it, and OnError casts that pointer back to
// the whole manager to reach the jump buffer and message.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's standard error_exit ends the process. This version records the message and jumps back
// to the setjmp in ReadJpeg instead, and libjpeg must not be used again until it is destroyed.
void OnError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings and trace messages are dropped instead of being printed.
void OnMessage(j_common_ptr, int) {}

}  // namespace

namespace {

// What the decoder keeps across libjpeg's longjmp.
struct JpegRead {
    // The state lives on the heap behind a pointer, so values changed after setjmp are still valid
    // once longjmp returns there.
    jpeg_decompress_struct info{};
    ErrorManager manager{};
    const std::uint8_t* bytes = nullptr;
    size_t size = 0;
    int minWidth = 0, minHeight = 0;  // > 0: DCT scaling may reduce the picture down to this
    ImageRowSink* sink = nullptr;     // rows go here when set, else into `result`
    DecodedImage result;
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> bgra;  // one converted row for the sink
    std::string error;
};

// One decoded CMYK scanline (print-made pictures; Adobe's stored inverted) as opaque B, G, R,
// A: the conversion to RGB is ours.
void CmykToBgra(const std::uint8_t* in, std::uint8_t* out, int width, bool inverted) {
    for (int x = 0; x < width; ++x, in += 4) {
        // For Adobe files the bytes are stored inverted: with C = 200 and K = 255, the channel is
        // (200 * 255 + 127) / 255 = 200. For other files, C = 0 and K = 0 give 255. Alpha is not
        // written here; the output buffers are filled with 255 beforehand.
        const int k = inverted ? in[3] : 255 - in[3];
        auto channel = [&](int c) {
            return static_cast<std::uint8_t>(((inverted ? c : 255 - c) * k + 127) / 255);
        };
        out[x * 4] = channel(in[2]);
        out[x * 4 + 1] = channel(in[1]);
        out[x * 4 + 2] = channel(in[0]);
    }
}

// The smallest of libjpeg's scales (n/8) that keeps the picture at least the size asked for.
void ChooseScale(jpeg_decompress_struct& info, int minWidth, int minHeight) {
    // For example, 4000 x 3000 with a minimum of 600 x 400: 1/8 gives 500 x 375, which is too
    // small, so 2/8 gives 1000 x 750 and is kept.
    for (unsigned n = 1; n < 8; ++n) {
        info.scale_num = n;
        info.scale_denom = 8;
        jpeg_calc_output_dimensions(&info);
        if (static_cast<int>(info.output_width) >= minWidth &&
            static_cast<int>(info.output_height) >= minHeight) {
            return;
        }
    }
    // If even 7/8 falls below the minimum, full size is used.
    info.scale_num = 1;
    info.scale_denom = 1;
}

bool ReadJpeg(JpegRead* const read) {
    // setjmp returns 0 when first called and 1 when OnError jumps back during any later libjpeg
    // call. At that point the formatted message is turned into the error.
    if (setjmp(read->manager.jump)) {
        read->error = std::string("bad JPEG: ") + read->manager.message;
        return false;
    }
    jpeg_decompress_struct& info = read->info;
    jpeg_mem_src(&info, const_cast<unsigned char*>(read->bytes),
                 static_cast<unsigned long>(read->size));
    jpeg_read_header(&info, TRUE);
    // The size is checked from the header alone, before any pixel memory is allocated.
    if (static_cast<long long>(info.image_width) * info.image_height > kMaxImagePixels) {
        read->error = "JPEG too large";
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // libjpeg-turbo writes B, G, R and an opaque alpha itself (with SIMD): our byte order.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    DecodedImage& result = read->result;
    // JFIF density unit 1 means dots per inch and unit 2 means dots per cm, so 118 per cm becomes
    // about 299.7 dpi. Unit 0 or a missing density keeps 96.
    if (info.saw_JFIF_marker && info.X_density && info.Y_density) {
        if (info.density_unit == 1) {
            result.dpiX = info.X_density;
            result.dpiY = info.Y_density;
        } else if (info.density_unit == 2) {
            result.dpiX = info.X_density * 2.54;
            result.dpiY = info.Y_density * 2.54;
        }
    }
    // ChooseScale runs only when both minimums are positive; otherwise the picture is decoded at
    // full size.
    if (read->minWidth > 0 && read->minHeight > 0) {
        ChooseScale(info, read->minWidth, read->minHeight);
    }
    jpeg_start_decompress(&info);
    // Both requested output spaces give four bytes per pixel, and the row buffers below are sized
    // for that.
    if (info.output_components != 4) {
        read->error = "unsupported JPEG colour space";
        return false;
    }
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    if (read->sink) {
        if (!read->sink->begin(width, height)) {
            read->error = "picture refused";
            return false;
        }
        // Filling with 255 makes the CMYK path's alpha opaque, since CmykToBgra never writes it.
        read->bgra.assign(static_cast<size_t>(width) * 4, 255);
    } else {
        result.width = width;
        result.height = height;
        result.format = ImagePixelFormat::Rgb24;
        result.pixels.assign(static_cast<size_t>(width) * height * 4, 255);
    }
    const bool inverted = info.saw_Adobe_marker;
    if (cmyk) {
        read->row.resize(static_cast<size_t>(width) * 4);
    }
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        std::uint8_t* out = read->sink ? read->bgra.data()
                                       : result.pixels.data() + static_cast<size_t>(y) * width * 4;
        JSAMPROW rows[1] = {cmyk ? read->row.data() : out};
        // When no row comes back, decoding stops early. Rows not reached keep their opaque white
        // fill, or are never sent to the sink.
        if (jpeg_read_scanlines(&info, rows, 1) != 1) {
            break;
        }
        if (cmyk) {
            CmykToBgra(read->row.data(), out, width, inverted);
        }
        if (read->sink) {
            read->sink->row(y, out);
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

// The format check happens before jpeg_create_decompress, so a rejected input never needs the
// destroy call.
bool RunJpeg(JpegRead* read, const void* data, size_t size, std::string* error) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (!data || size < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        if (error) {
            *error = "not a JPEG file";
        }
        return false;
    }
    read->bytes = bytes;
    read->size = size;
    read->info.err = jpeg_std_error(&read->manager.base);
    read->manager.base.error_exit = OnError;
    read->manager.base.emit_message = OnMessage;
    jpeg_create_decompress(&read->info);
    const bool ok = ReadJpeg(read);
    // This runs after both a normal return and a longjmp out of ReadJpeg, so the decompressor is
    // released on every path.
    jpeg_destroy_decompress(&read->info);
    if (!ok && error) {
        *error = read->error;
    }
    return ok;
}

}  // namespace

bool DecodeJpeg(const void* data, size_t size, DecodedImage* image, std::string* error) {
    auto read = std::make_unique<JpegRead>();
    if (!RunJpeg(read.get(), data, size, error)) {
        return false;
    }
    *image = std::move(read->result);
    return true;
}

bool DecodeJpegRows(const void* data, size_t size, int minWidth, int minHeight, ImageRowSink& sink,
                    std::string* error) {
    auto read = std::make_unique<JpegRead>();
    read->minWidth = minWidth;
    read->minHeight = minHeight;
    read->sink = &sink;
    return RunJpeg(read.get(), data, size, error);
}

}  // namespace platform
