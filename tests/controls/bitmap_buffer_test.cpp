/*
 * Tests CBitmapBuffer and CImage on the platform's GDI layer. The BitmapBuffer tests cover when
 * Create reuses a bitmap, 32-bit alpha buffers and blending, and key-colour drawing. The Images
 * fixture writes a module holding three pictures and one resource that is not a picture, and its
 * tests check loading and failed loads, how long pixels and the factory live, scaled rendering,
 * and how LoadImage centres or stretches a picture into a buffer.
 */
#include <gtest/gtest.h>

#include "controls/bitmap_buffer.h"
#include "controls/globals.h"
#include "controls/image.h"
#include "tests/controls/test_images.h"
#include "tests/platform/gdi/gdi_fixture.h"
#include "tests/support/temp_folder.h"

using controltest::Png;
using tqtest::SolidImage;

namespace {

// Reads through the buffer's own DC, so it sees what was drawn into the buffer's bitmap.
COLORREF PixelOf(const CBitmapBuffer& buffer, int x, int y) {
    return GetPixel(buffer.m_hDC, x, y);
}

class Images : public ::testing::Test {
protected:
    void SetUp() override {
        // halfClear is 4 x 2; columns 2 and 3 get all four bytes zeroed, alpha included. Example:
        // pixel (2, 1) starts at byte (1 * 4 + 2) * 4 = 24.
        platform::DecodedImage halfClear = SolidImage(4, 2, 255, 0, 0);  // red, right half clear
        for (int y = 0; y < 2; ++y) {
            for (int x = 2; x < 4; ++x) {
                std::fill_n(halfClear.pixels.begin() + (y * 4 + x) * 4, 4, 0);
            }
        }
        // A 24-bit picture whose top row is blue and bottom row green.
        platform::DecodedImage rows = SolidImage(3, 2, 0, 0, 255);
        for (int x = 0; x < 3; ++x) {
            // Row 1 begins at pixel 3 of a 3-wide picture; its first byte (blue) is cleared and
            // its second (green) set, which turns the bottom row green.
            rows.pixels[(3 + x) * 4 + 0] = 0;
            rows.pixels[(3 + x) * 4 + 1] = 255;
        }
        // The true flag makes 3001 a 32-bit ARGB picture and the others 24-bit, as
        // LoadReleaseAndFailedLoadsMeasureZero checks.
        const std::wstring path = controltest::WriteModule(
            folder_.file("graphics.dll"), {{"PNG", 3001, Png(halfClear, true)},
                                           {"PNG", 3002, Png(rows, false)},
                                           {"PNG", 3003, Png(SolidImage(10, 6, 9, 9, 9), false)},
                                           {"PNG", 3004, "not a picture"}});
        module_ = controltest::LoadModule(path);
        ASSERT_NE(module_, nullptr);
        // The shared white brush exists for every Images test;
        // ScaledLoadIsWhiteBehindClearPartsEvenBeforeTheSharedBrush takes it away for its own run.
        g_hWhiteBrush = CreateSolidBrush(RGB(255, 255, 255));
    }
    void TearDown() override {
        FreeLibrary(module_);
        DeleteObject(g_hWhiteBrush);
        g_hWhiteBrush = nullptr;
    }
    tqtest::TempFolder folder_;
    HINSTANCE module_ = nullptr;
};

}  // namespace

TEST(BitmapBuffer, CreateKeepsAnUnchangedBufferAndItsPicture) {
    CBitmapBuffer buffer;
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    ASSERT_TRUE(buffer.Create(8, 4, red));
    EXPECT_EQ(buffer.GetWidth(), 8);
    EXPECT_EQ(buffer.GetHeight(), 4);
    HBITMAP first = buffer.m_hBitmap;
    ASSERT_TRUE(buffer.Create(8, 4, blue));  // same size: neither cleared nor refilled
    EXPECT_EQ(buffer.m_hBitmap, first);
    // The same-size Create kept the red fill although a blue brush was passed.
    EXPECT_EQ(PixelOf(buffer, 3, 3), RGB(255, 0, 0));
    // A change in height alone counts as a new size, so the buffer is made again and filled blue.
    ASSERT_TRUE(buffer.Create(8, 5, blue));
    EXPECT_EQ(PixelOf(buffer, 3, 3), RGB(0, 0, 255));
    EXPECT_FALSE(buffer.Create(0, 5, blue));  // failure leaves the buffer empty
    EXPECT_EQ(buffer.m_hDC, nullptr);
    EXPECT_EQ(buffer.GetWidth(), 0);
    DeleteObject(red);
    DeleteObject(blue);
}

TEST(BitmapBuffer, SameSizeShortcutNeedsABitmapOfTheAskedKind) {
    CBitmapBuffer buffer;
    ASSERT_TRUE(buffer.CreateAlpha32(6, 3));
    EXPECT_EQ(buffer.m_nBitsPerPixel, 32);
    ASSERT_NE(buffer.m_pPixels, nullptr);
    // A 32-bit buffer of the same size is replaced by a compatible one.
    ASSERT_TRUE(buffer.Create(6, 3, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    // A compatible bitmap reports 0 bits per pixel and no pixel pointer.
    EXPECT_EQ(buffer.m_nBitsPerPixel, 0);
    EXPECT_EQ(buffer.m_pPixels, nullptr);
    EXPECT_EQ(PixelOf(buffer, 5, 2), RGB(255, 255, 255));
    // An empty buffer asked for size 0 x 0 is not "unchanged".
    CBitmapBuffer empty;
    EXPECT_FALSE(empty.Create(0, 0, nullptr));
    EXPECT_EQ(empty.m_hBitmap, nullptr);
}

TEST(BitmapBuffer, Alpha32StartsTransparentAndBlends) {
    CBitmapBuffer band;
    ASSERT_TRUE(band.CreateAlpha32(2, 1));
    const auto* pixels = static_cast<const std::uint8_t*>(band.m_pPixels);
    EXPECT_EQ(pixels[3], 0);
    // Black at alpha 0xB4 over white.
    auto* bytes = static_cast<std::uint8_t*>(band.m_pPixels);
    bytes[3] = 0xB4;
    gditest::DibCanvas target(2, 1);
    target.Fill(RGB(255, 255, 255));
    EXPECT_TRUE(band.AlphaDraw(target.dc, 0, 0));
    // Black at alpha 0xB4 (180) over white leaves 255 - 180 = 75 in each channel; the second pixel
    // kept alpha 0 and leaves the white as it was.
    EXPECT_EQ(target.Colour(0, 0), RGB(75, 75, 75));
    EXPECT_EQ(target.Colour(1, 0), RGB(255, 255, 255));
}

TEST(BitmapBuffer, DrawLeavesTheKeyOutWhenTransparent) {
    CBitmapBuffer buffer;
    ASSERT_TRUE(buffer.Create(2, 1, nullptr));
    SetPixel(buffer.m_hDC, 0, 0, RGB(255, 0, 255));
    SetPixel(buffer.m_hDC, 1, 0, RGB(1, 2, 3));
    gditest::DibCanvas target(4, 1);
    target.Fill(RGB(50, 50, 50));
    buffer.m_bTransparent = true;
    buffer.m_keyColour = RGB(255, 0, 255);
    // Drawn at x = 1, the key-coloured first pixel is left out and the second lands at x = 2.
    buffer.Draw(target.dc, 1, 0);
    EXPECT_EQ(target.Colour(1, 0), RGB(50, 50, 50));
    EXPECT_EQ(target.Colour(2, 0), RGB(1, 2, 3));
    buffer.m_bTransparent = false;
    buffer.Draw(target.dc);
    // Without transparency the key colour is drawn like any other, here at the default position 0.
    EXPECT_EQ(target.Colour(0, 0), RGB(255, 0, 255));
    CBitmapBuffer empty;
    empty.Draw(target.dc);  // draws nothing
}

TEST_F(Images, LoadReleaseAndFailedLoadsMeasureZero) {
    CImage image;
    EXPECT_EQ(image.GetWidth(), 0);
    ASSERT_TRUE(image.LoadFromResource(3001, L"PNG", module_));
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetInfo().PixelFormat, PixelFormat32bppARGB);
    ASSERT_TRUE(image.LoadFromResource(3003, L"PNG", module_));
    EXPECT_EQ(image.GetWidth(), 10);  // the second picture replaces the first
    EXPECT_EQ(image.GetInfo().PixelFormat, PixelFormat24bppRGB);
    EXPECT_FALSE(image.LoadFromResource(3999, L"PNG", module_));
    // A failed load leaves no size, whatever was loaded before.
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    ASSERT_TRUE(image.LoadFromResource(3003, L"PNG", module_));
    // 3004 exists but does not decode; this also drops the picture loaded just before.
    EXPECT_FALSE(image.LoadFromResource(3004, L"PNG", module_));
    EXPECT_EQ(image.GetWidth(), 0);
    ASSERT_TRUE(image.LoadFromResource(3003, L"PNG", module_));
    image.Release();
    EXPECT_EQ(image.GetWidth(), 0);
    gditest::DibCanvas canvas(2, 2);
    EXPECT_FALSE(image.DrawAt(canvas.dc, 0, 0));
    EXPECT_FALSE(image.LoadFromResource(3003, L"PNG", nullptr));  // not in the program's module
}

TEST_F(Images, PixelsOutliveTheModule) {
    CImage image;
    ASSERT_TRUE(image.LoadFromResource(3003, L"PNG", module_));
    // The module is freed before drawing; the far corner (9, 5) still shows the picture's colour.
    FreeLibrary(module_);
    module_ = nullptr;
    gditest::DibCanvas canvas(10, 6);
    ASSERT_TRUE(image.DrawAt(canvas.dc, 0, 0));
    EXPECT_EQ(canvas.Colour(9, 5), RGB(9, 9, 9));
}

TEST_F(Images, FactoryLivesWhileAnyImageDoes) {
    {
        CImage first;
        ASSERT_TRUE(first.LoadFromResource(3003, L"PNG", module_));
        EXPECT_TRUE(CImage::FactoryExists());
    }
    // Destroying the last image destroys the factory; the next load creates it again.
    EXPECT_FALSE(CImage::FactoryExists());
    CImage again;
    EXPECT_TRUE(again.LoadFromResource(3003, L"PNG", module_));
    EXPECT_TRUE(CImage::FactoryExists());
}

TEST_F(Images, RenderScaledIsUprightAndBlendsAlphaOntoTheTarget) {
    CImage rows;
    ASSERT_TRUE(rows.LoadFromResource(3002, L"PNG", module_));
    gditest::DibCanvas target(10, 20);
    target.Fill(RGB(255, 255, 255));
    ASSERT_TRUE(rows.RenderScaled(target.dc, 10, 20));
    // The 3 x 2 picture is stretched to 10 x 20 and its first row stays on top.
    EXPECT_EQ(target.Colour(5, 0), RGB(0, 0, 255));  // the first row at the top
    EXPECT_EQ(target.Colour(5, 19), RGB(0, 255, 0));

    CImage halfClear;
    ASSERT_TRUE(halfClear.LoadFromResource(3001, L"PNG", module_));
    target.Fill(RGB(255, 255, 255));
    ASSERT_TRUE(halfClear.RenderScaled(target.dc, 8, 4));
    EXPECT_EQ(target.Colour(0, 0), RGB(255, 0, 0));
    // The 4 x 2 picture doubles to 8 x 4, so the clear columns 2 and 3 cover x = 4 to 7.
    EXPECT_EQ(target.Colour(7, 3), RGB(255, 255, 255));  // clear parts stay white, not black
}

TEST_F(Images, RenderScaledRefusesPalettePictures) {
    tqtest::TempFolder folder;
    // GIF pictures are palette pictures.
    static const unsigned char kGif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0,    1,    0, 0x80, 0,
                                         0,   255, 0,   0,   0,   0,   0, 0x2C, 0,    0, 0,    0,
                                         1,   0,   1,   0,   0,   2,   2, 0x44, 0x01, 0, 0x3B};
    platform::WriteFileAtomically(folder.file("dot.gif"),
                                  std::string(reinterpret_cast<const char*>(kGif), sizeof(kGif)));
    CImage image;
    // LoadFromFile accepts the palette picture; only RenderScaled refuses it, and the refused
    // render leaves the target's fill untouched.
    ASSERT_TRUE(image.LoadFromFile(platform::Utf8ToWide(folder.file("dot.gif")).c_str()));
    EXPECT_EQ(image.GetInfo().PixelFormat, PixelFormat8bppIndexed);
    gditest::DibCanvas target(4, 4);
    target.Fill(RGB(1, 1, 1));
    EXPECT_FALSE(image.RenderScaled(target.dc, 4, 4));
    EXPECT_EQ(target.Colour(2, 2), RGB(1, 1, 1));
    // A failed file load also clears the picture.
    EXPECT_FALSE(image.LoadFromFile(L"/nonexistent.png"));
    EXPECT_EQ(image.GetWidth(), 0);
}

TEST_F(Images, LoadImageCentresWhatFitsAndScalesWhatDoesNot) {
    CImage exact;
    ASSERT_TRUE(exact.LoadFromResource(3003, L"PNG", module_));  // 10 x 6
    CBitmapBuffer buffer;
    ASSERT_TRUE(buffer.Create(10, 6, nullptr));
    ASSERT_TRUE(buffer.LoadImage(exact));
    EXPECT_TRUE(buffer.m_bTransparent);
    // A picture that fits is copied unscaled and the buffer is keyed on magenta, so whatever the
    // picture does not cover draws as transparent.
    EXPECT_EQ(buffer.m_keyColour, RGB(255, 0, 255));
    EXPECT_EQ(PixelOf(buffer, 0, 0), RGB(9, 9, 9));

    CBitmapBuffer wide;
    ASSERT_TRUE(wide.Create(12, 10, nullptr));
    ASSERT_TRUE(wide.LoadImage(exact));  // centred at (1, 2) on magenta
    EXPECT_EQ(PixelOf(wide, 0, 0), RGB(255, 0, 255));
    // The offset is half the spare room: (12 - 10) / 2 = 1 across and (10 - 6) / 2 = 2 down.
    EXPECT_EQ(PixelOf(wide, 1, 2), RGB(9, 9, 9));
    EXPECT_EQ(PixelOf(wide, 11, 9), RGB(255, 0, 255));

    // One pixel wider than the buffer: stretched, and no longer keyed.
    CBitmapBuffer narrow;
    ASSERT_TRUE(narrow.Create(9, 6, nullptr));
    ASSERT_TRUE(narrow.LoadImage(exact));
    EXPECT_FALSE(narrow.m_bTransparent);
    CImage big;
    ASSERT_TRUE(big.LoadFromResource(3001, L"PNG", module_));  // 4 x 2
    CBitmapBuffer small;
    ASSERT_TRUE(small.Create(3, 1, nullptr));
    // The 10 x 6 picture goes into 3 x 1, so it is stretched and the buffer is left unkeyed.
    ASSERT_TRUE(small.LoadImage(exact));
    EXPECT_FALSE(small.m_bTransparent);
    EXPECT_EQ(PixelOf(small, 1, 0), RGB(9, 9, 9));
    // A centred load, then a scaled one: the key colour of the first is gone.
    ASSERT_TRUE(buffer.LoadImage(exact));
    ASSERT_TRUE(buffer.m_bTransparent);
    CBitmapBuffer tiny;
    ASSERT_TRUE(tiny.Create(2, 1, nullptr));
    ASSERT_TRUE(tiny.LoadImage(big));
    EXPECT_FALSE(tiny.m_bTransparent);
    // The 4 x 2 picture shrinks to 2 x 1; the right pixel comes from the clear half and shows
    // white, not black.
    EXPECT_EQ(PixelOf(tiny, 1, 0), RGB(255, 255, 255));  // the clear half over white
    ASSERT_TRUE(tiny.LoadImage(CImage()));  // an empty picture fits: keyed, draws nothing
    EXPECT_TRUE(tiny.m_bTransparent);
    ASSERT_TRUE(tiny.LoadImage(big));
    EXPECT_FALSE(tiny.m_bTransparent);

    CBitmapBuffer none;
    // A buffer that was never created cannot take a picture.
    EXPECT_FALSE(none.LoadImage(exact));
}

TEST_F(Images, ScaledLoadIsWhiteBehindClearPartsEvenBeforeTheSharedBrush) {
    HBRUSH shared = g_hWhiteBrush;
    // With no shared white brush, the scaled load must still put white behind the clear half.
    g_hWhiteBrush = nullptr;
    CImage halfClear;
    ASSERT_TRUE(halfClear.LoadFromResource(3001, L"PNG", module_));  // 4 x 2
    CBitmapBuffer buffer;
    ASSERT_TRUE(buffer.Create(2, 1, nullptr));
    ASSERT_TRUE(buffer.LoadImage(halfClear));
    EXPECT_EQ(PixelOf(buffer, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(buffer, 1, 0), RGB(255, 255, 255));
    // Restored so TearDown deletes the brush that SetUp made.
    g_hWhiteBrush = shared;
}
