#pragma once

// An off-screen bitmap with its own memory device context. Controls keep their pictures in
// these and repaint by one copy; the painting code reads m_hDC and m_rect directly.

#include "platform/gdi/gdi.h"

class CImage;

class CBitmapBuffer {
public:
    CBitmapBuffer() = default;
    ~CBitmapBuffer() { Release(); }
    CBitmapBuffer(const CBitmapBuffer&) = delete;
    CBitmapBuffer& operator=(const CBitmapBuffer&) = delete;

    // A screen-compatible bitmap of width x height, filled with `brush` when given. A buffer
    // that already holds such a bitmap of exactly this size is left as it is (true).
    bool Create(int width, int height, HBRUSH brush);
    // A 32-bit premultiplied bitmap of width x height, every pixel transparent black.
    bool CreateAlpha32(int width, int height);
    void Release();

    // Copies the whole buffer to (x, y), leaving out the key colour when transparent.
    void Draw(HDC dc, int x = 0, int y = 0) const;
    // Blends the whole (32-bit) buffer at (x, y) by its per-pixel alpha.
    bool AlphaDraw(HDC dc, int x, int y) const;
    // Draws the picture into the buffer: centred on a transparent magenta key when it fits,
    // else scaled to the buffer's size. False only when the buffer has no bitmap.
    bool LoadImage(const CImage& image);

    int GetWidth() const { return m_rect.right; }
    int GetHeight() const { return m_rect.bottom; }

    HBITMAP m_hBitmap = nullptr;
    HDC m_hDC = nullptr;
    RECT m_rect{0, 0, 0, 0};
    COLORREF m_keyColour = 0;
    bool m_bTransparent = false;
    void* m_pPixels = nullptr;  // the 32-bit buffer's pixels
    int m_nBitsPerPixel = 0;    // 32 for the alpha buffer, else 0

private:
    HGDIOBJ m_oldBitmap = nullptr;
};
