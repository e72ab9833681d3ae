/*
 * Converts between pixels and 0.01 mm, and draws decoded pictures onto a DC's surface. DrawImage
 * turns the himetric source part into pixels and has ScaleImagePart resample it to the destination
 * size. It then blends the result source-over into the visible part of the target. When the sizes
 * match, ScaleImagePart copies rows; otherwise it averages areas in two separable passes, using
 * weight spans from AreaSpans for each axis.
 */
#include "platform/gdi/imaging.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/internal.h"

namespace platform {
namespace {

// Weights of the source pixels covered by each destination pixel along one axis: destination
// pixel i covers the source interval [start + i * n / m, start + (i + 1) * n / m).
struct Span {
    // Absolute source index of the first weight; weight k belongs to pixel first + k.
    int first;
    std::vector<float> weights;  // sum to 1
};

// Example with 3 source pixels shrunk to 2: the scale is 1.5. Pixel 0 covers [0, 1.5), which gives
// overlaps 1 and 0.5 and weights 2/3 and 1/3 from first 0. Pixel 1 covers [1.5, 3), which gives
// weights 1/3 and 2/3 from first 1. When enlarging, each span lies inside one source pixel, so
// that pixel is repeated.
std::vector<Span> AreaSpans(int start, int sourceLength, int destLength) {
    std::vector<Span> spans(static_cast<size_t>(destLength));
    const double scale = static_cast<double>(sourceLength) / destLength;
    for (int i = 0; i < destLength; ++i) {
        const double from = i * scale, to = (i + 1) * scale;
        const int first = static_cast<int>(std::floor(from));
        // ceil(to) - 1 leaves out a pixel that is only touched at its edge when `to` is whole. The
        // min keeps rounding from reaching past the last source pixel.
        const int last = std::min(sourceLength - 1, static_cast<int>(std::ceil(to)) - 1);
        Span& span = spans[static_cast<size_t>(i)];
        span.first = start + first;
        double total = 0;
        for (int s = first; s <= last; ++s) {
            const double overlap = std::min<double>(to, s + 1) - std::max<double>(from, s);
            span.weights.push_back(static_cast<float>(std::max(0.0, overlap)));
            total += std::max(0.0, overlap);
        }
        for (float& w : span.weights) {
            // Normalising makes the weights sum to 1 even when floating-point overlaps do not. A
            // zero total gives zero weights instead of dividing by zero.
            w = total > 0 ? static_cast<float>(w / total) : 0.0f;
        }
    }
    return spans;
}

}  // namespace

// The result is truncated: 100 pixels at 96 dpi give 254000 / 96 = 2645.8, so 2645.
// HimetricToPixels rounds 2645 * 96 / 2540 = 99.97 back to 100. A non-positive dpi is treated as
// 96.
int PixelsToHimetric(int pixels, double dpi) {
    if (dpi <= 0) {
        dpi = 96;
    }
    return static_cast<int>(static_cast<long long>(pixels) * 2540 / dpi);
}

int HimetricToPixels(int himetric, double dpi) {
    if (dpi <= 0) {
        dpi = 96;
    }
    return static_cast<int>(std::lround(himetric * dpi / 2540.0));
}

bool ScaleImagePart(const DecodedImage& image, const RECT& source, int width, int height,
                    DecodedImage* scaled) {
    // The source must lie inside the picture and be non-empty, and the output must stay within
    // kMaxImagePixels.
    if (!scaled || width <= 0 || height <= 0 || source.left < 0 || source.top < 0 ||
        source.right > image.width || source.bottom > image.height || source.right <= source.left ||
        source.bottom <= source.top || static_cast<long long>(width) * height > kMaxImagePixels) {
        return false;
    }
    const int sw = source.right - source.left, sh = source.bottom - source.top;
    DecodedImage out;
    out.width = width;
    out.height = height;
    out.dpiX = image.dpiX;
    out.dpiY = image.dpiY;
    out.format = image.format;
    out.pixels.resize(static_cast<size_t>(width) * height * 4);
    // At equal sizes every weight would be 1, so the rows are copied directly.
    if (sw == width && sh == height) {
        for (int y = 0; y < height; ++y) {
            std::copy_n(image.Pixel(source.left, source.top + y), static_cast<size_t>(width) * 4,
                        out.pixels.data() + static_cast<size_t>(y) * width * 4);
        }
        *scaled = std::move(out);
        return true;
    }
    const std::vector<Span> columns = AreaSpans(source.left, sw, width);
    const std::vector<Span> rows = AreaSpans(source.top, sh, height);
    // Horizontal pass into floats, then vertical.
    std::vector<float> horizontal(static_cast<size_t>(width) * sh * 4);
    // The first pass only narrows each of the sh source rows to the output width. The second pass
    // then combines those rows vertically.
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < width; ++x) {
            const Span& span = columns[static_cast<size_t>(x)];
            float acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < span.weights.size(); ++k) {
                const std::uint8_t* p =
                    image.Pixel(span.first + static_cast<int>(k), source.top + y);
                for (int c = 0; c < 4; ++c) {
                    acc[c] += p[c] * span.weights[k];
                }
            }
            std::copy_n(acc, 4, horizontal.data() + (static_cast<size_t>(y) * width + x) * 4);
        }
    }
    for (int y = 0; y < height; ++y) {
        const Span& span = rows[static_cast<size_t>(y)];
        for (int x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < span.weights.size(); ++k) {
                // Rows of `horizontal` are numbered from source.top, so the span's absolute row is
                // shifted back.
                const int sy = span.first - source.top + static_cast<int>(k);
                const float* p = horizontal.data() + (static_cast<size_t>(sy) * width + x) * 4;
                for (int c = 0; c < 4; ++c) {
                    acc[c] += p[c] * span.weights[k];
                }
            }
            std::uint8_t* q = out.pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                // Rounding can give a value just outside 0 to 255, so the result is clamped before
                // narrowing.
                q[c] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[c]), 0L, 255L));
            }
            // Premultiplied colour never exceeds its alpha.
            q[0] = std::min(q[0], q[3]);
            q[1] = std::min(q[1], q[3]);
            q[2] = std::min(q[2], q[3]);
        }
    }
    *scaled = std::move(out);
    return true;
}

bool ScaleImage(const DecodedImage& image, int width, int height, DecodedImage* scaled) {
    return ScaleImagePart(image, RECT{0, 0, image.width, image.height}, width, height, scaled);
}

bool DrawImage(HDC dc, const DecodedImage& image, const RECT& dest, const RECT* sourceHimetric) {
    auto state = gdi_internal::FindDc(dc);
    if (!state || !state->Target() || image.width <= 0 || image.height <= 0) {
        return false;
    }
    RECT source{0, 0, image.width, image.height};
    if (sourceHimetric) {
        // Each axis is converted at its own resolution. Clipping to the picture keeps a source
        // that runs past its edges usable, and a source with no overlap fails.
        source = RECT{HimetricToPixels(sourceHimetric->left, image.dpiX),
                      HimetricToPixels(sourceHimetric->top, image.dpiY),
                      HimetricToPixels(sourceHimetric->right, image.dpiX),
                      HimetricToPixels(sourceHimetric->bottom, image.dpiY)};
        const RECT bounds{0, 0, image.width, image.height};
        if (!IntersectRect(&source, &source, &bounds)) {
            return false;
        }
    }
    // DeviceRect only shifts coordinates, so the logical size of dest is also its size in device
    // pixels, and the picture is scaled to exactly that.
    const int width = dest.right - dest.left, height = dest.bottom - dest.top;
    if (width <= 0 || height <= 0) {
        return false;
    }
    DecodedImage scaled;
    if (!ScaleImagePart(image, source, width, height, &scaled)) {
        return false;
    }
    gdi_internal::Surface& target = *state->Target();
    RECT device = state->DeviceRect(dest);
    RECT visible;
    const RECT clip = state->Clip();
    // A fully clipped draw is not a failure: nothing is visible, so it succeeds without touching
    // the target.
    if (!IntersectRect(&visible, &device, &clip)) {
        return true;
    }
    const int bpp = target.BytesPerPixel();
    for (int y = visible.top; y < visible.bottom; ++y) {
        std::uint8_t* d = target.Pixel(visible.left, y);
        for (int x = visible.left; x < visible.right; ++x, d += bpp) {
            // The scaled picture starts at the device corner of dest, so device coordinates are
            // shifted to reach its pixels.
            const std::uint8_t* s = scaled.Pixel(x - device.left, y - device.top);
            // Premultiplied source-over: d = s + d * (255 - a) / 255. With alpha 128, source 100
            // and destination 200: Div255(200 * 127) = 100, so the result is 200. The min caps any
            // overflow at 255.
            const int inverse = 255 - s[3];
            for (int c = 0; c < 3; ++c) {
                d[c] = static_cast<std::uint8_t>(
                    std::min(255, s[c] + gdi_internal::Div255(d[c] * inverse)));
            }
            // Only 32-bit surfaces have an alpha byte; 24-bit pixels are three bytes.
            if (bpp == 4) {
                d[3] = static_cast<std::uint8_t>(
                    std::min(255, s[3] + gdi_internal::Div255(d[3] * inverse)));
            }
        }
    }
    return true;
}

}  // namespace platform
