#pragma once

// A memory DC with a DIB section selected, for pixel tests.

#include <cstdint>

#include "platform/gdi/gdi.h"

namespace gditest {

class DibCanvas {
public:
    // 24- or 32-bit; a positive height is bottom-up, a negative one top-down.
    DibCanvas(int width, int height, int bitsPerPixel = 24) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
        info.bmiHeader.biCompression = bitsPerPixel == 32 ? BI_ALPHABITFIELDS : BI_RGB;
        const DWORD masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        static_assert(sizeof(masks) == sizeof(info.bmiColors));
        __builtin_memcpy(info.bmiColors, masks, sizeof(masks));
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        this->width = width;
        this->height = height < 0 ? -height : height;
        topDown = height < 0;
        bytesPerPixel = bitsPerPixel / 8;
        stride = (width * bytesPerPixel + 3) & ~3;
    }
    ~DibCanvas() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;

    // The bytes of pixel (x, y), y counted from the top of the picture.
    std::uint8_t* At(int x, int y) const {
        const int row = topDown ? y : height - 1 - y;
        return static_cast<std::uint8_t*>(bits) + row * stride + x * bytesPerPixel;
    }
    COLORREF Colour(int x, int y) const {
        const std::uint8_t* p = At(x, y);
        return RGB(p[2], p[1], p[0]);
    }
    void Fill(COLORREF colour) {
        RECT all{0, 0, width, height};
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }

    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    void* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int bytesPerPixel = 3;
    bool topDown = false;
};

// A font of the synthetic box face with the given pixel height.
inline HFONT BoxFont(int height, bool underline = false) {
    LOGFONTW font{};
    font.lfHeight = -height;
    font.lfWeight = FW_NORMAL;
    font.lfUnderline = underline ? 1 : 0;
    for (int i = 0; kBoxFontFace[i]; ++i) {
        font.lfFaceName[i] = kBoxFontFace[i];
    }
    return CreateFontIndirect(&font);
}

}  // namespace gditest
