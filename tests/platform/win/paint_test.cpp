/*
 * Checks painting: the order of WM_PAINT and WM_ERASEBKGND, clipping to the update area,
 * suppression for validated and hidden windows, ScrollWindowEx, and wake-ups from other threads.
 * PaintSolid installs a Recorder handler that fills the whole client area, and PixelOf reads
 * pixels back through a window DC, so tests compare what was drawn with what the update region
 * allowed to reach the screen.
 */
#include <gtest/gtest.h>

#include "win_fixture.h"

namespace wintest {
namespace {

using Paint = WinTest;

// Paints the whole client area in `colour` through BeginPaint, recording the clip it got.
void PaintSolid(HWND hwnd, COLORREF colour, RECT* clip = nullptr) {
    // The lambda copies the pointer, so the RECT it points to must outlive every paint that fills
    // it.
    Recorder::Get().On(hwnd, WM_PAINT, [=](HWND h, WPARAM, LPARAM) -> LRESULT {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT client;
        GetClientRect(h, &client);
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        // GetClipBox is read before EndPaint, while the DC is still clipped to the update area.
        if (clip) {
            GetClipBox(dc, clip);
        }
        EndPaint(h, &ps);
        return 0;
    });
}

COLORREF PixelOf(HWND hwnd, int x, int y) {
    HDC dc = GetDC(hwnd);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
}

TEST_F(Paint, EraseComesInsideBeginPaintAndParentsPaintBeforeChildren) {
    HWND frame = Make("frame", nullptr, 0, 0, 200, 200);
    HWND view = Make("view", frame, 0, 0, 100, 100);
    Recorder::Get().On(view, WM_PAINT, [](HWND h, WPARAM, LPARAM) -> LRESULT {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    });
    Pump();
    // Each WM_ERASEBKGND arrives from inside BeginPaint, so in the arrival-order log it follows
    // its own PAINT; the frame paints before its child.
    EXPECT_EQ(Recorder::Get().Log({WM_PAINT, WM_ERASEBKGND}),
              (std::vector<std::string>{"frame:PAINT", "frame:ERASE", "view:PAINT", "view:ERASE"}));
    InvalidateRect(view, nullptr, FALSE);  // no erase asked
    Pump();
    // Without an erase request the view's BeginPaint sends no WM_ERASEBKGND.
    EXPECT_EQ(Recorder::Get().Log({WM_PAINT, WM_ERASEBKGND}).back(), "view:PAINT");
}

TEST_F(Paint, TheDcIsClippedToTheUpdateArea) {
    HWND w = Make("w", nullptr, 0, 0, 100, 100);
    PaintSolid(w, RGB(0, 0, 255));
    Pump();
    RECT clip{};
    // The second handler replaces the first and fills in red, but only the invalidated rectangle
    // may change.
    PaintSolid(w, RGB(255, 0, 0), &clip);
    RECT r{10, 20, 30, 40};
    InvalidateRect(w, &r, FALSE);
    Pump();
    EXPECT_EQ(clip.left, 10);
    EXPECT_EQ(clip.top, 20);
    EXPECT_EQ(clip.right, 30);
    EXPECT_EQ(clip.bottom, 40);
    // Inside the 10,20..30,40 rectangle the pixel is red; outside it the full-client fill was
    // clipped away and the earlier blue remains.
    EXPECT_EQ(PixelOf(w, 15, 25), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(w, 50, 50), RGB(0, 0, 255));
}

TEST_F(Paint, ValidatedAndHiddenWindowsGetNoPaint) {
    HWND w = Make("w", nullptr, 0, 0, 100, 100);
    Pump();
    InvalidateRect(w, nullptr, TRUE);
    // Validating straight after invalidating leaves nothing to paint.
    ValidateRect(w, nullptr);
    const auto before = Recorder::Get().Of(w, WM_PAINT).size();
    Pump();
    EXPECT_EQ(Recorder::Get().Of(w, WM_PAINT).size(), before);
    ShowWindow(w, SW_HIDE);
    InvalidateRect(w, nullptr, TRUE);
    Pump();
    EXPECT_EQ(Recorder::Get().Of(w, WM_PAINT).size(), before);
    ShowWindow(w, SW_SHOW);
    Pump();
    // Once shown, the still-invalid window gets exactly one paint.
    EXPECT_EQ(Recorder::Get().Of(w, WM_PAINT).size(), before + 1);
}

TEST_F(Paint, ScrollWindowExMovesPictureAndChildrenAndInvalidatesTheUncoveredStrip) {
    HWND panel = Make("panel", nullptr, 0, 0, 100, 100);
    HWND child = Make("child", panel, 0, 50, 100, 20);
    HDC dc = GetDC(panel);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT band{0, 50, 100, 60};
    FillRect(dc, &band, red);
    DeleteObject(red);
    ReleaseDC(panel, dc);
    // Clears the update region so after the scroll it holds only the newly uncovered strip.
    ValidateRect(panel, nullptr);
    RECT uncovered{};
    // Scrolling up by 30 moves the red band from rows 50..60 to 20..30 and the child from y 50 to
    // 20; the bottom 30 rows, 70..100, are uncovered and invalidated.
    ScrollWindowEx(panel, 0, -30, nullptr, nullptr, nullptr, &uncovered,
                   SW_SCROLLCHILDREN | SW_INVALIDATE);
    EXPECT_EQ(PixelOf(panel, 5, 25), RGB(255, 0, 0));
    EXPECT_NE(PixelOf(panel, 5, 55), RGB(255, 0, 0));
    RECT r;
    GetWindowRect(child, &r);
    EXPECT_EQ(r.top, 20);
    ASSERT_TRUE(GetUpdateRect(panel, &r, FALSE));
    EXPECT_EQ(r.top, 70);
    EXPECT_EQ(r.bottom, 100);
    EXPECT_EQ(uncovered.top, 70);
}

TEST_F(Paint, InvalidateFromAnotherThreadWakesTheUiThread) {
    HWND w = Make("w", nullptr, 0, 0, 10, 10);
    Pump();
    std::thread worker([&] { InvalidateRect(w, nullptr, FALSE); });
    MSG msg;
    // Nothing else is queued after the Pump, so GetMessage returns only because the worker's
    // InvalidateRect woke it.
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    worker.join();
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(msg.hwnd, w);
}

}  // namespace
}  // namespace wintest

namespace wintest {
namespace {

TEST_F(Paint, AProcedureThatNeverValidatesIsNotAskedForever) {
    HWND w = Make("w", nullptr, 0, 0, 10, 10);
    Recorder::Get().On(w, WM_PAINT, [](HWND, WPARAM, LPARAM) -> LRESULT { return 0; });
    // The handler never calls BeginPaint, so the window stays invalid; still only one WM_PAINT is
    // sent and Pump stops after a few messages instead of looping.
    EXPECT_LT(Pump(), 5);
    EXPECT_EQ(Recorder::Get().Of(w, WM_PAINT).size(), 1u);
}

}  // namespace
}  // namespace wintest
