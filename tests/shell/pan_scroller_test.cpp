#include "shell/pan_scroller.h"

#include <gtest/gtest.h>

#include "platform/display/headless_display.h"
#include "platform/shellui/gesture.h"
#include "platform/win/system.h"
#include "platform/win/win.h"
#include "shell/frame_messages.h"

namespace {

// A panel as the settings panel and the dialogs are: a column laid out from y = 0 at every
// WM_SIZE, ending with the scroller's range, and the scroll and pan messages routed to it.
// The column is 1000 pixels tall with one child near its top and one near its end; the panel
// shows 400 of it, so the largest position is 600.
constexpr int kPanelTop = 100;
constexpr int kPanelHeight = 400;
constexpr int kFirstTop = 10;
constexpr int kLastTop = 900;

class Panel;
Panel* g_panel = nullptr;

class Panel {
public:
    CPanScroller scroller;
    HWND hwnd = nullptr;
    HWND first = nullptr;
    HWND last = nullptr;
    int contentHeight = 1000;
    int layouts = 0;

    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        Panel* panel = g_panel;
        if (panel == nullptr || panel->hwnd != hwnd) {
            return DefWindowProc(hwnd, msg, wParam, lParam);
        }
        switch (msg) {
            case WM_SIZE:
                panel->Layout();
                return 0;
            case WM_VSCROLL:
                panel->scroller.OnVScroll(hwnd, wParam);
                return 0;
            case WM_PAN_SCROLL:
                panel->scroller.OnPanAnimate(hwnd, wParam, lParam);
                return 0;
            default:
                return DefWindowProc(hwnd, msg, wParam, lParam);
        }
    }

    void Layout() {
        if (first == nullptr) {
            return;
        }
        ++layouts;
        RECT client;
        GetClientRect(hwnd, &client);
        MoveWindow(first, 0, kFirstTop, 300, 100, TRUE);
        MoveWindow(last, 0, kLastTop, 300, 80, TRUE);
        scroller.SetRange(hwnd, contentHeight, client.bottom);
    }
};

class PanScroller : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetGestureSupport(gestures_);
        WNDCLASSW panelClass{};
        panelClass.lpfnWndProc = &Panel::Proc;
        panelClass.lpszClassName = L"PanScrollerPanel";
        RegisterClass(&panelClass);
        WNDCLASSW childClass{};
        childClass.lpfnWndProc = DefWindowProc;
        childClass.lpszClassName = L"PanScrollerChild";
        RegisterClass(&childClass);
        g_panel = &panel_;
        panel_.hwnd =
            CreateWindowEx(0, L"PanScrollerPanel", L"", WS_POPUP | WS_VISIBLE, 0, kPanelTop, 480,
                           kPanelHeight, nullptr, nullptr, nullptr, nullptr);
        panel_.first = Child();
        panel_.last = Child();
        panel_.Layout();
        display_.PumpUntilIdle();
    }
    void TearDown() override {
        DestroyWindow(panel_.hwnd);
        g_panel = nullptr;
        platform::SetGestureSupport(false);
    }

    HWND Child() {
        return CreateWindowEx(0, L"PanScrollerChild", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                              panel_.hwnd, nullptr, nullptr, nullptr);
    }
    void Request(WORD code) {
        SendMessage(panel_.hwnd, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
        display_.PumpUntilIdle();
    }
    int TopOf(HWND child) const {
        RECT rect;
        GetWindowRect(child, &rect);
        POINT top{rect.left, rect.top};
        ScreenToClient(panel_.hwnd, &top);
        return top.y;
    }
    int ThumbPosition() const { return GetScrollPos(panel_.hwnd, SB_VERT); }
    // The column stands at `position`: the scroller, the scroll bar and both children agree.
    void ExpectAt(int position) const {
        EXPECT_EQ(panel_.scroller.GetPosition(), position);
        EXPECT_EQ(ThumbPosition(), position);
        EXPECT_EQ(TopOf(panel_.first), kFirstTop - position);
        EXPECT_EQ(TopOf(panel_.last), kLastTop - position);
    }
    // A finger drag on the panel beside the children: 10 pixels every 50 ms, a rest, release.
    void SlowDrag(int fromY, int toY) {
        const int x = 400;
        Pointer(platform::PointerAction::Down, x, fromY, 50);
        const int step = toY > fromY ? 10 : -10;
        for (int y = fromY + step; step > 0 ? y <= toY : y >= toY; y += step) {
            Pointer(platform::PointerAction::Move, x, y, 50);
        }
        display_.Advance(200);
        Pointer(platform::PointerAction::Up, x, toY, 0);
    }
    void Pointer(platform::PointerAction action, int x, int y, int thenMs) {
        platform::InjectPointer(action, x, y);
        display_.PumpUntilIdle();
        if (thenMs > 0) {
            display_.Advance(thenMs);
        }
    }

    bool gestures_ = true;
    platform::HeadlessDisplay display_;
    Panel panel_;
};

TEST_F(PanScroller, ContentShorterThanThePageNeverMoves) {
    panel_.contentHeight = 300;
    panel_.Layout();
    for (WORD code : {SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM, SB_THUMBTRACK, SB_LINEUP, SB_TOP}) {
        Request(code);
        ExpectAt(0);
    }
    SlowDrag(450, 150);
    ExpectAt(0);
}

TEST_F(PanScroller, RequestsStepByLineAndPageAndStopAtBothEnds) {
    struct Step {
        WORD code;
        int position;
    };
    // From the top: the second page down stops at the largest position (content minus page),
    // never beyond.
    const Step steps[] = {
        {SB_LINEDOWN, 1},   {SB_PAGEDOWN, 401}, {SB_PAGEDOWN, 600},  {SB_PAGEDOWN, 600},
        {SB_LINEDOWN, 600}, {SB_LINEUP, 599},   {SB_PAGEUP, 199},    {SB_PAGEUP, 0},
        {SB_LINEUP, 0},     {SB_BOTTOM, 600},   {SB_ENDSCROLL, 600}, {SB_TOP, 0},
    };
    for (const Step& step : steps) {
        Request(step.code);
        SCOPED_TRACE(::testing::Message() << "code " << step.code);
        ExpectAt(step.position);
    }
}

TEST_F(PanScroller, TheThumbDragsTheColumnAndItsReleaseMovesNothingMore) {
    // The thumb is 160 of the bar's 400 pixels; 240 pixels of travel span the 600 positions.
    const int barX = 480 - GetSystemMetrics(SM_CXVSCROLL) / 2;
    const int grab = kPanelTop + 80;
    Pointer(platform::PointerAction::Down, barX, grab, 20);
    Pointer(platform::PointerAction::Move, barX, grab + 60, 20);
    ExpectAt(150);
    Pointer(platform::PointerAction::Move, barX, grab + 120, 20);
    ExpectAt(300);
    Pointer(platform::PointerAction::Up, barX, grab + 120, 0);
    ExpectAt(300);
    // A page down from there moves the thumb along.
    Request(SB_PAGEDOWN);
    ExpectAt(600);
}

TEST_F(PanScroller, AResizeShowsTheTopAgainWithTheNewPage) {
    Request(SB_BOTTOM);
    ExpectAt(600);
    const int layouts = panel_.layouts;
    MoveWindow(panel_.hwnd, 0, kPanelTop, 480, 500, TRUE);
    display_.PumpUntilIdle();
    ASSERT_GT(panel_.layouts, layouts);
    ExpectAt(0);
    Request(SB_BOTTOM);
    ExpectAt(500);
}

TEST_F(PanScroller, APanFollowsTheFingerAndStopsAtBothEnds) {
    SlowDrag(450, 250);  // up by 200
    ExpectAt(200);
    SlowDrag(480, 20);  // up by 460 more, past the end
    ExpectAt(600);
    SlowDrag(110, 490);  // down by 380
    ExpectAt(220);
    SlowDrag(110, 790);  // and past the top
    ExpectAt(0);
}

class PanScrollerWithoutGestures : public PanScroller {
protected:
    PanScrollerWithoutGestures() { gestures_ = false; }
};

TEST_F(PanScrollerWithoutGestures, OnlyTheScrollBarScrolls) {
    SlowDrag(450, 250);
    ExpectAt(0);
    Request(SB_PAGEDOWN);
    ExpectAt(400);
}

}  // namespace
