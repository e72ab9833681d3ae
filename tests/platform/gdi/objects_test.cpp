/*
 * Exercises object handling in the GDI layer through its public calls: the memory layout of 24-
 * and 32-bit DIB sections, SelectObject and DeleteObject rules for selected, stale and stock
 * handles, screen caps and metrics that follow a ScopedScreen, and window DCs built from what a
 * WindowDcProvider returns. Most tests draw with FillRect, then read raw bytes or GetPixel to see
 * where the pixels landed. ScopedScreen and SetWindowDcProvider set state that later GetDC calls
 * read. So a test installs them before asking for a DC, and clears the provider before its local
 * provider goes out of scope.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/window_dc.h"
#include "tests/platform/gdi/gdi_fixture.h"

using gditest::DibCanvas;

TEST(GdiObjects, DibSectionLayout24BitBottomUpPaddedRows) {
    DibCanvas canvas(3, 2);  // 9 bytes a row, padded to 12
    EXPECT_EQ(canvas.stride, 12);
    // Right and bottom are exclusive, so this covers picture row 0, columns 0 to 2, which is the
    // whole top row.
    RECT top{0, 0, 3, 1};
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    FillRect(canvas.dc, &top, brush);
    DeleteObject(brush);
    const auto* bytes = static_cast<const std::uint8_t*>(canvas.bits);
    // Bottom-up: the picture's top row is the second row in memory, stored B, G, R.
    EXPECT_EQ(bytes[12], 30);
    EXPECT_EQ(bytes[13], 20);
    EXPECT_EQ(bytes[14], 10);
    // bytes[0] is the first byte in memory, which holds the picture's bottom row; the fill never
    // reached it, so it keeps its initial zero.
    EXPECT_EQ(bytes[0], 0);
    BITMAP info{};
    // GetObject returns the number of bytes it wrote, so a full BITMAP gives back sizeof(BITMAP).
    ASSERT_EQ(GetObject(canvas.bitmap, sizeof(info), &info), static_cast<int>(sizeof(info)));
    EXPECT_EQ(info.bmWidthBytes, 12);
    EXPECT_EQ(info.bmBitsPixel, 24);
    EXPECT_EQ(info.bmBits, canvas.bits);
}

TEST(GdiObjects, DibSectionTopDownAnd32BitOpaqueFill) {
    // A negative height asks for top-down rows, so picture row 0 starts at offset 0. With 4 bytes
    // a pixel, a 2-pixel row has a stride of 8.
    DibCanvas canvas(2, -2, 32);
    RECT top{0, 0, 2, 1};
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    FillRect(canvas.dc, &top, brush);
    DeleteObject(brush);
    const auto* bytes = static_cast<const std::uint8_t*>(canvas.bits);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 1);
    // Filling a 32-bit surface also writes alpha 255.
    EXPECT_EQ(bytes[3], 255);
    // Offset 8 is the first pixel of row 1, since the stride is 8, and byte 3 is its alpha.
    EXPECT_EQ(bytes[8 + 3], 0);  // untouched pixels stay transparent black
}

TEST(GdiObjects, DibSectionRejectsUnsupportedFormats) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 4;
    info.bmiHeader.biPlanes = 1;
    // 16 bits per pixel is refused.
    info.bmiHeader.biBitCount = 16;
    // bits starts non-null so the test can see the call reset it to null on failure.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    // Even at 32 bits, BI_ALPHABITFIELDS with masks in this order is refused.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_ALPHABITFIELDS;
    const DWORD wrong[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    __builtin_memcpy(info.bmiColors, wrong, sizeof(wrong));
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST(GdiObjects, SelectReturnsPreviousAndStaleHandlesFailQuietly) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP first = CreateCompatibleBitmap(dc, 4, 4);
    HBITMAP second = CreateCompatibleBitmap(dc, 4, 4);
    // The first select into a new memory DC returns the DC's initial bitmap. It is kept so it can
    // be selected back in before the DC is deleted.
    HGDIOBJ original = SelectObject(dc, first);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(SelectObject(dc, second), first);
    // A bitmap still selected cannot be deleted; one no longer selected can.
    EXPECT_FALSE(DeleteObject(second));
    EXPECT_TRUE(DeleteObject(first));
    // After deletion the handle is stale: SelectObject returns null, and a second DeleteObject
    // fails.
    EXPECT_EQ(SelectObject(dc, first), nullptr);  // stale
    EXPECT_FALSE(DeleteObject(first));

    HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
    RECT r{0, 0, 2, 2};
    EXPECT_TRUE(DeleteObject(brush));
    // FillRect returns 0 for a deleted brush, and also for a null DC even when the brush is a
    // valid stock one.
    EXPECT_EQ(FillRect(dc, &r, brush), 0);
    EXPECT_EQ(FillRect(nullptr, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0);

    // Putting the original bitmap back returns second, which is then no longer selected and can be
    // deleted.
    EXPECT_EQ(SelectObject(dc, original), second);
    EXPECT_TRUE(DeleteObject(second));
    EXPECT_TRUE(DeleteDC(dc));
    // A deleted DC is stale as well: DeleteDC fails again, and colour calls on it return
    // CLR_INVALID, just as for a null DC.
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(GetTextColor(nullptr), CLR_INVALID);
}

TEST(GdiObjects, StockObjectsSurviveDeletion) {
    HGDIOBJ white = GetStockObject(WHITE_BRUSH);
    // For a stock object, DeleteObject reports success, yet the brush stays usable below.
    EXPECT_TRUE(DeleteObject(white));
    DibCanvas canvas(2, 2);
    RECT r{0, 0, 2, 2};
    EXPECT_EQ(FillRect(canvas.dc, &r, static_cast<HBRUSH>(white)), 1);
    // Colour(1, 1) is the bottom-right pixel of the 2x2 canvas, so the fill reached the far
    // corner.
    EXPECT_EQ(canvas.Colour(1, 1), RGB(255, 255, 255));
}

TEST(GdiScreen, DeviceCapsAndMetricsFollowTheConfiguredScreen) {
    {
        // The braces end this ScopedScreen before the second one is made, so the two
        // configurations never overlap.
        platform::ScopedScreen screen(platform::DefaultScreen());
        HDC dc = GetDC(nullptr);
        ASSERT_NE(dc, nullptr);
        // DefaultScreen gives 192 dpi on both axes and 480x800 pixels, as the calls below show.
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 192);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 192);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 480);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 800);
        // ReleaseDC returns 1 for the screen DC.
        EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    }
    // The two dpi values differ so the test can show that LOGPIXELSX and LOGPIXELSY come from
    // separate fields. The 240 read back as SM_CYSCREEN is the second field.
    platform::ScreenConfig odd{320, 240, 131, 96, false};
    platform::ScopedScreen screen(odd);
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 131);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
    ReleaseDC(nullptr, dc);
}

TEST(GdiScreen, ScreenDcDrawsIntoTheScreenBitmap) {
    platform::ScopedScreen screen(platform::SmallScreen());
    HDC dc = GetDC(nullptr);
    // This is a one-pixel rectangle at (10, 20).
    RECT r{10, 20, 11, 21};
    HBRUSH brush = CreateSolidBrush(RGB(200, 100, 50));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(nullptr, dc);
    BITMAP info{};
    GetObject(platform::GetScreenBitmap(), sizeof(info), &info);
    ASSERT_EQ(info.bmWidth, 240);
    // Offset 30 is 10 pixels of 3 bytes each, and row 20 lies 20 strides from the start. So the
    // screen bitmap reads as 24-bit and top-down, and p[3] is the blue byte of pixel (11, 20).
    const auto* p = static_cast<const std::uint8_t*>(info.bmBits) + 20 * info.bmWidthBytes + 30;
    EXPECT_EQ(p[0], 50);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[2], 200);
    EXPECT_EQ(p[3], 255);  // the screen starts white
}

namespace {
// Recognises only the handle in live and maps it onto the screen bitmap with origin (100, 50) and
// a 40x20 clip. It records every handle passed to WindowDcReleased.
class FakeWindows : public platform::WindowDcProvider {
public:
    // Returning false makes GetDC return null for that handle.
    bool GetWindowDcTarget(HWND window, platform::WindowDcTarget* target) override {
        if (window != live) {
            return false;
        }
        target->surface = platform::GetScreenBitmap();
        target->origin = POINT{100, 50};
        // The clip is in screen coordinates: (100, 50) to (140, 70), a 40x20 area that starts at
        // the origin.
        target->clip = RECT{100, 50, 140, 70};
        return true;
    }
    void WindowDcReleased(HWND window) override { released.push_back(window); }
    HWND live = reinterpret_cast<HWND>(0x40);
    std::vector<HWND> released;
};
}  // namespace

TEST(GdiScreen, WindowDcsComeFromTheProviderWithOriginAndClip) {
    platform::ScopedScreen screen(platform::SmallScreen());
    FakeWindows windows;
    // With no provider installed, GetDC fails for any window handle.
    EXPECT_EQ(GetDC(windows.live), nullptr);  // no window system yet
    platform::SetWindowDcProvider(&windows);
    // The provider rejects this handle, so no DC is made.
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x44)), nullptr);
    HDC dc = GetDC(windows.live);
    ASSERT_NE(dc, nullptr);
    // The rectangle is far larger than the window, so only the clip limits the fill.
    RECT all{-1000, -1000, 1000, 1000};
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    RECT clip{};
    // The clip box comes back in window coordinates: screen (100, 50)-(140, 70) minus the origin
    // gives (0, 0)-(40, 20).
    EXPECT_EQ(GetClipBox(dc, &clip), SIMPLEREGION);
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.right, 40);
    EXPECT_EQ(clip.bottom, 20);
    // Window pixel (0, 0) is screen pixel (100, 50).
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
    ReleaseDC(windows.live, dc);
    // ReleaseDC on a window DC reaches the provider exactly once.
    ASSERT_EQ(windows.released.size(), 1u);
    // The provider is cleared here, before the local FakeWindows goes out of scope.
    platform::SetWindowDcProvider(nullptr);

    HDC screenDc = GetDC(nullptr);
    // (139, 69) is the last pixel inside the clip; (99, 50) and (140, 69) lie just outside it and
    // stay white.
    EXPECT_EQ(GetPixel(screenDc, 100, 50), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(screenDc, 139, 69), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(screenDc, 99, 50), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(screenDc, 140, 69), RGB(255, 255, 255));
    ReleaseDC(nullptr, screenDc);
}

TEST(GdiObjects, SystemColoursAndTheirBrushes) {
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
    HBRUSH window = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_NE(window, nullptr);
    // Repeated calls return the same handle.
    EXPECT_EQ(GetSysColorBrush(COLOR_WINDOW), window);
    EXPECT_TRUE(DeleteObject(window));  // stock: stays usable
    DibCanvas canvas(2, 2);
    RECT r{0, 0, 2, 2};
    EXPECT_EQ(FillRect(canvas.dc, &r, window), 1);
    EXPECT_EQ(canvas.Colour(1, 1), RGB(255, 255, 255));
    // An index outside the known colours gives a null brush.
    EXPECT_EQ(GetSysColorBrush(999), nullptr);
}
