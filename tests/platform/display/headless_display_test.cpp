/*
 * Drives the headless display through the window API and checks what it composes and delivers.
 * Test windows paint their whole client area in a colour kept in their user data and append chosen
 * messages to a shared global log, so the tests can compare read-back pixels, a PNG snapshot, the
 * dumped window tree and the message order. Each test constructs its HeadlessDisplay before
 * registering classes, because the display resets the window system. Input comes only through the
 * display's Tap, Type, Key and Drag, and the timer clock moves only by Advance. The message-box
 * test reaches into the box's modal loop through a message posted beforehand.
 */
#include "platform/display/headless_display.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_codec.h"
#include "platform/win/system.h"
#include "platform/win/win.h"
#include "tests/support/temp_folder.h"

namespace {

// Messages logged by Solid windows in arrival order; RegisterSolid empties it at the start of each
// test.
std::vector<UINT> g_seen;

// Paints itself in the colour kept in its user data; logs taps and timers.
LRESULT SolidProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            // The colour is the one Solid stored in GWLP_USERDATA straight after creating the
            // window.
            HBRUSH brush =
                CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
            RECT client;
            GetClientRect(hwnd, &client);
            FillRect(dc, &client, brush);
            DeleteObject(brush);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
            // Capturing on button-down keeps the moves and the release coming to this window after
            // a drag leaves it; the press itself is not logged.
            SetCapture(hwnd);
            return 0;
        case WM_MOUSEMOVE:
            g_seen.push_back(msg);
            return 0;
        case WM_LBUTTONUP:
            ReleaseCapture();
            g_seen.push_back(msg);
            return 0;
        case WM_TIMER:
        case WM_CHAR:
        case WM_KEYDOWN:
            g_seen.push_back(msg);
            return 0;
        default:
            return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Each test starts its display first (which resets the window system), then registers.
class Headless : public ::testing::Test {
protected:
    // Must run after the display is constructed, or the reset it performs would drop this class.
    void RegisterSolid() {
        g_seen.clear();
        WNDCLASSW wc{};
        wc.lpfnWndProc = SolidProc;
        wc.lpszClassName = L"Solid";
        RegisterClass(&wc);
    }
    // A parent makes the window a child clipped to that parent; without one it is a top-level
    // popup. The id is carried in the HMENU argument.
    HWND Solid(HWND parent, int x, int y, int w, int h, COLORREF colour, int id = 0) {
        HWND hwnd = CreateWindowEx(
            0, L"Solid", L"", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, x, y, w, h, parent,
            reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, colour);
        // Forces a repaint so the colour set above shows on the next pump.
        InvalidateRect(hwnd, nullptr, TRUE);
        return hwnd;
    }
};

TEST_F(Headless, ComposesWindowsInZOrderClippedToTheirParents) {
    platform::HeadlessDisplay display;
    RegisterSolid();
    auto solid = [this](HWND parent, int x, int y, int w, int h, COLORREF colour) {
        return Solid(parent, x, y, w, h, colour);
    };
    HWND frame = solid(nullptr, 0, 0, 480, 800, RGB(0, 0, 255));
    // The child spans 400..600 by 700..900, but the 480x800 frame clips it to 400..479 by
    // 700..799: (479, 799) is red, and (399, 799), just left of it, stays blue.
    solid(frame, 400, 700, 200, 200, RGB(255, 0, 0));  // hangs over the frame's edge
    display.PumpUntilIdle();
    EXPECT_EQ(display.PixelAt(10, 10), RGB(0, 0, 255));
    EXPECT_EQ(display.PixelAt(479, 799), RGB(255, 0, 0));
    EXPECT_EQ(display.PixelAt(399, 799), RGB(0, 0, 255));
    HWND popup = solid(nullptr, 100, 100, 50, 50, RGB(0, 255, 0));  // above the frame
    display.PumpUntilIdle();
    EXPECT_EQ(display.PixelAt(120, 120), RGB(0, 255, 0));
    DestroyWindow(popup);
    // The frame shows again at once, without pumping, once the popup is destroyed.
    EXPECT_EQ(display.PixelAt(120, 120), RGB(0, 0, 255));

    tqtest::TempFolder folder;
    ASSERT_TRUE(display.Snapshot(folder.file("screen.png")));
    platform::DecodedImage image;
    std::string error;
    ASSERT_TRUE(platform::DecodeImageFile(folder.file("screen.png"), &image, &error)) << error;
    EXPECT_EQ(image.width, 480);
    EXPECT_EQ(image.height, 800);
    const auto* p = image.Pixel(479, 799);
    // Index 2 holds the red channel; a zero at index 0 confirms the pixel is pure red.
    EXPECT_EQ(p[2], 255);  // red
    EXPECT_EQ(p[0], 0);
}

TEST_F(Headless, DriverTapsTypesAndAdvancesTheClockOnTheSmallScreen) {
    platform::HeadlessDisplay display(platform::SmallScreen());
    RegisterSolid();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
    HWND frame = Solid(nullptr, 0, 0, 240, 320, RGB(255, 255, 255));
    HWND button = Solid(frame, 10, 10, 50, 20, RGB(0, 0, 0), 9001);
    SetWindowText(button, L"Go");
    SetFocus(button);
    SetTimer(button, 1, 300, nullptr);
    // (20, 15) falls inside the button's 10..60 by 10..30; only the release is logged, since the
    // press is not.
    display.Tap(20, 15);
    display.Type(L"ab");
    display.Key(VK_DOWN);
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_LBUTTONUP, WM_CHAR, WM_CHAR, WM_KEYDOWN}));
    // The 300 ms timer must not fire at 299 ms; one more millisecond fires it.
    display.Advance(299);
    EXPECT_EQ(g_seen.size(), 4u);
    display.Advance(1);
    EXPECT_EQ(g_seen.back(), static_cast<UINT>(WM_TIMER));
    const std::string tree = display.DumpTree();
    EXPECT_NE(tree.find("Solid id=0 text=\"\" rect=(0,0,240,320) visible"), std::string::npos)
        << tree;
    // Children are indented by two spaces, and the rect is left, top, right, bottom: the button at
    // (10, 10) sized 50x20 gives (10,10,60,30).
    EXPECT_NE(tree.find("  Solid id=9001 text=\"Go\" rect=(10,10,60,30) visible focus"),
              std::string::npos)
        << tree;
    g_seen.clear();
    // Three steps give three logged moves, then the release, which also ends the capture.
    display.Drag(20, 15, 200, 300, 3);  // leaves the button; the capture keeps it
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSEMOVE, WM_MOUSEMOVE, WM_LBUTTONUP}));
    EXPECT_EQ(GetCapture(), nullptr);
    PostQuitMessage(4);
    display.PumpUntilIdle();
    EXPECT_TRUE(display.QuitReceived());
    EXPECT_EQ(display.QuitCode(), 4);
}

}  // namespace

namespace {

// Lets AskingProc read pixels while MessageBox's modal loop is running; cleared at the end of the
// test.
platform::HeadlessDisplay* g_display = nullptr;
COLORREF g_badge = 0;
COLORREF g_text = 0;

LRESULT AskingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The WM_USER posted before MessageBox is handled only once the box's own loop pumps, so the
    // box already exists here.
    if (msg == WM_USER) {
        // Inside the box's modal loop: paint it, look at it, then press Back.
        UpdateWindow(FindWindow(L"TQMessageBox", nullptr));
        RECT box;
        GetWindowRect(FindWindow(L"TQMessageBox", nullptr), &box);
        g_badge = g_display->PixelAt(box.left + 20, box.top + 20);
        g_text = g_display->PixelAt(box.left + 200, box.bottom - 5);
        // Escape is the Back key, and the box answers it with IDNO for a yes/no question.
        platform::InjectKey(VK_ESCAPE, true);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST(HeadlessMessageBox, IsShownOverItsOwnerAndAnswersTheBackKey) {
    platform::HeadlessDisplay display;
    g_display = &display;
    WNDCLASSW wc{};
    wc.lpfnWndProc = AskingProc;
    wc.lpszClassName = L"Asking";
    RegisterClass(&wc);
    HWND frame = CreateWindowEx(0, L"Asking", L"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 800, nullptr,
                                nullptr, nullptr, nullptr);
    display.PumpUntilIdle();
    PostMessage(frame, WM_USER, 0, 0);
    EXPECT_EQ(MessageBox(frame, L"Delete this book?", L"", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(g_badge, RGB(40, 90, 200));
    EXPECT_EQ(g_text, RGB(250, 250, 250));
    g_display = nullptr;
}

}  // namespace
