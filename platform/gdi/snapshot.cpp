/*
 * Turns a bitmap, or the bitmap behind a DC, into a DecodedImage with four bytes per pixel. It can
 * save that image as PNG. It compares two images pixel by pixel within a tolerance and can write a
 * picture of the differences. Handles are looked up in the drawing layer's own tables, so unknown
 * handles fail.
 */
#include "platform/gdi/snapshot.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gdi/gdi.h"
#include "platform/gdi/internal.h"

namespace platform {

bool ReadBitmapPixels(HBITMAP bitmap, DecodedImage* image) {
    auto object = gdi_internal::FindBitmap(bitmap);
    if (!object || !image) {
        return false;
    }
    const gdi_internal::Surface& surface = object->surface;
    DecodedImage out;
    out.width = surface.width;
    out.height = surface.height;
    // The format only records the source depth; the buffer always holds four bytes per pixel, with
    // alpha set to 255 for sources that are not 32-bit.
    out.format = surface.bitsPerPixel == 32 ? ImagePixelFormat::Argb32 : ImagePixelFormat::Rgb24;
    out.pixels.resize(static_cast<size_t>(surface.width) * surface.height * 4);
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            const std::uint8_t* p = surface.Pixel(x, y);
            std::uint8_t* q = out.pixels.data() + (static_cast<size_t>(y) * out.width + x) * 4;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            q[3] = surface.bitsPerPixel == 32 ? p[3] : 255;
        }
    }
    *image = std::move(out);
    return true;
}

bool ReadDcPixels(HDC dc, DecodedImage* image) {
    auto state = gdi_internal::FindDc(dc);
    return state && ReadBitmapPixels(state->bitmapHandle, image);
}

bool WriteBitmapPng(HBITMAP bitmap, const std::string& path) {
    DecodedImage image;
    return ReadBitmapPixels(bitmap, &image) &&
           WritePngFile(path, image, image.format == ImagePixelFormat::Argb32);
}

bool WriteDcPng(HDC dc, const std::string& path) {
    DecodedImage image;
    return ReadDcPixels(dc, &image) &&
           WritePngFile(path, image, image.format == ImagePixelFormat::Argb32);
}

ImageComparison CompareImages(const DecodedImage& actual, const DecodedImage& expected,
                              int tolerance, const std::string& diffPath) {
    ImageComparison result;
    result.sameSize = actual.width == expected.width && actual.height == expected.height;
    if (!result.sameSize) {
        return result;
    }
    DecodedImage diff;
    diff.width = expected.width;
    diff.height = expected.height;
    diff.pixels.resize(expected.pixels.size());
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const std::uint8_t* a = actual.Pixel(x, y);
            const std::uint8_t* e = expected.Pixel(x, y);
            int delta = 0;
            // A pixel's delta is its worst channel, alpha included: actual (10,20,30,255) against
            // expected (12,20,25,255) gives 5, which counts as differing only if tolerance is
            // below 5.
            for (int c = 0; c < 4; ++c) {
                delta = std::max(delta, std::abs(a[c] - e[c]));
            }
            // maxDelta also counts pixels within tolerance, so it shows how close a passing
            // comparison came.
            result.maxDelta = std::max(result.maxDelta, delta);
            std::uint8_t* d = diff.pixels.data() + (static_cast<size_t>(y) * diff.width + x) * 4;
            if (delta > tolerance) {
                ++result.differingPixels;
                // The channel order is B, G, R, so this marks the pixel pure red.
                d[0] = 0;
                d[1] = 0;
                d[2] = 255;
            } else {
                for (int c = 0; c < 3; ++c) {
                    // Maps each expected channel into 192..255 (0 becomes 192, 255 stays 255), a
                    // pale copy against which the red marks stand out.
                    d[c] = static_cast<std::uint8_t>(192 + e[c] / 4);
                }
            }
            d[3] = 255;
        }
    }
    // A size mismatch has already returned, so the diff is only written for equal sizes; the
    // write's result is not reported.
    if (result.differingPixels > 0 && !diffPath.empty()) {
        WritePngFile(diffPath, diff, false);
    }
    return result;
}

}  // namespace platform
