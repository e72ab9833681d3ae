/*
 * Compresses rows supplied by a callback into a JPEG in memory through libjpeg and returns its
 * bytes as a string.
 */
#include "tests/support/jpeg_encoder.h"

#include <cstdlib>
#include <vector>

namespace tqtest {

std::string EncodeJpeg(int width, int height, J_COLOR_SPACE space, int components, int quality,
                       const std::function<void(int y, unsigned char* row)>& fillRow,
                       const std::function<void(jpeg_compress_struct&)>& header) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = space;
    // jpeg_set_defaults reads in_color_space, so the colour space is set first; header runs after
    // defaults and quality so its settings win.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (header) {
        header(info);
    }
    jpeg_start_compress(&info, TRUE);
    // One buffer of width × components bytes is refilled for each scanline.
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * components);
    for (int y = 0; y < height; ++y) {
        fillRow(y, row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // libjpeg sets buffer and size at jpeg_finish_compress and allocates the buffer with malloc,
    // hence std::free once it is copied.
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

}  // namespace tqtest
