#pragma once

// JPEG pictures made in memory for the tests and the benchmarks, through libjpeg.

#include <cstdio>  // libjpeg's header needs it first
#include <functional>
#include <string>

#include <jpeglib.h>

namespace tqtest {

// A JPEG of `height` rows, each written by `fillRow(y, row)` (`width` pixels of `components`
// samples in `space`), top to bottom; `header` sets what libjpeg's defaults do not.
std::string EncodeJpeg(int width, int height, J_COLOR_SPACE space, int components, int quality,
                       const std::function<void(int y, unsigned char* row)>& fillRow,
                       const std::function<void(jpeg_compress_struct&)>& header = nullptr);

}  // namespace tqtest
