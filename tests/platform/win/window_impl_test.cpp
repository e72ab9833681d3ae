/*
 * Tests that platform::WindowImpl routes its window's messages to the subclass. Counter counts
 * creation, left-button releases and the final message, and it handles only the first two. The
 * test makes a child window under a frame from the WinTest fixture and checks its handle, control
 * id and text. It then injects a pointer press and release, pumps messages and expects one click.
 * It also checks that a window destroyed from outside clears hwnd() and triggers OnFinalMessage
 * once, and that destroying the object takes its window along.
 */
#include "platform/win/window_impl.h"

#include <gtest/gtest.h>

#include "win_fixture.h"

namespace wintest {
namespace {

class Counter : public platform::WindowImpl {
public:
    int creates = 0;
    int finals = 0;
    int clicks = 0;

protected:
    LPCWSTR WindowClassName() const override { return L"TQCounter"; }
    // Returning false hands the message back to WindowImpl, which leaves it to default processing.
    bool ProcessWindowMessage(HWND, UINT msg, WPARAM, LPARAM, LRESULT& result) override {
        result = 0;
        switch (msg) {
            case WM_CREATE:
                ++creates;
                return true;
            case WM_LBUTTONUP:
                ++clicks;
                return true;
            default:
                return false;
        }
    }
    void OnFinalMessage(HWND) override { ++finals; }
};

using WindowObjects = WinTest;

TEST_F(WindowObjects, TheObjectGetsItsMessagesAndItsWindowGoesWithIt) {
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    HWND child;
    {
        Counter counter;
        child =
            counter.Create(frame, RECT{10, 10, 110, 60}, L"Count", WS_CHILD | WS_VISIBLE, 0, 42);
        ASSERT_TRUE(IsWindow(child));
        EXPECT_EQ(counter.hwnd(), child);
        EXPECT_EQ(counter.creates, 1);
        EXPECT_EQ(GetDlgCtrlID(child), 42);
        wchar_t text[16];
        GetWindowText(child, text, 16);
        EXPECT_STREQ(text, L"Count");  // unhandled messages reach DefWindowProc
        platform::InjectPointer(platform::PointerAction::Down, 20, 20);
        platform::InjectPointer(platform::PointerAction::Up, 20, 20);
        // The injected input is only queued, so Pump must run before the click count can change.
        Pump();
        EXPECT_EQ(counter.clicks, 1);
        // A window destroyed from outside leaves the object without a window.
        Counter other;
        HWND second = other.Create(frame, RECT{0, 0, 5, 5}, L"", WS_CHILD);
        DestroyWindow(second);
        EXPECT_EQ(other.hwnd(), nullptr);
        EXPECT_EQ(other.finals, 1);
    }
    // Leaving the scope destroys counter, and its window goes with it, while the frame stays.
    EXPECT_FALSE(IsWindow(child));
    EXPECT_TRUE(IsWindow(frame));
}

}  // namespace
}  // namespace wintest
