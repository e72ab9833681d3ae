#pragma once

// One decoded picture: PNG images by id from the graphics module, cover pictures from files.
// Drawing honours the picture's transparency. A "PNG" asked for on a low-density screen comes
// from the module's 96-dpi pictures when it has them (platform/resources/resources.h).

#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_codec.h"
#include "platform/resources/resources.h"

// Pixel formats as the image information reports them.
inline constexpr unsigned PixelFormat8bppIndexed = 0x00030803;
inline constexpr unsigned PixelFormat24bppRGB = 0x00021808;
inline constexpr unsigned PixelFormat32bppARGB = 0x0026200A;

struct ImageInfo {
    unsigned PixelFormat = 0;
    unsigned Width = 0;
    unsigned Height = 0;
    double Xdpi = 0;
    double Ydpi = 0;
};

class CImage {
public:
    CImage();
    ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Decodes a picture file (PNG, JPEG or GIF). On failure the object is empty.
    bool LoadFromFile(const wchar_t* path);
    // Decodes resource `id` of `type` ("PNG") from `module` (null: the program's own). The
    // decoded pixels are the object's own; the module may be freed afterwards. On failure the
    // object is empty.
    bool LoadFromResource(UINT id, const wchar_t* type, HINSTANCE module);
    // Empties the object; it measures 0 x 0 afterwards.
    void Release();

    // Draws the part `source` (0.01 mm of the picture; null: all of it) into `dest`.
    bool Draw(HDC dc, const RECT* dest, const RECT* source) const;
    bool DrawAt(HDC dc, int x, int y) const;
    // Draws the picture scaled to exactly width x height at (0, 0) with area averaging; a
    // picture with alpha is blended onto what the target holds. False for palette pictures.
    bool RenderScaled(HDC dc, int width, int height) const;

    int GetWidth() const { return static_cast<int>(info_.Width); }
    int GetHeight() const { return static_cast<int>(info_.Height); }
    const ImageInfo& GetInfo() const { return info_; }
    bool IsLoaded() const { return image_ != nullptr; }

    // The screen is nearer 96 dpi than 192: pictures of half the size fit it.
    static bool IsLowDensityScreen();

    // The shared decoder lives while any CImage does (tests).
    static bool FactoryExists();

private:
    bool Take(platform::DecodedImage decoded);

    std::shared_ptr<const platform::DecodedImage> image_;
    ImageInfo info_;
};
