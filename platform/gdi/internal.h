#pragma once

// The objects behind the handles of the drawing layer.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/gdi/font_face.h"
#include "platform/gdi/gdi_types.h"

namespace gdi_internal {

// Pixel memory of a bitmap: 24-bit B,G,R or 32-bit B,G,R,A (premultiplied), rows padded to four
// bytes, stored top-down or bottom-up.
struct Surface {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 24;
    int stride = 0;
    bool topDown = true;
    std::unique_ptr<std::uint8_t[]> storage;
    std::uint8_t* bits = nullptr;

    int BytesPerPixel() const { return bitsPerPixel / 8; }
    std::uint8_t* Row(int y) const { return bits + (topDown ? y : height - 1 - y) * stride; }
    std::uint8_t* Pixel(int x, int y) const { return Row(y) + x * BytesPerPixel(); }
    RECT Bounds() const { return RECT{0, 0, width, height}; }
};

// Allocates zeroed pixel memory; false when the size is not positive or too large.
bool AllocateSurface(Surface& surface, int width, int height, int bitsPerPixel, bool topDown);

enum class Kind { Dc, Bitmap, Brush, Font };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;
};

struct BitmapObject : Object {
    BitmapObject() : Object(Kind::Bitmap) {}
    Surface surface;
    bool dibSection = false;
    std::atomic<int> selections{0};  // memory DCs that have it selected
};

struct BrushObject : Object {
    BrushObject() : Object(Kind::Brush) {}
    COLORREF colour = 0;
    bool hollow = false;
};

struct FontObject : Object {
    FontObject() : Object(Kind::Font) {}
    LOGFONTW logFont{};
    std::shared_ptr<FontFace> face;
};

struct DcObject : Object {
    DcObject() : Object(Kind::Dc) {}
    bool memory = true;
    HWND window = nullptr;
    HBITMAP bitmapHandle = nullptr;
    std::shared_ptr<BitmapObject> bitmap;  // the selected bitmap or the window's surface
    HFONT fontHandle = nullptr;
    std::shared_ptr<FontObject> font;
    HBRUSH brushHandle = nullptr;
    std::shared_ptr<BrushObject> brush;
    COLORREF textColour = 0x000000;
    COLORREF backColour = 0xFFFFFF;
    int backMode = 2;  // OPAQUE
    POINT viewport{0, 0};
    POINT deviceOrigin{0, 0};
    RECT baseClip{0, 0, 0, 0};  // device coordinates; all zero: the whole surface
    bool hasBaseClip = false;
    RECT userClip{0, 0, 0, 0};  // device coordinates
    bool hasUserClip = false;

    Surface* Target() const { return bitmap ? &bitmap->surface : nullptr; }
    // Logical to device coordinates.
    int DeviceX(int x) const { return x + viewport.x + deviceOrigin.x; }
    int DeviceY(int y) const { return y + viewport.y + deviceOrigin.y; }
    RECT DeviceRect(const RECT& r) const {
        return RECT{DeviceX(r.left), DeviceY(r.top), DeviceX(r.right), DeviceY(r.bottom)};
    }
    // The part of the target that drawing may touch, in device coordinates (may be empty).
    RECT Clip() const;
};

HGDIOBJ AddObject(std::shared_ptr<Object> object);
std::shared_ptr<Object> FindObject(HGDIOBJ handle);
std::shared_ptr<DcObject> FindDc(HDC dc);
std::shared_ptr<BitmapObject> FindBitmap(HGDIOBJ handle);
std::shared_ptr<BrushObject> FindBrush(HGDIOBJ handle);
std::shared_ptr<FontObject> FindFont(HGDIOBJ handle);
// Forgets the handle; true when it was there.
bool RemoveObject(HGDIOBJ handle);

// A stock (undeletable) solid brush.
HBRUSH StockBrush(COLORREF colour, bool hollow);

// Stock objects every new DC starts with.
HBITMAP DefaultBitmap();
HFONT DefaultFont();
HBRUSH DefaultBrush();

// Makes a DC drawing onto `surface` (window and screen DCs).
HDC NewTargetDc(HBITMAP surface, POINT origin, const RECT* clip, HWND window);

// Pixel helpers shared by the raster and text code. Colours are COLORREF; writes are opaque.
void FillDeviceRect(Surface& surface, const RECT& rect, COLORREF colour);
// Blends `colour` over the pixel with coverage 0-255 (source-over, premultiplied).
void BlendPixel(Surface& surface, int x, int y, COLORREF colour, int coverage);

// round(value / 255) for 0 <= value <= 255 * 255.
inline int Div255(int value) {
    return (value + 128 + ((value + 128) >> 8)) >> 8;
}

}  // namespace gdi_internal
