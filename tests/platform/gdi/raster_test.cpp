/*
 * Checks raster operations by drawing into DibCanvas bitmaps and reading the pixels back. It
 * covers FillRect under a viewport offset and clip, the ExtTextOut opaque fill, GradientFill row
 * arithmetic, BitBlt clipping and overlap within one bitmap, TransparentImage keying and
 * stretching, AlphaBlend source-over with and without constant alpha, and FrameRect. Colour
 * returns a pixel as a COLORREF; At returns its raw bytes (B, G, R, then A in 32-bit), used where
 * alpha matters. Each test builds its own canvases, so nothing carries over between tests.
 */
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "tests/platform/gdi/gdi_fixture.h"

using gditest::DibCanvas;

TEST(GdiRaster, FillRectHonoursViewportAndClip) {
    DibCanvas canvas(10, 10);
    canvas.Fill(RGB(0, 0, 0));
    // Logical (0, 0) now lands on device (2, 3), so every logical coordinate below is shifted by
    // that amount.
    SetViewportOrgEx(canvas.dc, 2, 3, nullptr);
    IntersectClipRect(canvas.dc, 0, 0, 4, 4);  // device (2,3)-(6,7)
    RECT r{-5, -5, 100, 100};
    HBRUSH brush = CreateSolidBrush(RGB(9, 8, 7));
    FillRect(canvas.dc, &r, brush);
    DeleteObject(brush);
    EXPECT_EQ(canvas.Colour(2, 3), RGB(9, 8, 7));
    EXPECT_EQ(canvas.Colour(5, 6), RGB(9, 8, 7));
    // x = 6 is the clip's exclusive right edge; x = 1 and y = 7 below lie left of and below the
    // clip.
    EXPECT_EQ(canvas.Colour(6, 6), RGB(0, 0, 0));
    EXPECT_EQ(canvas.Colour(1, 3), RGB(0, 0, 0));
    EXPECT_EQ(canvas.Colour(2, 7), RGB(0, 0, 0));
    // Removing the clip leaves the whole 10x10 bitmap. In logical coordinates that is device (0,
    // 0)-(10, 10) minus (2, 3), so (-2, -3)-(8, 7).
    SelectClipRgn(canvas.dc, nullptr);
    RECT box{};
    GetClipBox(canvas.dc, &box);
    EXPECT_EQ(box.left, -2);
    EXPECT_EQ(box.bottom, 7);
}

TEST(GdiRaster, ExtTextOutOpaqueWithoutTextIsAFill) {
    DibCanvas canvas(4, 4, 32);
    SetBkColor(canvas.dc, RGB(255, 0, 128));
    RECT r{1, 1, 3, 3};
    // With ETO_OPAQUE and no text, the rectangle is filled with the background colour, and the
    // call still reports success.
    EXPECT_TRUE(ExtTextOut(canvas.dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
    EXPECT_EQ(canvas.Colour(1, 1), RGB(255, 0, 128));
    EXPECT_EQ(canvas.At(2, 2)[3], 255);
    // (3, 3) lies outside the exclusive rectangle and keeps the canvas's initial black with alpha
    // 0.
    EXPECT_EQ(canvas.Colour(3, 3), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(3, 3)[3], 0);
}

TEST(GdiRaster, GradientRowsStartExactlyAtTheTopColour) {
    DibCanvas canvas(2, 4);
    // Each vertex gives x, y, then red, green, blue and alpha as 16-bit values. Row 1 red: 0x1000
    // + 0xEF00 * 1 / 4 = 0x4BC0, whose upper byte is 0x4B.
    TRIVERTEX v[2] = {{0, 0, 0x1000, 0xFF00, 0x0000, 0xFF00},
                      {2, 4, 0xFF00, 0x0000, 0x8000, 0xFF00}};
    // Vertex 0 is the upper-left corner and vertex 1 the lower-right.
    GRADIENT_RECT mesh{0, 1};
    // A vertical fill changes colour only from row to row, so both columns of a row match, and row
    // 0 is exactly the top colour.
    ASSERT_TRUE(GradientFill(canvas.dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_V));
    // Row i = c0 + (c1 - c0) * i / 4, truncated, then the upper byte.
    const COLORREF expected[4] = {RGB(0x10, 0xFF, 0x00), RGB(0x4B, 0xBF, 0x20),
                                  RGB(0x87, 0x7F, 0x40), RGB(0xC3, 0x3F, 0x60)};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(canvas.Colour(0, row), expected[row]) << row;
        EXPECT_EQ(canvas.Colour(1, row), expected[row]) << row;
    }
}

TEST(GdiRaster, GradientWithEqualColoursIsSolidAndWritesAlphaIn32Bit) {
    DibCanvas canvas(3, 5, 32);
    // With equal colours every step adds zero, so each row gets 0x12, 0x34, 0x56, and the 32-bit
    // canvas gets alpha 255.
    TRIVERTEX v[2] = {{0, 0, 0x1200, 0x3400, 0x5600, 0xFF00},
                      {3, 5, 0x1200, 0x3400, 0x5600, 0xFF00}};
    GRADIENT_RECT mesh{0, 1};
    ASSERT_TRUE(GradientFill(canvas.dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_V));
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(canvas.Colour(2, y), RGB(0x12, 0x34, 0x56));
        EXPECT_EQ(canvas.At(2, y)[3], 255);
    }
}

TEST(GdiRaster, BitBltClipsToBothBitmaps) {
    DibCanvas source(3, 3);
    source.Fill(RGB(1, 2, 3));
    source.At(0, 0)[0] = 99;  // blue of the top-left pixel
    DibCanvas dest(4, 4, 32);
    dest.Fill(RGB(50, 50, 50));
    // The source rectangle hangs off the source's top-left; the destination off its right.
    ASSERT_TRUE(BitBlt(dest.dc, 2, 1, 5, 5, source.dc, -1, -1, SRCCOPY));
    EXPECT_EQ(dest.Colour(2, 1), RGB(50, 50, 50));  // source (-1,-1) does not exist
    EXPECT_EQ(dest.Colour(3, 2), RGB(1, 2, 99));    // source (0,0)
    // Copying the 24-bit source into the 32-bit destination writes alpha 255.
    EXPECT_EQ(dest.At(3, 2)[3], 255);
    EXPECT_EQ(dest.Colour(3, 3), RGB(1, 2, 3));
    // (1, 3) is left of the blit's destination area.
    EXPECT_EQ(dest.Colour(1, 3), RGB(50, 50, 50));
}

TEST(GdiRaster, BitBltWithinOneBitmapReadsTheOldPixels) {
    DibCanvas canvas(4, 1);
    for (int x = 0; x < 4; ++x) {
        // Red is 0, 10, 20, 30 along the row.
        SetPixel(canvas.dc, x, 0, RGB(x * 10, 0, 0));
    }
    // The row is copied one pixel to the right within the same bitmap. The result 0, 0, 10, 20
    // shows every read saw the old pixels; a left-to-right copy in place would smear 0 across the
    // row.
    BitBlt(canvas.dc, 1, 0, 3, 1, canvas.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(canvas.Colour(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(canvas.Colour(2, 0), RGB(10, 0, 0));
    EXPECT_EQ(canvas.Colour(3, 0), RGB(20, 0, 0));
}

TEST(GdiRaster, TransparentImageSkipsOnlyTheExactKey) {
    DibCanvas source(3, 1);
    SetPixel(source.dc, 0, 0, RGB(255, 0, 255));
    SetPixel(source.dc, 1, 0, RGB(254, 0, 255));
    SetPixel(source.dc, 2, 0, RGB(10, 20, 30));
    DibCanvas dest(3, 1);
    dest.Fill(RGB(7, 7, 7));
    // Only the exact key is skipped: (254, 0, 255) differs by one in red and is copied.
    ASSERT_TRUE(TransparentImage(dest.dc, 0, 0, 3, 1, source.dc, 0, 0, 3, 1, RGB(255, 0, 255)));
    EXPECT_EQ(dest.Colour(0, 0), RGB(7, 7, 7));
    EXPECT_EQ(dest.Colour(1, 0), RGB(254, 0, 255));
    EXPECT_EQ(dest.Colour(2, 0), RGB(10, 20, 30));
    // The source can be a bitmap handle instead of a DC. The 1x1 source at (2, 0) is stretched
    // over all 3 destination pixels, and the black key matches nothing there.
    ASSERT_TRUE(TransparentImage(dest.dc, 0, 0, 3, 1, source.bitmap, 2, 0, 1, 1, RGB(0, 0, 0)));
    EXPECT_EQ(dest.Colour(0, 0), RGB(10, 20, 30));  // one pixel stretched over three
}

TEST(GdiRaster, AlphaBlendPremultipliedSourceOver) {
    DibCanvas source(4, 1, 32);
    // Writes B, G, R, A straight into memory; the colours are already premultiplied by their
    // alpha.
    auto put = [&](int x, int b, int g, int r, int a) {
        std::uint8_t* p = source.At(x, 0);
        p[0] = static_cast<std::uint8_t>(b);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(r);
        p[3] = static_cast<std::uint8_t>(a);
    };
    put(0, 0, 0, 128, 128);     // half-covering red
    put(1, 0, 0, 0, 0);         // transparent
    put(2, 10, 20, 30, 255);    // opaque
    put(3, 100, 50, 200, 200);  // mostly covering
    DibCanvas dest(4, 1);
    dest.Fill(RGB(255, 255, 255));
    // Full constant alpha (255) with per-pixel alpha (AC_SRC_ALPHA).
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(dest.dc, 0, 0, 4, 1, source.dc, 0, 0, 4, 1, blend));
    // d = s + round(d * (255 - a) / 255)
    EXPECT_EQ(dest.Colour(0, 0), RGB(255, 127, 127));
    EXPECT_EQ(dest.Colour(1, 0), RGB(255, 255, 255));
    EXPECT_EQ(dest.Colour(2, 0), RGB(30, 20, 10));
    // Pixel 3 has a = 200, so white keeps 255 * 55 / 255 = 55. Red gives 200 + 55 = 255, green 50
    // + 55 = 105, and blue 100 + 55 = 155.
    EXPECT_EQ(dest.Colour(3, 0), RGB(255, 105, 155));

    // A constant alpha scales the source first: half of the opaque pixel over white.
    dest.Fill(RGB(255, 255, 255));
    // A constant alpha of 128 scales both source and alpha first: red 30 * 128 / 255 = 15 and
    // alpha 128. White then keeps 255 * 127 / 255 = 127, so red becomes 142.
    BLENDFUNCTION half{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};
    AlphaBlend(dest.dc, 0, 0, 4, 1, source.dc, 0, 0, 4, 1, half);
    EXPECT_EQ(dest.Colour(2, 0), RGB(15 + 127, 10 + 127, 5 + 127));
}

TEST(GdiRaster, AlphaBlendOntoTransparent32BitKeepsPremultipliedAlpha) {
    DibCanvas source(1, 1, 32);
    std::uint8_t* s = source.At(0, 0);
    s[0] = 0;
    s[1] = 64;
    s[2] = 0;
    s[3] = 64;
    DibCanvas dest(1, 1, 32);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // The destination starts all zero, so source-over leaves the source bytes, green 64 and alpha
    // 64, unchanged.
    AlphaBlend(dest.dc, 0, 0, 1, 1, source.dc, 0, 0, 1, 1, blend);
    EXPECT_EQ(dest.At(0, 0)[1], 64);
    EXPECT_EQ(dest.At(0, 0)[3], 64);
    // A 24-bit source has no alpha channel, so a blend with AC_SRC_ALPHA from it fails.
    EXPECT_FALSE(AlphaBlend(dest.dc, 0, 0, 1, 1, DibCanvas(1, 1).dc, 0, 0, 1, 1, blend));
}

TEST(GdiRaster, FrameRectDrawsOnePixelInside) {
    DibCanvas canvas(5, 4);
    canvas.Fill(RGB(255, 255, 255));
    HBRUSH brush = CreateSolidBrush(RGB(193, 205, 209));
    RECT r{1, 0, 5, 4};
    // The border covers columns 1 and 4 and rows 0 and 3 of the rectangle (1, 0)-(5, 4), all
    // inside its exclusive edges.
    EXPECT_EQ(FrameRect(canvas.dc, &r, brush), 1);
    EXPECT_EQ(canvas.Colour(1, 0), RGB(193, 205, 209));
    EXPECT_EQ(canvas.Colour(4, 3), RGB(193, 205, 209));
    EXPECT_EQ(canvas.Colour(1, 2), RGB(193, 205, 209));
    // (2, 1) is inside the frame and (0, 0) is outside it; both stay white.
    EXPECT_EQ(canvas.Colour(2, 1), RGB(255, 255, 255));
    EXPECT_EQ(canvas.Colour(0, 0), RGB(255, 255, 255));
    DeleteObject(brush);
    // A deleted brush makes FrameRect fail with 0.
    EXPECT_EQ(FrameRect(canvas.dc, &r, brush), 0);
}
