/*
 * Drives the window system with no real screen. The constructor installs a manual clock and
 * screen, resets the windows and leaves no display driver. Each input method injects events and
 * then pumps the queue. The screen is composed only when a snapshot or a pixel is asked for.
 */
#include "platform/display/headless_display.h"

#include "platform/display/compositor.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/snapshot.h"
#include "platform/shellui/full_screen.h"
#include "platform/win/messages.h"
#include "platform/win/system.h"

namespace platform {

// Members are built in declaration order, so clock_ exists before ScopedClock is given it.
HeadlessDisplay::HeadlessDisplay(const ScreenConfig& config)
    : scopedClock_(clock_), screen_(config) {
    ResetWindowSystem();
    SetDisplayDriver(nullptr);
    SetUiThread();
}

HeadlessDisplay::~HeadlessDisplay() {
    ResetWindowSystem();
}

void HeadlessDisplay::Tap(int x, int y) {
    InjectPointer(PointerAction::Down, x, y);
    InjectPointer(PointerAction::Up, x, y);
    PumpUntilIdle();
}

void HeadlessDisplay::Drag(int fromX, int fromY, int toX, int toY, int steps) {
    InjectPointer(PointerAction::Down, fromX, fromY);
    for (int i = 1; i <= steps; ++i) {
        // Integer steps end exactly on the target: from x 0 to 10 in 4 steps gives 2, 5, 7, 10.
        // With steps of zero or less, only Down and Up are sent.
        InjectPointer(PointerAction::Move, fromX + (toX - fromX) * i / steps,
                      fromY + (toY - fromY) * i / steps);
    }
    InjectPointer(PointerAction::Up, toX, toY);
    PumpUntilIdle();
}

void HeadlessDisplay::Key(UINT vk) {
    InjectKey(vk, true);
    InjectKey(vk, false);
    PumpUntilIdle();
}

void HeadlessDisplay::Type(const std::wstring& text) {
    for (wchar_t ch : text) {
        InjectChar(ch);
    }
    PumpUntilIdle();
}

void HeadlessDisplay::Rotate() {
    RotateScreen();
    PumpUntilIdle();
}

void HeadlessDisplay::Advance(std::int64_t ms) {
    clock_.Advance(ms);
    PumpUntilIdle();
}

int HeadlessDisplay::PumpUntilIdle() {
    int count = 0;
    MSG msg;
    // The bound only guards a test against a window that keeps itself busy forever.
    while (count < 100000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The quit message itself is not counted, and messages behind it stay queued for the next
        // pump.
        if (msg.message == WM_QUIT) {
            quit_ = true;
            quitCode_ = static_cast<int>(msg.wParam);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        ++count;
    }
    return count;
}

bool HeadlessDisplay::Snapshot(const std::string& path) {
    ComposeScreen();
    return WriteBitmapPng(GetScreenBitmap(), path);
}

COLORREF HeadlessDisplay::PixelAt(int x, int y) {
    ComposeScreen();
    HDC dc = GetDC(nullptr);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(nullptr, dc);
    return c;
}

std::string HeadlessDisplay::DumpTree() const {
    return DumpWindowTree();
}

}  // namespace platform
