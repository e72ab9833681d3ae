/*
 * Checks the window system's geometry against Win32 behaviour: moving, sizing and reordering
 * children with SetWindowPos, visibility inherited from ancestors, coordinate mapping, text and
 * font round trips, and how scroll information is clamped. The later tests drive the vertical
 * scroll bar with injected pointer input and read the resulting WM_VSCROLL codes and client-area
 * changes back from the Recorder. Every window comes from the fixture's Make, so top-level windows
 * are popups and children sit in their parent's client coordinates.
 */
#include <gtest/gtest.h>

#include "win_fixture.h"

namespace wintest {
namespace {

using Geometry = WinTest;

TEST_F(Geometry, SetWindowPosFlagsAndSizeMessages) {
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    HWND a = Make("a", frame, 0, 0, 100, 100);
    HWND b = Make("b", frame, 0, 0, 100, 100);  // created last: on top
    // Creation may already have sent WM_SIZE, so the checks count from this snapshot rather than
    // from zero.
    const auto sizes = Recorder::Get().Of(a, WM_SIZE).size();
    SetWindowPos(a, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(Recorder::Get().Of(a, WM_SIZE).size(), sizes);  // moved only
    // With SWP_NOMOVE the 99, 99 are ignored and only the size changes, to 50 by 60, which must
    // send exactly one WM_SIZE.
    SetWindowPos(a, nullptr, 99, 99, 50, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
    ASSERT_EQ(Recorder::Get().Of(a, WM_SIZE).size(), sizes + 1);
    RECT r;
    GetWindowRect(a, &r);
    // The frame sits at the screen origin, so screen and client coordinates agree: left 10 and top
    // 20 come from the earlier move, right is 10 + 50 = 60 and bottom is 20 + 60 = 80.
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 60);
    EXPECT_EQ(r.bottom, 80);
    // Each new child goes to the top of the z-order, so b, made last, is the first child until a
    // is raised.
    EXPECT_EQ(GetWindow(frame, GW_CHILD), b);
    SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(frame, GW_CHILD), a);
    // Passing a window as the insert-after handle places a directly behind b in the sibling list.
    SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // right behind b
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
}

TEST_F(Geometry, VisibilityCoordinatesTextAndIds) {
    HWND frame = Make("frame", nullptr, 0, 100, 480, 700);
    HWND view = Make("view", frame, 5, 50, 400, 600, WS_VISIBLE, 9000);
    EXPECT_EQ(GetDlgCtrlID(view), 9000);
    EXPECT_EQ(GetDlgItem(frame, 9000), view);
    EXPECT_EQ(GetParent(view), frame);
    // The view has its own WS_VISIBLE, yet hiding the frame hides it too: visibility is judged
    // through the ancestors.
    ShowWindow(frame, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(view));
    ShowWindow(frame, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(view));
    // The view's client origin is at screen (0 + 5, 100 + 50) = (5, 150), so screen (10, 160) maps
    // to (5, 10).
    POINT p{10, 160};
    ScreenToClient(view, &p);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 10);
    POINT q{0, 0};
    // The return value packs the horizontal offset in its low word and the vertical one in its
    // high word, here 5 and 50.
    const int offset = MapWindowPoints(view, frame, &q, 1);
    EXPECT_EQ(q.x, 5);
    EXPECT_EQ(q.y, 50);
    EXPECT_EQ(LOWORD(offset), 5);
    SetWindowText(view, L"Library");
    wchar_t text[4];
    // A four-character buffer holds three characters and the terminator, so the copy is cut to
    // three while the full length stays 7.
    EXPECT_EQ(GetWindowText(view, text, 4), 3);
    EXPECT_STREQ(text, L"Lib");
    EXPECT_EQ(GetWindowTextLength(view), 7);
    LOGFONTW lf{};
    lf.lfHeight = -12;
    HFONT font = CreateFontIndirect(&lf);
    // No handler is set for these messages, so the font round trip goes through DefWindowProc.
    SendMessage(view, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    EXPECT_EQ(SendMessage(view, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
    DeleteObject(font);
}

// One SetScrollInfo call, and the page and position it should leave behind.
struct ClampCase {
    int min, max;
    UINT page;
    int pos;
    UINT wantPage;
    int wantPos;
};

TEST_F(Geometry, ScrollInfoClampsLikeWin32) {
    HWND w = Make("w", nullptr, 0, 0, 100, 100, WS_VISIBLE);
    // The position is clamped to min..max - page + 1 and the page to the range size max - min + 1:
    // 95 becomes 99 - 20 + 1 = 80; a page of 200 shrinks to 100, leaving 0 as the only position;
    // with page 0 the position stops at max, 99; -4 rises to min, 10.
    const ClampCase cases[] = {
        {0, 99, 20, 50, 20, 50}, {0, 99, 20, 95, 20, 80}, {0, 99, 200, 10, 100, 0},
        {0, 99, 0, 150, 0, 99},  {10, 20, 5, -4, 5, 10},  {0, 0, 0, 3, 0, 0},
        {0, 99, 1, 99, 1, 99},
    };
    for (const auto& c : cases) {
        SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, c.min, c.max, c.page, c.pos, 0};
        // SetScrollInfo returns the position after clamping; the streamed max and pos identify the
        // failing case.
        EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), c.wantPos) << c.max << "/" << c.pos;
        SCROLLINFO got{sizeof(got), SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(w, SB_VERT, &got);
        EXPECT_EQ(got.nPage, c.wantPage);
        EXPECT_EQ(got.nPos, c.wantPos);
    }
}

TEST_F(Geometry, ShownBarNarrowsTheClientAreaAndReportsTaps) {
    HWND panel = Make("panel", nullptr, 0, 100, 480, 400, WS_VISIBLE | WS_VSCROLL);
    // Drains creation messages so the WM_SIZE checked below is the one caused by the bar.
    Pump();
    RECT client;
    // The range holds 400 units, exactly one page, so nothing needs scrolling.
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 399, 400, 0, 0};
    SetScrollInfo(panel, SB_VERT, &si, TRUE);  // fits: no bar
    GetClientRect(panel, &client);
    EXPECT_EQ(client.right, 480);
    si.nMax = 999;
    SetScrollInfo(panel, SB_VERT, &si, TRUE);
    GetClientRect(panel, &client);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(client.right, 480 - bar);
    // Showing the bar resends WM_SIZE with the narrowed client width and an unchanged height.
    EXPECT_EQ(Recorder::Get().Of(panel, WM_SIZE).back().lParam, MAKELPARAM(480 - bar, 400));
    // The panel starts at screen y 100, so this is client y 350 at the right edge, inside the bar;
    // at position 0 the thumb sits at the top of the bar.
    platform::InjectPointer(platform::PointerAction::Down, 479, 450);  // below the thumb
    platform::InjectPointer(platform::PointerAction::Up, 479, 450);
    Pump();
    auto scrolls = Recorder::Get().Of(panel, WM_VSCROLL);
    ASSERT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(LOWORD(scrolls[0].wParam), SB_PAGEDOWN);
    EXPECT_EQ(LOWORD(scrolls[1].wParam), SB_ENDSCROLL);
    // The bar takes the tap itself: the panel gets scroll codes but no button message.
    EXPECT_TRUE(Recorder::Get().Of(panel, WM_LBUTTONDOWN).empty());
}

// Unlike the previous test the panel has no WS_VSCROLL, yet a range larger than the page still
// shows a bar and narrows the client area.
TEST_F(Geometry, AWindowWithoutTheScrollStyleShowsItsBarAsThePhoneDoes) {
    HWND panel = Make("panel", nullptr, 0, 100, 480, 400, WS_VISIBLE);
    Pump();
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 999, 400, 0, 0};
    SetScrollInfo(panel, SB_VERT, &si, TRUE);
    RECT client;
    GetClientRect(panel, &client);
    EXPECT_EQ(client.right, 480 - GetSystemMetrics(SM_CXVSCROLL));
    platform::InjectPointer(platform::PointerAction::Down, 479, 450);  // below the thumb
    platform::InjectPointer(platform::PointerAction::Up, 479, 450);
    Pump();
    auto scrolls = Recorder::Get().Of(panel, WM_VSCROLL);
    ASSERT_FALSE(scrolls.empty());
    EXPECT_EQ(LOWORD(scrolls[0].wParam), SB_PAGEDOWN);
    si.nMax = 399;  // fits again: the bar goes
    SetScrollInfo(panel, SB_VERT, &si, TRUE);
    GetClientRect(panel, &client);
    EXPECT_EQ(client.right, 480);
}

}  // namespace
}  // namespace wintest

namespace wintest {
namespace {

TEST_F(Geometry, DraggingTheThumbTracksAndEndsWithThePosition) {
    HWND panel = Make("panel", nullptr, 0, 0, 480, 400, WS_VISIBLE | WS_VSCROLL);
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 799, 400, 0, 0};
    // An 800-unit range with a 400-unit page gives a thumb half the bar long, and the highest
    // reachable position is 800 - 400 = 400.
    SetScrollInfo(panel, SB_VERT, &si, TRUE);  // thumb: the top half of the bar
    Pump();
    platform::InjectPointer(platform::PointerAction::Down, 470, 10);
    // Each move reports SB_THUMBTRACK with the tracked position in the high word: a quarter of the
    // 800-unit range is 200, and dragging past the end clamps to 400.
    platform::InjectPointer(platform::PointerAction::Move, 470, 110);  // a quarter down
    platform::InjectPointer(platform::PointerAction::Move, 470, 900);  // far below: the end
    platform::InjectPointer(platform::PointerAction::Up, 470, 900);
    Pump();
    std::vector<std::pair<WORD, WORD>> codes;
    for (const auto& r : Recorder::Get().Of(panel, WM_VSCROLL)) {
        codes.emplace_back(LOWORD(r.wParam), HIWORD(r.wParam));
    }
    // Releasing the thumb reports SB_THUMBPOSITION with the last tracked position, then
    // SB_ENDSCROLL with 0.
    EXPECT_EQ(codes, (std::vector<std::pair<WORD, WORD>>{{SB_THUMBTRACK, 200},
                                                         {SB_THUMBTRACK, 400},
                                                         {SB_THUMBPOSITION, 400},
                                                         {SB_ENDSCROLL, 0}}));
    // SIF_TRACKPOS reads the position reached by the drag, which is still 400 after the release.
    SCROLLINFO got{sizeof(got), SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(panel, SB_VERT, &got);
    EXPECT_EQ(got.nTrackPos, 400);
    EXPECT_EQ(got.nPos, 0);  // the owner sets the position itself
}

}  // namespace
}  // namespace wintest
