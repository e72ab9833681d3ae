/*
 * Drives injected pointer and key input through the window system and checks where it lands: hit
 * testing to the deepest visible, enabled child, mouse capture, keyboard focus, hotkeys,
 * activation and the wait-cursor count. Injected input is queued and reaches windows only when
 * Pump or GetMessage dispatches it, which is why most tests pump before reading the Recorder.
 * Several tests also check the named activity event that injected input signals, and the registry
 * value where its name is published.
 */
#include <gtest/gtest.h>

#include "platform/base/event.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/win/activity_event.h"
#include "win_fixture.h"

namespace wintest {
namespace {

using Input = WinTest;
using platform::InjectKey;
using platform::InjectPointer;
using platform::PointerAction;

TEST_F(Input, PointerGoesToTheDeepestVisibleEnabledWindowInClientCoordinates) {
    HWND frame = Make("frame", nullptr, 0, 100, 480, 700);
    HWND view = Make("view", frame, 0, 50, 480, 600);
    HWND button = Make("button", view, 10, 10, 100, 40);
    HWND hidden = Make("hidden", view, 200, 10, 100, 40, 0);
    // Drains creation and paint messages before input is injected.
    Pump();
    // The button's screen origin is (0 + 0 + 10, 100 + 50 + 10) = (10, 160), so (20, 175) lands at
    // client (10, 15).
    InjectPointer(PointerAction::Down, 20, 175);  // button at (10, 15)
    InjectPointer(PointerAction::Up, 250, 175);   // over the hidden one: the view
    Pump();
    // Disabling happens after the first pair was dispatched, so it affects only the second press.
    EnableWindow(button, FALSE);
    ASSERT_EQ(Recorder::Get().Of(button, WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(Recorder::Get().Of(button, WM_LBUTTONDOWN)[0].lParam, MAKELPARAM(10, 15));
    ASSERT_EQ(Recorder::Get().Of(view, WM_LBUTTONUP).size(), 1u);
    // The hidden child was made with style 0, without WS_VISIBLE, so the point over it falls
    // through to the view.
    EXPECT_TRUE(Recorder::Get().Of(hidden, WM_LBUTTONUP).empty());
    InjectPointer(PointerAction::Down, 20, 175);  // the disabled button: its parent hears it
    Pump();
    // One press in all: the first press went to the button, so this count shows the disabled
    // button's parent received the second one.
    EXPECT_EQ(Recorder::Get().Of(view, WM_LBUTTONDOWN).size(), 1u);
}

TEST_F(Input, CaptureTakesMovesOutsideWithSignedCoordinates) {
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    HWND slider = Make("slider", frame, 100, 100, 200, 40);
    Pump();
    // The handler is set after Pump, so it reacts only to the injected press; capturing from
    // inside WM_LBUTTONDOWN routes the rest of the gesture to the slider.
    Recorder::Get().On(slider, WM_LBUTTONDOWN, [](HWND h, WPARAM, LPARAM) -> LRESULT {
        SetCapture(h);
        return 0;
    });
    InjectPointer(PointerAction::Down, 150, 110);
    InjectPointer(PointerAction::Move, 50, 60);
    InjectPointer(PointerAction::Up, 400, 700);
    Pump();
    auto moves = Recorder::Get().Of(slider, WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    // The move at screen (50, 60) is left of and above the slider at (100, 100), so its client
    // coordinates are negative; GET_X_LPARAM and GET_Y_LPARAM sign-extend the packed words.
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), -50);
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), -40);
    EXPECT_EQ(Recorder::Get().Of(slider, WM_LBUTTONUP).size(), 1u);
    // The release outside the slider also goes to the capturing window, not to the frame under the
    // point.
    EXPECT_TRUE(Recorder::Get().Of(frame, WM_LBUTTONUP).empty());
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Input, KeysGoToTheFocusWhichMovesWithKillThenSet) {
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    HWND a = Make("a", frame, 0, 0, 10, 10);
    HWND b = Make("b", frame, 0, 20, 10, 10);
    SetFocus(a);
    SetFocus(b);
    // The frame already held the focus before the first SetFocus; every change sends KILLFOCUS to
    // the old window before SETFOCUS to the new one.
    EXPECT_EQ(Recorder::Get().Log({WM_SETFOCUS, WM_KILLFOCUS}),
              (std::vector<std::string>{"frame:SETFOCUS", "frame:KILLFOCUS", "a:SETFOCUS",
                                        "a:KILLFOCUS", "b:SETFOCUS"}));
    InjectKey(VK_RIGHT, true);
    Pump();
    ASSERT_EQ(Recorder::Get().Of(b, WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(Recorder::Get().Of(b, WM_KEYDOWN)[0].wParam, VK_RIGHT);
}

TEST_F(Input, HotKeyWithKeyUpHearsBothAndTheFocusNeither) {
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    HWND view = Make("view", frame, 0, 0, 480, 800);
    SetFocus(view);
    // MOD_KEYUP asks for WM_HOTKEY on release as well as on press; the frame's Escape hotkey has
    // no such flag and fires once.
    ASSERT_TRUE(RegisterHotKey(view, 0x75, MOD_KEYUP, VK_F6));
    ASSERT_TRUE(RegisterHotKey(frame, 1, 0, VK_ESCAPE));
    InjectKey(VK_F6, true);
    InjectKey(VK_F6, false);
    InjectKey(VK_ESCAPE, true);
    InjectKey(VK_ESCAPE, false);
    Pump();
    auto hot = Recorder::Get().Of(view, WM_HOTKEY);
    ASSERT_EQ(hot.size(), 2u);
    EXPECT_EQ(hot[0].wParam, 0x75u);
    // The low word of lParam carries the modifiers, with MOD_KEYUP only on the release message;
    // the high word carries the virtual key.
    EXPECT_EQ(LOWORD(hot[0].lParam) & MOD_KEYUP, 0u);
    EXPECT_EQ(LOWORD(hot[1].lParam) & MOD_KEYUP, MOD_KEYUP);
    EXPECT_EQ(HIWORD(hot[1].lParam), VK_F6);
    EXPECT_EQ(Recorder::Get().Of(frame, WM_HOTKEY).size(), 1u);
    // While registered, hotkeys swallow their keys: the focused view sees neither press nor
    // release of F6 or Escape.
    EXPECT_TRUE(Recorder::Get().Of(view, WM_KEYDOWN).empty());
    EXPECT_TRUE(Recorder::Get().Of(view, WM_KEYUP).empty());
    UnregisterHotKey(view, 0x75);
    InjectKey(VK_F6, true);
    Pump();
    // After UnregisterHotKey the same key reaches the focus as an ordinary WM_KEYDOWN.
    EXPECT_EQ(Recorder::Get().Of(view, WM_KEYDOWN).size(), 1u);
}

TEST_F(Input, EveryInputSetsTheActivityEvent) {
    platform::Event activity = platform::Event::OpenNamed(platform::kActivityEventName);
    ASSERT_TRUE(activity.valid());
    // Wait(0) polls without blocking; nothing has been injected yet, so the event is still unset.
    EXPECT_EQ(activity.Wait(0), WAIT_TIMEOUT);
    InjectPointer(PointerAction::Down, 1, 1);
    EXPECT_EQ(activity.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(activity.Wait(0), WAIT_TIMEOUT);  // auto-reset
    // Character input signals the event just as pointer input does.
    platform::InjectChar(L'x');
    EXPECT_EQ(activity.Wait(0), WAIT_OBJECT_0);
}

TEST_F(Input, ActivationFollowsShowingAndDestroying) {
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    EXPECT_EQ(GetActiveWindow(), frame);
    // Make turns any parent into a WS_CHILD parent, so an owned popup is created directly and
    // named by hand for the log.
    HWND popup = CreateWindowEx(0, L"Rec", L"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, frame, nullptr,
                                nullptr, nullptr);
    Recorder::Get().Name(popup, "popup");
    EXPECT_EQ(GetActiveWindow(), popup);
    DestroyWindow(popup);
    EXPECT_EQ(GetActiveWindow(), frame);
    auto activations = Recorder::Get().Of(frame, WM_ACTIVATE);
    // The frame's activations: active on creation, inactive when the popup took over, active again
    // once the popup was destroyed.
    ASSERT_EQ(activations.size(), 3u);
    EXPECT_EQ(LOWORD(activations[1].wParam), WA_INACTIVE);
    EXPECT_EQ(LOWORD(activations[2].wParam), WA_ACTIVE);
}

TEST_F(Input, WaitCursorCountsUpAndDown) {
    HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
    SetCursor(wait);
    SetCursor(wait);
    // Each SetCursor with the wait cursor adds one.
    EXPECT_EQ(platform::WaitCursorCount(), 2);
    SetCursor(nullptr);
    SetCursor(nullptr);
    SetCursor(nullptr);
    // SetCursor(nullptr) takes one away and the count stops at zero: three calls after two waits
    // leave 0, not -1.
    EXPECT_EQ(platform::WaitCursorCount(), 0);
}

}  // namespace
}  // namespace wintest

namespace wintest {
namespace {

TEST_F(Input, ActivityEventNameIsPublishedWhereTheReaderLooks) {
    // Registry writes go to an in-memory store for the lifetime of this object.
    platform::ScopedMemoryRegistry registry;
    ASSERT_TRUE(platform::PublishActivityEventName());
    wchar_t name[256] = {};
    // RegQueryValueEx takes the buffer size in bytes, hence sizeof rather than the character
    // count.
    DWORD size = sizeof(name);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System\\GWE", 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryValueEx(key, L"ActivityEvent", nullptr, nullptr,
                              reinterpret_cast<BYTE*>(name), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Opening the event by the name read back shows that writer and reader agree on both the key
    // path and the value name.
    platform::Event opened = platform::Event::OpenNamed(name);
    ASSERT_TRUE(opened.valid());
    platform::InjectKey(VK_UP, true);
    EXPECT_EQ(opened.Wait(0), WAIT_OBJECT_0);
}

}  // namespace
}  // namespace wintest

namespace wintest {
namespace {

TEST_F(Input, ATapBringsAWindowSentToTheBackgroundBack) {
    HWND frame = Make("frame", nullptr, 0, 0, 480, 800);
    // Making the desktop the foreground window deactivates the frame.
    SetForegroundWindow(GetDesktopWindow());
    EXPECT_EQ(LOWORD(Recorder::Get().Of(frame, WM_ACTIVATE).back().wParam), WA_INACTIVE);
    // The frame covers the screen from the origin, so (10, 10) hits it; dispatching the press
    // reactivates it.
    platform::InjectPointer(platform::PointerAction::Down, 10, 10);
    Pump();
    EXPECT_EQ(GetActiveWindow(), frame);
    EXPECT_EQ(LOWORD(Recorder::Get().Of(frame, WM_ACTIVATE).back().wParam), WA_ACTIVE);
}

}  // namespace
}  // namespace wintest
