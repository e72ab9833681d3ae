// The render surface: its bitmap, stride, creation rules and the pixel rectangle it lends.

#include "host/dib_surface.h"

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"

namespace {

TEST(DibSurfaceTest, IsA24BitTopDownBitmapWithPaddedRows) {
    emh::DibSurface surface;
    EXPECT_EQ(surface.getPixelLayout(), dpdoc::PL_BGR24);
    EXPECT_EQ(surface.bitmap(), nullptr);
    ASSERT_TRUE(surface.create(478, 10));
    EXPECT_EQ(surface.stride(), 1436);  // 478 x 3 = 1434, padded to a multiple of 4
    BITMAP info{};
    ASSERT_NE(GetObject(surface.bitmap(), sizeof info, &info), 0);
    EXPECT_EQ(info.bmBitsPixel, 24);
    EXPECT_EQ(info.bmWidthBytes, 1436);
    EXPECT_EQ(info.bmBits, surface.pixels());

    // Row 0 is the top row: a pixel written at row 1 through the memory shows at y = 1.
    unsigned char* row1 = surface.pixels() + surface.stride();
    row1[3 * 2 + 0] = 0x11;  // blue
    row1[3 * 2 + 1] = 0x22;
    row1[3 * 2 + 2] = 0x33;  // red
    EXPECT_EQ(GetPixel(surface.dc(), 2, 1), RGB(0x33, 0x22, 0x11));

    for (auto [width, stride] : {std::pair{1, 4}, std::pair{4, 12}, std::pair{480, 1440}}) {
        EXPECT_EQ(emh::DibSurface::StrideFor(width), stride) << width;
    }
}

TEST(DibSurfaceTest, TheSameSizeKeepsTheBitmapAndANewSizeReplacesIt) {
    emh::DibSurface surface;
    ASSERT_TRUE(surface.create(40, 30));
    HBITMAP first = surface.bitmap();
    EXPECT_TRUE(surface.create(40, 30));
    EXPECT_EQ(surface.bitmap(), first);
    EXPECT_TRUE(surface.create(30, 40));
    EXPECT_EQ(surface.width(), 30);
    EXPECT_EQ(surface.height(), 40);
    surface.release();
    EXPECT_EQ(surface.pixels(), nullptr);
    EXPECT_TRUE(surface.create(30, 40));  // the same size again, after a release
    EXPECT_NE(surface.bitmap(), nullptr);
}

// A failed creation must not make a second request of the same size answer true.
TEST(DibSurfaceTest, AFailedCreationIsNotTakenForABitmap) {
    emh::DibSurface surface;
    EXPECT_FALSE(surface.create(0, 0));
    EXPECT_FALSE(surface.create(0, 0));
    EXPECT_FALSE(surface.create(-5, 10));
    EXPECT_EQ(surface.bitmap(), nullptr);
    EXPECT_TRUE(surface.create(8, 8));
}

TEST(DibSurfaceTest, LockPixelsLendsOnlyRectanglesInsideTheBitmap) {
    emh::DibSurface surface;
    int stride = 0;
    // Without a bitmap the first lock creates one at the rectangle's size.
    unsigned char* origin = surface.lockPixels(0, 0, 10, 6, &stride);
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(surface.width(), 10);
    EXPECT_EQ(surface.height(), 6);
    EXPECT_EQ(stride, 32);
    EXPECT_EQ(surface.lockPixels(3, 2, 7, 4, &stride), origin + 2 * 32 + 3 * 3);
    struct Case {
        int x, y, width, height;
    };
    const Case outside[] = {{-1, 0, 1, 1}, {0, -1, 1, 1}, {0, 0, 11, 1}, {0, 0, 1, 7}, {9, 0, 2, 1},
                            {0, 5, 1, 2},  {0, 0, -1, 1}, {10, 6, 1, 1}, {10, 6, 0, 0}};
    for (const Case& item : outside) {
        EXPECT_EQ(surface.lockPixels(item.x, item.y, item.width, item.height, &stride), nullptr)
            << item.x << "," << item.y << " " << item.width << "x" << item.height;
    }
    EXPECT_EQ(surface.lockPixels(9, 5, 1, 1, &stride), origin + 5 * 32 + 9 * 3);
    surface.unlockPixels();
    EXPECT_EQ(surface.findInterface("x"), nullptr);
    EXPECT_EQ(surface.getDitheringDepth(0), 0);
    EXPECT_EQ(surface.getTransferMap(0), nullptr);
}

}  // namespace
