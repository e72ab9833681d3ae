#pragma once

// The surface the program gives the renderer to paint into.

namespace dpdoc {
// Pixel layouts a surface can answer.
enum PixelLayout { PL_BGR24 = 1 };
}  // namespace dpdoc

class EngineSurface {
public:
    virtual ~EngineSurface() = default;
    virtual void* findInterface(const char* name) = 0;
    // dpdoc::PL_BGR24: three bytes per pixel, blue first.
    virtual int getPixelLayout() = 0;
    // Dithering and transfer maps; surfaces that have none answer 0 (null).
    virtual int getDitheringDepth(int channel) = 0;
    virtual const unsigned char* getTransferMap(int channel) = 0;
    virtual const unsigned char* getDitheringClipMap(int channel) = 0;
    // The address of pixel (x, y) of a writable rectangle w x h, and the row length in bytes;
    // null when the surface refuses.
    virtual unsigned char* lockPixels(int x, int y, int width, int height, int* stride) = 0;
    virtual void unlockPixels() = 0;
};
