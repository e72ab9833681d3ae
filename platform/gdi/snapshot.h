#pragma once

// Pictures of what was drawn: a bitmap's pixels as a picture, written as PNG, and compared with
// an expected PNG within a tolerance (tests and tools).

#include <string>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/image_codec.h"

namespace platform {

// The bitmap's pixels, top-down B, G, R, A (24-bit bitmaps read as opaque).
bool ReadBitmapPixels(HBITMAP bitmap, DecodedImage* image);
// The bitmap selected into (or drawn on by) the DC.
bool ReadDcPixels(HDC dc, DecodedImage* image);
bool WriteBitmapPng(HBITMAP bitmap, const std::string& path);
bool WriteDcPng(HDC dc, const std::string& path);

struct ImageComparison {
    bool sameSize = false;
    int differingPixels = 0;  // pixels with a channel off by more than the tolerance
    int maxDelta = 0;         // largest channel difference seen
    bool Matches() const { return sameSize && differingPixels == 0; }
};

// Compares channel by channel (colour and alpha). When `diffPath` is not empty and the
// pictures differ, writes a picture there: differing pixels red, the rest a pale copy of the
// expected picture.
ImageComparison CompareImages(const DecodedImage& actual, const DecodedImage& expected,
                              int tolerance, const std::string& diffPath = "");

}  // namespace platform
