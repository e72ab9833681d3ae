/*
 * Wraps a decoded picture, held by shared pointer, together with its format, size and resolution.
 * It loads from a file or a module resource and draws at natural size, into a rectangle, or scaled
 * through a temporary DIB section. A process-wide flag records that a load or scale has happened.
 * The flag is cleared when the last CImage is destroyed, which the live-object count tracks.
 */
#include "controls/image.h"

#include <cstring>
#include <cwchar>

#include "controls/scaling.h"
#include "platform/base/text.h"
#include "platform/gdi/imaging.h"

namespace {

// The decoder is shared by every CImage and lives from the first load to the last object.
int g_liveImages = 0;
bool g_factory = false;

void EnsureFactory() {
    g_factory = true;
}

// Formats other than these three map to 0, which RenderScaled refuses.
unsigned PixelFormatOf(platform::ImagePixelFormat format) {
    switch (format) {
        case platform::ImagePixelFormat::Rgb24:
            return PixelFormat24bppRGB;
        case platform::ImagePixelFormat::Argb32:
            return PixelFormat32bppARGB;
        case platform::ImagePixelFormat::Indexed8:
            return PixelFormat8bppIndexed;
    }
    return 0;
}

// A DIB section of the scaled picture in a memory DC.
struct ScaledBitmap {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // The old bitmap is selected back before the DC is deleted, and the section is deleted only
    // once it is no longer selected into a DC.
    ~ScaledBitmap() {
        if (dc) {
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        if (bitmap) {
            DeleteObject(bitmap);
        }
    }
};

}  // namespace

bool CImage::IsLowDensityScreen() {
    // The pictures exist for 96 and 192 dpi; a screen takes the nearer one.
    const int dpi = GetScreenCaps(LOGPIXELSY);
    // Example: 96 dpi counts as low density and 192 does not; a failed read (0) also counts as not
    // low density.
    return dpi > 0 && dpi < 144;
}

CImage::CImage() {
    ++g_liveImages;
}

CImage::~CImage() {
    Release();
    if (--g_liveImages == 0) {
        g_factory = false;
    }
}

bool CImage::FactoryExists() {
    return g_factory;
}

void CImage::Release() {
    image_.reset();
    info_ = ImageInfo{};
}

// Always succeeds; the metadata is copied before the pixels are moved into the shared pointer.
bool CImage::Take(platform::DecodedImage decoded) {
    info_.PixelFormat = PixelFormatOf(decoded.format);
    info_.Width = static_cast<unsigned>(decoded.width);
    info_.Height = static_cast<unsigned>(decoded.height);
    info_.Xdpi = decoded.dpiX;
    info_.Ydpi = decoded.dpiY;
    image_ = std::make_shared<const platform::DecodedImage>(std::move(decoded));
    return true;
}

bool CImage::LoadFromFile(const wchar_t* path) {
    EnsureFactory();
    Release();
    if (!path) {
        return false;
    }
    platform::DecodedImage decoded;
    if (!platform::DecodeImageFile(platform::WideToUtf8(path), &decoded, nullptr)) {
        return false;
    }
    return Take(std::move(decoded));
}

bool CImage::LoadFromResource(UINT id, const wchar_t* type, HINSTANCE module) {
    if (!module) {
        module = GetProgramModule();
    }
    HRSRC resource = nullptr;
    // For PNGs on a low-density screen, the low-density resource type is tried first, falling back
    // to the requested type when the module lacks it.
    if (type && std::wcscmp(type, L"PNG") == 0 && IsLowDensityScreen()) {
        resource = FindResource(module, MAKEINTRESOURCE(id), platform::kLowDensityPngType);
    }
    if (!resource) {
        resource = FindResource(module, MAKEINTRESOURCE(id), type);
    }
    const DWORD size = resource ? SizeofResource(module, resource) : 0;
    const void* data = resource ? LockResource(LoadResource(module, resource)) : nullptr;
    EnsureFactory();
    // The old picture is dropped after the lookup but before decoding, so any failure below leaves
    // the image empty.
    Release();
    if (!data || size == 0) {
        return false;
    }
    platform::DecodedImage decoded;
    if (!platform::DecodeImage(data, size, &decoded, nullptr)) {
        return false;
    }
    return Take(std::move(decoded));
}

bool CImage::Draw(HDC dc, const RECT* dest, const RECT* source) const {
    if (!image_ || !dest) {
        return false;
    }
    return platform::DrawImage(dc, *image_, *dest, source);
}

bool CImage::DrawAt(HDC dc, int x, int y) const {
    const RECT dest{x, y, x + GetWidth(), y + GetHeight()};
    return Draw(dc, &dest, nullptr);
}

bool CImage::RenderScaled(HDC dc, int width, int height) const {
    EnsureFactory();
    // Only 24- and 32-bit pictures can be scaled; indexed and unknown formats return false before
    // any work.
    if (info_.PixelFormat != PixelFormat24bppRGB && info_.PixelFormat != PixelFormat32bppARGB) {
        return false;
    }
    const bool alpha = info_.PixelFormat == PixelFormat32bppARGB;
    if (!image_ || width <= 0 || height <= 0) {
        return false;
    }
    platform::DecodedImage scaled;
    if (!platform::ScaleImage(*image_, width, height, &scaled)) {
        return false;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as the program's sections are
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = alpha ? 32 : 24;
    info.bmiHeader.biCompression = alpha ? BI_ALPHABITFIELDS : BI_RGB;
    info.bmiHeader.biXPelsPerMeter = alpha ? 11811 : 3780;
    info.bmiHeader.biYPelsPerMeter = info.bmiHeader.biXPelsPerMeter;
    const DWORD masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    std::memcpy(info.bmiColors, masks, sizeof(masks));
    ScaledBitmap section;
    void* bits = nullptr;
    section.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    section.dc = CreateCompatibleDC(nullptr);
    if (!section.bitmap || !section.dc) {
        return false;
    }
    section.old = SelectObject(section.dc, section.bitmap);
    // The scaled picture is top-down; the section bottom-up.
    const int bytesPerPixel = alpha ? 4 : 3;
    // Rows are padded to a multiple of four bytes: width 5 at 3 bytes per pixel is 15 bytes,
    // stored as 16.
    const int stride = (width * bytesPerPixel + 3) & ~3;
    for (int y = 0; y < height; ++y) {
        // Source row y lands at section row height - 1 - y, so the top row of the picture is
        // stored last in the buffer.
        auto* row = static_cast<std::uint8_t*>(bits) + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            std::memcpy(row + x * bytesPerPixel, scaled.Pixel(x, y), bytesPerPixel);
        }
    }
    if (alpha) {
        // Transparent parts show what the target holds (the white of a cover bitmap).
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        return AlphaBlend(dc, 0, 0, width, height, section.dc, 0, 0, width, height, blend) != 0;
    }
    // Opaque pictures are copied straight over whatever the target held.
    return BitBlt(dc, 0, 0, width, height, section.dc, 0, 0, SRCCOPY) != 0;
}
