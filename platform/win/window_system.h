#pragma once

// The state of the window system, private to platform/win. One mutex guards it all; it is
// held only while the state is read or changed, never while a window procedure runs, so a
// procedure may call back into the window system and other threads are never blocked by a
// long handler.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/event.h"
#include "platform/win/region.h"
#include "platform/win/system.h"
#include "platform/win/win_defs.h"

namespace platform::win_internal {

struct WindowClass {
    std::wstring name;
    WNDPROC proc = nullptr;
    UINT style = 0;
    HBRUSH background = nullptr;
};

struct ScrollBarState {
    int min = 0;
    int max = 0;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool shown = false;
};

struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<const WindowClass> cls;
    WNDPROC proc = nullptr;
    std::wstring text;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    HWND parent = nullptr;  // null for top-level windows
    HWND owner = nullptr;
    std::vector<HWND> children;  // z-order, topmost first
    RECT rect{};                 // in the parent's client coordinates (screen for top-level)
    LONG_PTR userData = 0;
    std::map<int, LONG_PTR> extra;  // dialog words
    HFONT font = nullptr;
    Region update;
    bool erase = false;
    std::uint64_t invalidations = 0;
    ScrollBarState vbar;
    ScrollBarState hbar;
    bool destroying = false;
    // Modal dialog state.
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
    // The retained picture of the client area (see paint.cpp); null until first painted.
    HBITMAP surface = nullptr;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    DWORD intervalMs;
    std::int64_t dueMs;
    TIMERPROC proc;
};

struct HotKey {
    HWND hwnd;
    int id;
    UINT modifiers;
    UINT vk;
};

enum class InputKind { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, Char };

struct InputEvent {
    InputKind kind;
    int x = 0;  // screen coordinates
    int y = 0;
    UINT code = 0;  // virtual key or character
    DWORD time = 0;
};

// A call that another thread asked the user-interface thread to run (a cross-thread send,
// UpdateWindow, a message box...). The caller waits on `done`.
struct PendingCall {
    std::function<void()> body;
    bool done = false;
};

struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::uint64_t wakeSeq = 0;

    // Slot i holds the window whose handle carries index i + 1; generations make a handle of
    // a destroyed window stay invalid after its slot is reused.
    struct Slot {
        std::shared_ptr<Window> window;
        std::uint32_t generation = 1;
    };
    std::vector<Slot> slots;
    std::vector<std::size_t> freeSlots;
    std::vector<HWND> topLevel;  // z-order, topmost first
    std::map<std::wstring, std::shared_ptr<const WindowClass>> classes;

    std::thread::id uiThread;
    bool haveUiThread = false;
    // The user-interface thread has left its message loop for good: calls that other threads
    // would have it run fail at once instead of waiting forever.
    bool uiEnded = false;

    std::deque<MSG> posted;
    std::deque<InputEvent> input;
    std::deque<std::shared_ptr<PendingCall>> calls;
    std::condition_variable callDone;
    bool quitPending = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimerId = 0x7F00;
    std::vector<HotKey> hotKeys;

    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    bool pointerDown = false;
    // Scroll-bar tracking by the pointer: the window whose bar is held, and how.
    HWND barTracking = nullptr;
    bool barThumb = false;
    int barGrabOffset = 0;

    int waitCursorCount = 0;
    HCURSOR cursor = nullptr;

    platform::DisplayDriver* driver = nullptr;
    Event activityEvent;

    std::function<int(const MessageBoxRecord&)> messageBoxHook;
    std::function<std::optional<INT_PTR>(HWND, int)> dialogHook;
    platform::PointerFilter pointerFilter;
};

State& S();

// Handle helpers: callers hold the mutex.
std::shared_ptr<Window> FindLocked(HWND hwnd);
std::shared_ptr<Window> Find(HWND hwnd);

HWND AllocateHandleLocked(const std::shared_ptr<Window>& window);
void FreeHandleLocked(HWND hwnd);
std::shared_ptr<Window> TopLevelOfLocked(std::shared_ptr<Window> w);

bool OnUiThread();
void SetUiThreadIfUnset();
// Runs `body` on the user-interface thread and waits for it; runs it at once when called
// there (or when no user-interface thread exists yet). After EndUiThread the body of another
// thread is not run at all.
void RunOnUiThread(const std::function<void()>& body);
// Wakes a thread waiting for messages. Callers hold the mutex.
void WakeLocked();
// Runs the calls that other threads queued for the user-interface thread.
void ServePendingCalls();

LRESULT CallProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wp, LPARAM lp);

// Client-area geometry, callers hold the mutex.
RECT ClientRectLocked(const Window& w);
POINT ClientOriginLocked(const Window& w);  // screen coordinates of client (0, 0)
bool VisibleLocked(const Window& w);        // the window and all its ancestors
int ScrollBarWidth();

// Paint state changes, callers hold the mutex.
void InvalidateLocked(Window& w, const RECT* rect, bool erase);
// The retained surface follows the client size; called after any size change.
void ReleaseSurface(Window& w);
// Makes GetDC of a window draw on its picture.
void InstallSurfaceProvider();
// Paints a message box window (see message_box.h).
void PaintMessageBox(HWND hwnd, const std::wstring& text, const std::wstring& caption, UINT type);
// Moves the retained picture inside `area` by (dx, dy).
void ScrollSurfaceLocked(Window& w, const RECT& area, int dx, int dy);

void SetActivityLocked();

HWND DesktopWindowLocked();
// The deepest visible window at a screen point; `onBar` tells whether the point is on its
// vertical scroll bar. With `stopAtDisabled` a disabled window takes the point from its
// children, and a disabled top-level window gives null (its input is dropped).
HWND HitTestLocked(int x, int y, bool* onBar, bool stopAtDisabled);
// Turns the front-most queued input event that matches into a message. Callers hold the
// mutex. With `commit` the event is taken off the queue and the routing state changes.
bool TakeInputLocked(MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool commit);
bool MatchesFilterLocked(const MSG& msg, HWND filter, UINT filterMin, UINT filterMax);
// DefWindowProc's erase: fills the update area with the class brush; 1 when it did.
LRESULT EraseWithClassBrush(HWND hwnd, HDC hdc);
// Thumb position and size on a shown vertical bar of a window `height` pixels high.
void ThumbGeometry(const ScrollBarState& bar, int height, int* top, int* length);

}  // namespace platform::win_internal
