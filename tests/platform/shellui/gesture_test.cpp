/*
 * Tests how the shell turns pointer input on real windows into WM_GESTURE messages beside the
 * usual mouse messages. It covers delivery to the window under the pointer and on to its parent,
 * holds timed by the fixture's clock, flicks and their packed arguments, switching gesture support
 * off, and refusing a bad GESTUREINFO size or handle.
 */
#include <gtest/gtest.h>

#include "platform/shellui/gesture.h"
#include "platform/shellui/pan.h"
#include "shellui_fixture.h"

namespace shelluitest {
namespace {

using Gestures = ShellUiTest;

TEST_F(Gestures, ATapReachesTheWindowUnderThePointerAndClimbsToItsParent) {
    HWND parent = Make(nullptr, 0, 100, 480, 600);
    HWND child = Make(parent, 20, 50, 200, 100);
    // The parent's top is at y 100, so the child covers screen x 20 to 220 and y 150 to 250, and
    // (60,170) falls inside it.
    Down(60, 170, 80);
    Up(60, 170);
    // The mouse messages come as before, the gestures beside them.
    EXPECT_EQ(Of(child, WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(Of(child, WM_LBUTTONUP).size(), 1u);
    EXPECT_EQ(GestureIds(child), (std::vector<DWORD>{GID_BEGIN, GID_SELECT, GID_END}));
    // DefWindowProc hands the tap on; begin and end stop at the window.
    const auto atParent = Of(parent, WM_GESTURE);
    ASSERT_EQ(atParent.size(), 1u);
    const GESTUREINFO& tap = atParent[0].gesture;
    // 48 is the GESTUREINFO size this shell checks; GetGestureInfo refuses 40 in the last test.
    EXPECT_EQ(tap.cbSize, 48u);
    EXPECT_EQ(tap.dwID, GID_SELECT);
    EXPECT_EQ(tap.hwndTarget, child);
    // The location is in screen coordinates: (60,170) relative to the child would be (40,20).
    EXPECT_EQ(tap.ptsLocation.x, 60);  // screen coordinates
    EXPECT_EQ(tap.ptsLocation.y, 170);
}

TEST_F(Gestures, AHeldPressBecomesAHoldOnTheClock) {
    HWND w = Make(nullptr, 0, 0, 480, 800);
    Down(100, 100);
    Advance(650);
    // Nothing is sent at the press itself. Begin arrives together with the hold once the threshold
    // passes.
    EXPECT_TRUE(GestureIds(w).empty());
    Advance(60);  // 710 ms after the press (the recogniser's threshold is 700)
    EXPECT_EQ(GestureIds(w), (std::vector<DWORD>{GID_BEGIN, GID_HOLD}));
    Up(100, 100);
    EXPECT_EQ(GestureIds(w), (std::vector<DWORD>{GID_BEGIN, GID_HOLD, GID_END}));
}

TEST_F(Gestures, AQuickDragArrivesAsAFlickWithItsDirection) {
    HWND w = Make(nullptr, 0, 0, 480, 800);
    display_->Drag(400, 300, 100, 310);  // all at once: as fast as it gets
    const auto heard = Of(w, WM_GESTURE);
    ASSERT_GE(heard.size(), 3u);
    // The flick comes just before the final GID_END.
    const GESTUREINFO& flick = heard[heard.size() - 2].gesture;
    EXPECT_EQ(flick.dwID, GID_SCROLL);
    EXPECT_EQ(GID_SCROLL_DIRECTION(flick.ullArguments), ARG_SCROLL_LEFT);
    EXPECT_EQ(heard.back().wParam, GID_END);
    // A leftward flick's value is 4, read as the reader reads it: bits 48 to 51.
    EXPECT_EQ((flick.ullArguments >> 48) & 0xF, 4u);
}

TEST_F(Gestures, SwitchedOffNothingIsRecognisedAndEveryCallAnswersZero) {
    HWND w = Make(nullptr, 0, 0, 480, 800);
    Down(50, 50);
    Up(50, 50);
    const auto heard = Of(w, WM_GESTURE);
    ASSERT_FALSE(heard.empty());
    platform::SetGestureSupport(false);
    GESTUREINFO info{};
    info.cbSize = sizeof(info);
    // Once support is off, a handle from an earlier gesture is refused, and so are the other
    // gesture calls.
    EXPECT_FALSE(GetGestureInfo(reinterpret_cast<HGESTUREINFO>(heard[0].lParam), &info));
    AUTOGESTUREINFO agi{};
    agi.cbSize = sizeof(agi);
    agi.dwFlags = 11;
    agi.nOwnerAnimateMessage = 2035;
    EXPECT_FALSE(SetWindowAutoGesture(w, &agi));
    ANIMATEMESSAGEINFO ami{sizeof(ami), 0, 0, 0};
    EXPECT_FALSE(GetAnimateMessageInfo(1, &ami));
    display_->Drag(400, 300, 100, 300);
    EXPECT_EQ(Of(w, WM_GESTURE).size(), heard.size());
    // One release comes from the tap and one from the drag. No new gestures are sent.
    EXPECT_EQ(Of(w, WM_LBUTTONUP).size(), 2u);  // the mouse messages still come
}

TEST_F(Gestures, AWrongSizeOrAnUnknownHandleIsRefused) {
    HWND w = Make(nullptr, 0, 0, 480, 800);
    Down(50, 50);
    Up(50, 50);
    const auto heard = Of(w, WM_GESTURE);
    ASSERT_FALSE(heard.empty());
    GESTUREINFO info{};
    // 40 is smaller than the 48-byte size the shell checks, so the call fails even with a valid
    // handle.
    info.cbSize = 40;
    EXPECT_FALSE(GetGestureInfo(reinterpret_cast<HGESTUREINFO>(heard[0].lParam), &info));
    info.cbSize = sizeof(info);
    // A handle the shell never issued and a null handle are both refused.
    EXPECT_FALSE(GetGestureInfo(reinterpret_cast<HGESTUREINFO>(0x7FFFFF), &info));
    EXPECT_FALSE(GetGestureInfo(nullptr, &info));
}

}  // namespace
}  // namespace shelluitest
