// Fills, pixels, gradients and blits.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/internal.h"

namespace gdi_internal {

// Takes device coordinates and clips only to the surface. Callers clip to the DC's clip first. An
// empty or off-surface rectangle writes nothing.
void FillDeviceRect(Surface& surface, const RECT& rect, COLORREF colour) {
    RECT r;
    const RECT bounds = surface.Bounds();
    if (!IntersectRect(&r, &rect, &bounds)) {
        return;
    }
    // COLORREF holds R in its low byte, while pixels store B, G, R in memory.
    const std::uint8_t b = GetBValue(colour), g = GetGValue(colour), red = GetRValue(colour);
    const int bpp = surface.BytesPerPixel();
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint8_t* p = surface.Pixel(r.left, y);
        for (int x = r.left; x < r.right; ++x, p += bpp) {
            p[0] = b;
            p[1] = g;
            p[2] = red;
            // 32-bit pixels become opaque.
            if (bpp == 4) {
                p[3] = 255;
            }
        }
    }
}

// Mixes the colour over the pixel by coverage, 0 to 255. Non-positive coverage and points off the
// surface are ignored.
void BlendPixel(Surface& surface, int x, int y, COLORREF colour, int coverage) {
    if (coverage <= 0 || x < 0 || y < 0 || x >= surface.width || y >= surface.height) {
        return;
    }
    std::uint8_t* p = surface.Pixel(x, y);
    const int inverse = 255 - coverage;
    p[0] = static_cast<std::uint8_t>(Div255(GetBValue(colour) * coverage + p[0] * inverse));
    p[1] = static_cast<std::uint8_t>(Div255(GetGValue(colour) * coverage + p[1] * inverse));
    p[2] = static_cast<std::uint8_t>(Div255(GetRValue(colour) * coverage + p[2] * inverse));
    if (surface.bitsPerPixel == 32) {
        // Alpha composes as coverage plus the old alpha times (255 - coverage) / 255, so an opaque
        // pixel stays opaque.
        p[3] = static_cast<std::uint8_t>(coverage + Div255(p[3] * inverse));
    }
}

}  // namespace gdi_internal

using namespace gdi_internal;

namespace {

// Source pixel read as premultiplied B, G, R, A (24-bit sources are opaque).
inline void ReadPixel(const Surface& s, int x, int y, std::uint8_t out[4]) {
    // 24-bit sources report alpha 255.
    const std::uint8_t* p = s.Pixel(x, y);
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    out[3] = s.bitsPerPixel == 32 ? p[3] : 255;
}

// The blit geometry: destination rectangle (device coordinates, clipped) and how each of its
// pixels maps to a source pixel.
struct BlitPlan {
    // `dest` is the clipped device rectangle to be written. destX and destY are the unclipped
    // origin that the source mapping is measured from.
    RECT dest;
    int destX, destY, width, height;
    int sourceX, sourceY, sourceWidth, sourceHeight;

    // Without scaling this is a plain offset. With scaling, the offset is scaled by sourceWidth /
    // width and rounded down: width 200 and sourceWidth 100 send offset 51 to sourceX + 25.
    int SourceColumn(int x) const {
        return sourceWidth == width
                   ? sourceX + (x - destX)
                   : sourceX + static_cast<int>((static_cast<long long>(x - destX) * sourceWidth) /
                                                width);
    }
    int SourceRow(int y) const {
        return sourceHeight == height
                   ? sourceY + (y - destY)
                   : sourceY + static_cast<int>((static_cast<long long>(y - destY) * sourceHeight) /
                                                height);
    }
};

// Builds the plan; false when nothing is to be drawn. Source coordinates come in device units
// of the source DC.
bool PlanBlit(const DcObject& dest, int x, int y, int width, int height, const Surface& source,
              int sourceX, int sourceY, int sourceWidth, int sourceHeight, BlitPlan* plan) {
    // Sizes are in logical units of the destination. Only the origin goes through DeviceX and
    // DeviceY; width and height are used as device pixels.
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) {
        return false;
    }
    plan->destX = dest.DeviceX(x);
    plan->destY = dest.DeviceY(y);
    plan->width = width;
    plan->height = height;
    plan->sourceX = sourceX;
    plan->sourceY = sourceY;
    plan->sourceWidth = sourceWidth;
    plan->sourceHeight = sourceHeight;
    RECT target{plan->destX, plan->destY, plan->destX + width, plan->destY + height};
    const RECT clip = dest.Clip();
    if (!IntersectRect(&plan->dest, &target, &clip)) {
        return false;
    }
    // Keep only the destination pixels whose source pixel exists.
    if (sourceWidth == width && sourceHeight == height) {
        RECT sourceInDest{plan->destX - sourceX, plan->destY - sourceY,
                          plan->destX - sourceX + source.width,
                          plan->destY - sourceY + source.height};
        return IntersectRect(&plan->dest, &plan->dest, &sourceInDest);
    }
    return true;
}

bool SourceInside(const Surface& s, int x, int y) {
    return x >= 0 && y >= 0 && x < s.width && y < s.height;
}

// Copies the source region first when source and destination share pixels, so that overlapping
// copies read what was there before.
struct SourceView {
    Surface copy;
    const Surface* surface;
};

// Equal bits pointers mean the blit reads the surface it writes. The whole source is copied first
// so that overlapping rows read the old pixels; if the copy can't be allocated, the view keeps
// reading the source itself.
SourceView MaybeCopy(const Surface& source, const Surface& dest) {
    SourceView view{Surface{}, &source};
    if (source.bits == dest.bits) {
        if (AllocateSurface(view.copy, source.width, source.height, source.bitsPerPixel,
                            source.topDown)) {
            std::memcpy(view.copy.bits, source.bits,
                        static_cast<size_t>(source.stride) * source.height);
            view.surface = &view.copy;
        }
    }
    return view;
}

}  // namespace

// A hollow brush counts as success without drawing. The rectangle is mapped to device units,
// clipped to the DC, then filled.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    auto state = FindDc(dc);
    auto fill = FindBrush(brush);
    if (!state || !rect || !fill || !state->Target()) {
        return 0;
    }
    if (fill->hollow) {
        return 1;
    }
    RECT r = state->DeviceRect(*rect);
    const RECT clip = state->Clip();
    if (IntersectRect(&r, &r, &clip)) {
        FillDeviceRect(*state->Target(), r, fill->colour);
    }
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    // An empty or missing rectangle succeeds when both the DC and the brush resolve.
    if (!rect || IsRectEmpty(rect)) {
        return FindDc(dc) && FindBrush(brush) ? 1 : 0;
    }
    const RECT& r = *rect;
    // Four one-pixel sides in logical units, each mapped and clipped by FillRect. Corner pixels
    // are filled twice, with the same colour.
    const RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                           {r.left, r.bottom - 1, r.right, r.bottom},
                           {r.left, r.top, r.left + 1, r.bottom},
                           {r.right - 1, r.top, r.right, r.bottom}};
    for (const RECT& side : sides) {
        if (!FillRect(dc, &side, brush)) {
            return 0;
        }
    }
    return 1;
}

// Returns CLR_INVALID for points outside the DC's clip. Otherwise the B, G, R bytes are packed
// back into a COLORREF.
COLORREF GetPixel(HDC dc, int x, int y) {
    auto state = FindDc(dc);
    if (!state || !state->Target()) {
        return CLR_INVALID;
    }
    const int dx = state->DeviceX(x), dy = state->DeviceY(y);
    const RECT clip = state->Clip();
    if (!PtInRect(&clip, POINT{dx, dy})) {
        return CLR_INVALID;
    }
    const std::uint8_t* p = state->Target()->Pixel(dx, dy);
    return RGB(p[2], p[1], p[0]);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    auto state = FindDc(dc);
    if (!state || !state->Target()) {
        return CLR_INVALID;
    }
    const int dx = state->DeviceX(x), dy = state->DeviceY(y);
    const RECT clip = state->Clip();
    if (!PtInRect(&clip, POINT{dx, dy})) {
        return CLR_INVALID;
    }
    FillDeviceRect(*state->Target(), RECT{dx, dy, dx + 1, dy + 1}, colour);
    // Returns the colour with its top byte cleared.
    return colour & 0x00FFFFFF;
}

// Only the two rectangle modes are handled. A mesh index outside the vertex array fails the whole
// call, though rectangles already drawn stay drawn. Rectangles of zero extent along the gradient's
// axis are skipped.
BOOL GradientFill(HDC dc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh,
                  ULONG meshCount, ULONG mode) {
    auto state = FindDc(dc);
    if (!state || !vertices || !mesh || !state->Target() ||
        (mode != GRADIENT_FILL_RECT_V && mode != GRADIENT_FILL_RECT_H)) {
        return FALSE;
    }
    Surface& surface = *state->Target();
    const RECT clip = state->Clip();
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    for (ULONG m = 0; m < meshCount; ++m) {
        if (rects[m].UpperLeft >= vertexCount || rects[m].LowerRight >= vertexCount) {
            return FALSE;
        }
        TRIVERTEX a = vertices[rects[m].UpperLeft];
        TRIVERTEX b = vertices[rects[m].LowerRight];
        const bool vertical = mode == GRADIENT_FILL_RECT_V;
        // The colour runs from the vertex nearer the origin along the gradient's axis.
        if ((vertical && a.y > b.y) || (!vertical && a.x > b.x)) {
            std::swap(a, b);
        }
        RECT area{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        // Steps are the rectangle's extent along the axis, in logical units; `i` below counts
        // device pixels from the unclipped device edge.
        const long long steps = vertical ? static_cast<long long>(area.bottom) - area.top
                                         : static_cast<long long>(area.right) - area.left;
        RECT device = state->DeviceRect(area);
        RECT visible;
        if (steps <= 0 || !IntersectRect(&visible, &device, &clip)) {
            continue;
        }
        const int bpp = surface.BytesPerPixel();
        // TRIVERTEX channels are 16 bits, so the interpolated value is shifted down to 8: from 0
        // to 0xFF00 over 10 steps, i = 5 gives 0x7F80 >> 8 = 127.
        auto channel = [&](int c0, int c1, long long i) {
            return static_cast<std::uint8_t>((c0 + (c1 - c0) * i / steps) >> 8);
        };
        for (int y = visible.top; y < visible.bottom; ++y) {
            std::uint8_t* p = surface.Pixel(visible.left, y);
            for (int x = visible.left; x < visible.right; ++x, p += bpp) {
                // Measuring from device.top or device.left rather than from `visible` keeps the
                // gradient the same however the rectangle is clipped.
                const long long i = vertical ? static_cast<long long>(y) - device.top
                                             : static_cast<long long>(x) - device.left;
                p[0] = channel(a.Blue, b.Blue, i);
                p[1] = channel(a.Green, b.Green, i);
                p[2] = channel(a.Red, b.Red, i);
                if (bpp == 4) {
                    p[3] = channel(a.Alpha, b.Alpha, i);
                }
            }
        }
    }
    return TRUE;
}

// Only SRCCOPY is handled, and width and height are used for both sides, so the plan is always
// unscaled and already trimmed to source pixels. A plan with nothing to draw still returns TRUE.
BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop) {
    auto dest = FindDc(dc);
    auto src = FindDc(source);
    if (!dest || !src || rop != SRCCOPY || !dest->Target() || !src->Target()) {
        return FALSE;
    }
    BlitPlan plan;
    const int sx = src->DeviceX(sourceX), sy = src->DeviceY(sourceY);
    Surface& target = *dest->Target();
    if (!PlanBlit(*dest, x, y, width, height, *src->Target(), sx, sy, width, height, &plan)) {
        return TRUE;
    }
    SourceView view = MaybeCopy(*src->Target(), target);
    const Surface& from = *view.surface;
    const int tbpp = target.BytesPerPixel(), fbpp = from.BytesPerPixel();
    for (int row = plan.dest.top; row < plan.dest.bottom; ++row) {
        const std::uint8_t* s = from.Pixel(plan.SourceColumn(plan.dest.left), plan.SourceRow(row));
        std::uint8_t* d = target.Pixel(plan.dest.left, row);
        const int count = plan.dest.right - plan.dest.left;
        // Equal pixel sizes copy each row whole. Otherwise the bytes are copied pixel by pixel:
        // 32→24 drops alpha, and 24→32 writes alpha 255.
        if (tbpp == fbpp) {
            std::memcpy(d, s, static_cast<size_t>(count) * tbpp);
            continue;
        }
        for (int i = 0; i < count; ++i, s += fbpp, d += tbpp) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (tbpp == 4) {
                d[3] = 255;
            }
        }
    }
    return TRUE;
}

namespace {

// Copies source pixels, possibly scaled, skipping those whose B, G, R match the key exactly.
// Written pixels become opaque on 32-bit targets.
BOOL TransparentFromSurface(HDC dc, int x, int y, int width, int height, const Surface& source,
                            int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                            COLORREF key) {
    auto dest = FindDc(dc);
    if (!dest || !dest->Target()) {
        return FALSE;
    }
    BlitPlan plan;
    Surface& target = *dest->Target();
    if (!PlanBlit(*dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight,
                  &plan)) {
        return TRUE;
    }
    SourceView view = MaybeCopy(source, target);
    const Surface& from = *view.surface;
    const std::uint8_t kb = GetBValue(key), kg = GetGValue(key), kr = GetRValue(key);
    const int tbpp = target.BytesPerPixel();
    for (int row = plan.dest.top; row < plan.dest.bottom; ++row) {
        const int sy = plan.SourceRow(row);
        std::uint8_t* d = target.Pixel(plan.dest.left, row);
        for (int col = plan.dest.left; col < plan.dest.right; ++col, d += tbpp) {
            const int sx = plan.SourceColumn(col);
            if (!SourceInside(from, sx, sy)) {
                continue;
            }
            const std::uint8_t* s = from.Pixel(sx, sy);
            if (s[0] == kb && s[1] == kg && s[2] == kr) {
                continue;
            }
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (tbpp == 4) {
                d[3] = 255;
            }
        }
    }
    return TRUE;
}

}  // namespace

// The source origin goes through the source DC's mapping into device pixels.
BOOL TransparentImage(HDC dc, int x, int y, int width, int height, HDC source, int sourceX,
                      int sourceY, int sourceWidth, int sourceHeight, COLORREF key) {
    auto src = FindDc(source);
    if (!src || !src->Target()) {
        return FALSE;
    }
    return TransparentFromSurface(dc, x, y, width, height, *src->Target(), src->DeviceX(sourceX),
                                  src->DeviceY(sourceY), sourceWidth, sourceHeight, key);
}

// Source coordinates are taken directly as pixels of the bitmap's surface.
BOOL TransparentImage(HDC dc, int x, int y, int width, int height, HBITMAP source, int sourceX,
                      int sourceY, int sourceWidth, int sourceHeight, COLORREF key) {
    auto bitmap = FindBitmap(source);
    if (!bitmap) {
        return FALSE;
    }
    return TransparentFromSurface(dc, x, y, width, height, bitmap->surface, sourceX, sourceY,
                                  sourceWidth, sourceHeight, key);
}

// Premultiplied source-over: each destination channel becomes s + d × (255 - sa) / 255. Per-pixel
// alpha requires a 32-bit source; without it every source pixel counts as opaque. Only AC_SRC_OVER
// is accepted.
BOOL AlphaBlend(HDC dc, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, BLENDFUNCTION blend) {
    auto dest = FindDc(dc);
    auto src = FindDc(source);
    if (!dest || !src || !dest->Target() || !src->Target() || blend.BlendOp != AC_SRC_OVER) {
        return FALSE;
    }
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    if (perPixel && src->Target()->bitsPerPixel != 32) {
        return FALSE;
    }
    BlitPlan plan;
    Surface& target = *dest->Target();
    if (!PlanBlit(*dest, x, y, width, height, *src->Target(), src->DeviceX(sourceX),
                  src->DeviceY(sourceY), sourceWidth, sourceHeight, &plan)) {
        return TRUE;
    }
    SourceView view = MaybeCopy(*src->Target(), target);
    const Surface& from = *view.surface;
    const int constant = blend.SourceConstantAlpha;
    const int tbpp = target.BytesPerPixel();
    for (int row = plan.dest.top; row < plan.dest.bottom; ++row) {
        const int sy = plan.SourceRow(row);
        std::uint8_t* d = target.Pixel(plan.dest.left, row);
        for (int col = plan.dest.left; col < plan.dest.right; ++col, d += tbpp) {
            const int sx = plan.SourceColumn(col);
            if (!SourceInside(from, sx, sy)) {
                continue;
            }
            std::uint8_t s[4];
            ReadPixel(from, sx, sy, s);
            if (!perPixel) {
                s[3] = 255;
            }
            // The constant alpha scales all four premultiplied channels, alpha included; a
            // constant of 128 roughly halves them.
            if (constant != 255) {
                for (int c = 0; c < 4; ++c) {
                    s[c] = static_cast<std::uint8_t>(Div255(s[c] * constant));
                }
            }
            const int inverse = 255 - s[3];
            for (int c = 0; c < 3; ++c) {
                // The min() keeps the sum in range when source channels exceed their alpha.
                d[c] = static_cast<std::uint8_t>(std::min(255, s[c] + Div255(d[c] * inverse)));
            }
            if (tbpp == 4) {
                d[3] = static_cast<std::uint8_t>(std::min(255, s[3] + Div255(d[3] * inverse)));
            }
        }
    }
    return TRUE;
}
