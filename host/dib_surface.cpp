/*
 * Keeps one 24-bit top-down DIB section selected into a memory device context and hands out
 * pointers into its pixels. create rebuilds it only when the size changes, and release deletes the
 * context before the bitmap. lockPixels creates the bitmap on demand and bounds-checks the
 * rectangle, and the other surface queries report nothing extra.
 */
#include "host/dib_surface.h"

#include "platform/gdi/gdi.h"

namespace emh {

DibSurface::DibSurface() = default;

DibSurface::~DibSurface() {
    release();
}

// A failed creation leaves no bitmap behind, so asking again for the same size tries again
// instead of answering true over nothing.
bool DibSurface::create(int width, int height) {
    if (bitmap_ && width == width_ && height == height_) {
        return true;
    }
    release();
    // The size is stored before creation, so after a failure width_ and height_ hold the size that
    // failed while bitmap_ stays null.
    width_ = width;
    height_ = height;

    BITMAPINFO info{};
    // 40 is the size of BITMAPINFOHEADER.
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biXPelsPerMeter = 3780;
    info.bmiHeader.biYPelsPerMeter = 3780;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap_) {
        pixels_ = static_cast<unsigned char*>(bits);
        dc_ = CreateCompatibleDC(screen);
        SelectObject(dc_, bitmap_);
    }
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    return bitmap_ != nullptr;
}

void DibSurface::release() {
    // The context goes first because a bitmap still selected into a device context cannot be
    // deleted.
    if (dc_) {
        DeleteDC(dc_);
        dc_ = nullptr;
    }
    if (bitmap_) {
        DeleteObject(bitmap_);
        bitmap_ = nullptr;
    }
    pixels_ = nullptr;
}

void* DibSurface::findInterface(const char* name) {
    (void)name;
    return nullptr;
}

int DibSurface::getPixelLayout() {
    return pixelLayout_;
}

int DibSurface::getDitheringDepth(int channel) {
    (void)channel;
    return 0;
}

const unsigned char* DibSurface::getTransferMap(int channel) {
    (void)channel;
    return nullptr;
}

const unsigned char* DibSurface::getDitheringClipMap(int channel) {
    (void)channel;
    return nullptr;
}

unsigned char* DibSurface::lockPixels(int x, int y, int width, int height, int* stride) {
    if (!pixels_) {
        // With no bitmap yet, the requested rectangle's size becomes the bitmap's size.
        create(width, height);
    }
    // The stride is reported even when the lock then fails.
    const int rowBytes = StrideFor(width_);
    if (stride) {
        *stride = rowBytes;
    }
    // The origin must be a pixel of the bitmap, and the rectangle must end inside it.
    const bool inside = pixels_ && x >= 0 && y >= 0 && x < width_ && y < height_ && width >= 0 &&
                        height >= 0 && width <= width_ - x && height <= height_ - y;
    // The checks subtract from the bitmap's size instead of adding to x and y, so large widths
    // cannot overflow. With width_ 100 and x 90, a width of 10 passes but 11 does not.
    if (!inside) {
        return nullptr;
    }
    const int bytesPerPixel = pixelLayout_ == dpdoc::PL_BGR24 ? 3 : 4;
    return pixels_ + static_cast<std::ptrdiff_t>(y) * rowBytes +
           static_cast<std::ptrdiff_t>(x) * bytesPerPixel;
}

void DibSurface::unlockPixels() {}

}  // namespace emh
