#pragma once

// The page as the engine paints it: a 24-bit top-down DIB section in a memory DC. Whoever
// reads or writes the pixels (the engine through a paint, the reader and its toolbar when they
// copy the page) holds the surface's lock.

#include "engine/engine_surface.h"
#include "platform/base/critical_section.h"
#include "platform/gdi/gdi_types.h"

namespace emh {

class DibSurface : public EngineSurface {
public:
    DibSurface();
    ~DibSurface() override;
    DibSurface(const DibSurface&) = delete;
    DibSurface& operator=(const DibSurface&) = delete;

    // (Re)creates the bitmap at that size; an existing bitmap of that size is kept. True when a
    // bitmap exists afterwards.
    bool create(int width, int height);
    void release();

    void lock() { lock_.Enter(); }
    void unlock() { lock_.Leave(); }

    HBITMAP bitmap() const { return bitmap_; }
    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Bytes per row: three per pixel, padded to a multiple of four.
    int stride() const { return StrideFor(width_); }
    unsigned char* pixels() const { return pixels_; }

    static int StrideFor(int width) { return (width * 3 + 3) & ~3; }

    void* findInterface(const char* name) override;
    int getPixelLayout() override;
    int getDitheringDepth(int channel) override;
    const unsigned char* getTransferMap(int channel) override;
    const unsigned char* getDitheringClipMap(int channel) override;
    // Creates the bitmap at the rectangle's size when there is none yet; null for a rectangle
    // that does not lie inside the bitmap.
    unsigned char* lockPixels(int x, int y, int width, int height, int* stride) override;
    void unlockPixels() override;

private:
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    platform::CriticalSection lock_;
    unsigned char* pixels_ = nullptr;
    int pixelLayout_ = dpdoc::PL_BGR24;
};

}  // namespace emh
