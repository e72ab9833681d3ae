/*
 * Keeps a picture in an off-screen bitmap that is selected into its own memory device context, so
 * that a later paint is a single copy or blend. There are two kinds of buffer: Create makes a
 * screen-compatible bitmap and CreateAlpha32 makes a 32-bit DIB section whose pixels can be
 * reached directly. Release undoes both kinds, and the destructor calls it. LoadImage draws an
 * image into a buffer that already exists: a picture that fits is centred on a magenta colour key,
 * and a larger one is scaled down to the buffer.
 */
#include "controls/bitmap_buffer.h"

#include <cstring>

#include "controls/drawing.h"
#include "controls/globals.h"
#include "controls/image.h"

namespace {
// Key colour that LoadImage paints behind a small picture, and that Draw then leaves out.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
}

bool CBitmapBuffer::Create(int width, int height, HBRUSH brush) {
    // Only a bitmap of this kind and size may be kept: an empty buffer or a 32-bit one is
    // made anew.
    if (m_hBitmap && m_nBitsPerPixel == 0 && m_rect.right == width && m_rect.bottom == height) {
        // Reuse keeps the existing pixels, and no brush fill happens; a caller that wants a fresh
        // fill must call Release first.
        return true;
    }
    // Whatever the buffer held before, including a 32-bit bitmap or one of another size, is freed
    // here, so no DC or bitmap leaks.
    Release();
    m_hDC = CreateCompatibleDC(nullptr);
    m_hBitmap = m_hDC ? CreateCompatibleBitmap(m_hDC, width, height) : nullptr;
    if (!m_hBitmap) {
        Release();
        return false;
    }
    // The bitmap that was selected before is kept, so Release can select it back before deleting
    // the DC.
    m_oldBitmap = SelectObject(m_hDC, m_hBitmap);
    m_rect = RECT{0, 0, width, height};
    if (brush) {
        FillRect(m_hDC, &m_rect, brush);
    }
    return true;
}

bool CBitmapBuffer::CreateAlpha32(int width, int height) {
    Release();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_ALPHABITFIELDS;
    info.bmiHeader.biXPelsPerMeter = 11811;
    info.bmiHeader.biYPelsPerMeter = 11811;
    // Channel masks for BI_ALPHABITFIELDS: red, green, blue and alpha in the order the header
    // expects.
    const DWORD masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    std::memcpy(info.bmiColors, masks, sizeof(masks));
    void* bits = nullptr;
    m_hBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_hBitmap) {
        return false;
    }
    // The first factor is widened to size_t before multiplying, so large sizes do not overflow
    // int; for example, 480 x 800 x 4 gives 1,536,000 bytes of zero, which is transparent black.
    std::memset(bits, 0, static_cast<size_t>(width) * height * 4);
    m_hDC = CreateCompatibleDC(nullptr);
    if (!m_hDC) {
        Release();
        return false;
    }
    m_oldBitmap = SelectObject(m_hDC, m_hBitmap);
    m_rect = RECT{0, 0, width, height};
    m_pPixels = bits;
    // Marking the buffer as 32-bit is what stops Create from reusing it later.
    m_nBitsPerPixel = 32;
    return true;
}

void CBitmapBuffer::Release() {
    if (m_hDC) {
        if (m_oldBitmap) {
            SelectObject(m_hDC, m_oldBitmap);
        }
        DeleteDC(m_hDC);
    }
    if (m_hBitmap) {
        DeleteObject(m_hBitmap);
    }
    m_hDC = nullptr;
    m_hBitmap = nullptr;
    m_oldBitmap = nullptr;
    m_pPixels = nullptr;
    m_nBitsPerPixel = 0;
    // After this call every field reads as empty, so Draw returns at once and Create makes a new
    // bitmap.
    m_rect = RECT{0, 0, 0, 0};
}

void CBitmapBuffer::Draw(HDC dc, int x, int y) const {
    if (!m_hDC) {
        return;
    }
    if (m_bTransparent) {
        // Source and destination have the same size, so nothing is stretched; only the key colour
        // is skipped.
        TransparentImage(dc, x, y, m_rect.right, m_rect.bottom, m_hDC, 0, 0, m_rect.right,
                         m_rect.bottom, m_keyColour);
    } else {
        BitBlt(dc, x, y, m_rect.right, m_rect.bottom, m_hDC, 0, 0, SRCCOPY);
    }
}

bool CBitmapBuffer::AlphaDraw(HDC dc, int x, int y) const {
    // Constant alpha 255 with AC_SRC_ALPHA means only the per-pixel alpha of the premultiplied
    // bits decides coverage.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, m_rect.right, m_rect.bottom, m_hDC, 0, 0, m_rect.right, m_rect.bottom,
               blend);
    return true;
}

bool CBitmapBuffer::LoadImage(const CImage& image) {
    if (!m_hBitmap) {
        return false;
    }
    const int width = m_rect.right, height = m_rect.bottom;
    if (image.GetWidth() <= width && image.GetHeight() <= height) {
        FillSolidRect(m_hDC, m_rect, kMagenta);
        m_bTransparent = true;
        m_keyColour = kMagenta;
        // Centring example: a 100 x 60 image in a 120 x 80 buffer is drawn at (10, 10), and the
        // magenta margin around it stays transparent.
        image.DrawAt(m_hDC, (width - image.GetWidth()) / 2, (height - image.GetHeight()) / 2);
        return true;
    }
    // The picture is first scaled into a temporary buffer of the same size and then copied over.
    // If that fails, the top-left part of the unscaled picture is drawn on white instead.
    try {
        CBitmapBuffer scaled;
        // Before the program start has made the shared brush, the stock white serves.
        HBRUSH white =
            g_hWhiteBrush ? g_hWhiteBrush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        if (scaled.Create(width, height, white) &&
            image.RenderScaled(scaled.m_hDC, width, height)) {
            BitBlt(m_hDC, 0, 0, width, height, scaled.m_hDC, 0, 0, SRCCOPY);
        } else {
            FillSolidRect(m_hDC, m_rect, RGB(255, 255, 255));
            image.DrawAt(m_hDC, 0, 0);
        }
        // Either way the picture now fills the buffer: no key colour from an earlier load.
        m_bTransparent = false;
        m_keyColour = 0;
    } catch (...) {
    }
    // True is returned even when an exception was caught, so only a missing bitmap reports
    // failure.
    return true;
}
