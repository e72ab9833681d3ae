#pragma once

// The side of the window system that the program does not see: the screen it runs on, the
// display driver that shows it and feeds it input, hooks for tests, and a look at the window
// tree. The Win32-flavoured calls are in the other headers of this folder.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/win_defs.h"

namespace platform {

// The screen itself (size, density) is the drawing layer's (platform/gdi/screen.h). The work
// area is the screen less the phone's status bar at the top (SM_CYCAPTION high).
RECT WorkArea();

// What shows the screen. The window system calls it on the user-interface thread except
// Wake, which any thread may call.
class DisplayDriver {
public:
    virtual ~DisplayDriver() = default;
    // The queue is empty: a good moment to show what changed.
    virtual void OnIdle() {}
    // Waits until input arrives, Wake is called, or the clock reaches `deadlineMs` (-1: no
    // limit). Input found is handed over with the Inject calls below before returning.
    virtual void WaitForInput(std::int64_t deadlineMs) = 0;
    virtual void Wake() = 0;
    // The program was brought to the front (SetForegroundWindow) or sent to the background
    // (SetForegroundWindow of the desktop): a real window is raised or iconified.
    virtual void Raise() {}
    virtual void Minimize() {}
    // SetCursor changed the cursor: a real window shows it at once, even when the
    // user-interface thread stays busy until the cursor changes back.
    virtual void CursorChanged() {}
};

// Installs the driver (null: none; waits then use the process clock).
void SetDisplayDriver(DisplayDriver* driver);

// The thread that owns every window. Set by the first window created or the first message
// call, or explicitly here.
void SetUiThread();

// The user-interface thread has left its message loop for good (program shutdown): a thread
// that waits for it (a cross-thread SendMessage, UpdateWindow, MessageBox...) gets its failure
// result at once, and later such calls fail at once, so that joining such a thread cannot
// hang. Call it on the user-interface thread after the loop.
void EndUiThread();

// User input, in screen coordinates. Each sets the system activity event. Any thread.
enum class PointerAction { Down, Move, Up };
void InjectPointer(PointerAction action, int x, int y);
void InjectKey(UINT vk, bool down);
void InjectChar(wchar_t ch);

// The name of the auto-reset event that every user input sets (the registry names it under
// HKLM System\GWE "ActivityEvent").
inline constexpr wchar_t kActivityEventName[] = L"TQ.GWE.ActivityEvent";

// How many times the wait cursor is on (SetCursor with IDC_WAIT counts up, any other cursor
// counts down).
int WaitCursorCount();

// A message box as shown, for tests and for the display.
struct MessageBoxRecord {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT type;
};
// Answers every message box instead of showing it (null: show them). The hook runs on the
// user-interface thread, also for boxes asked for on another thread.
void SetMessageBoxHook(std::function<int(const MessageBoxRecord&)> hook);
// Sees every modal dialog after its initialisation; a value ends the dialog with it at once.
void SetDialogHook(std::function<std::optional<INT_PTR>(HWND dialog, int templateId)> hook);

// Sees each pointer message made from input (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, with
// the screen point and input time in the MSG) as it is taken off the queue by GetMessage or
// PeekMessage with PM_REMOVE, on the user-interface thread and before anyone dispatches it.
// Answering true takes the message: it is not returned. Gestures and pan scrolling watch the
// pointer stream through it. Null: none. ResetWindowSystem removes it.
using PointerFilter = std::function<bool(const MSG& msg)>;
void SetPointerFilter(PointerFilter filter);

// One line per window of the tree, depth-first in z-order from the top, indented by depth:
// class, id, text, rectangle (screen), visible, enabled, focus, capture.
struct WindowInfo {
    HWND hwnd;
    int depth;
    std::wstring className;
    int id;
    std::wstring text;
    RECT screenRect;
    RECT clientScreenRect;
    bool visible;
    bool enabled;
    bool focus;
    bool capture;
};
std::vector<WindowInfo> SnapshotWindowTree();
std::string DumpWindowTree();

// Windows from the bottom of the z-order to the top, each with the part of the screen it
// shows (its client area clipped to its ancestors), for composing the screen.
struct ComposedWindow {
    HWND hwnd;
    RECT clientScreenRect;  // where the client area is on the screen
    RECT visibleRect;       // that, clipped to the ancestors' client areas and the screen
    HBITMAP surface;        // the retained picture of the client area, may be null
    bool hasVerticalBar;
    RECT barScreenRect;
    int barThumbTop;  // relative to the bar
    int barThumbHeight;
};
std::vector<ComposedWindow> ComposeOrder();

// Windows of other processes (the running instance of the program): FindWindow asks `find`
// when no window of this process matches, and SetForegroundWindow hands a handle to
// `setForeground` first, which answers for the handles it made and gives nullopt for others.
struct ForeignWindowHandler {
    std::function<HWND(LPCWSTR className, LPCWSTR windowName)> find;
    std::function<std::optional<BOOL>(HWND hwnd)> setForeground;
};
void SetForeignWindowHandler(ForeignWindowHandler handler);
ForeignWindowHandler GetForeignWindowHandler();

// Destroys every window and forgets queued messages, timers, hot keys, focus, capture, the
// user-interface thread and the hooks. For tests.
void ResetWindowSystem();

}  // namespace platform
