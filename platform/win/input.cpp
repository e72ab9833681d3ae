/*
 * Turns injected pointer, key and character events into window messages and keeps focus, capture,
 * activation, hot keys and the cursor in the shared state S(). Each Inject function queues an
 * InputEvent under the state mutex, marks activity and wakes the loop; the *Locked functions
 * expect that mutex already held. TakeInputLocked routes the oldest event only when it is taken:
 * pointer events by capture or hit test, with a separate path for dragging a vertical scroll bar,
 * and keys to a hot key, the focus or the active window. Focus and activation changes run on the
 * user-interface thread and send their notifications after the lock is released.
 */
#include "platform/win/input.h"

#include <algorithm>

#include "platform/base/clock.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

using namespace platform::win_internal;

namespace platform::win_internal {
namespace {

// Children are tried in list order and the first visible one containing the point wins; the point
// is moved into the child's coordinates and the walk goes on inside it. A disabled child under the
// point ends the walk at its parent when stopAtDisabled is set. Example: a child at left 10 and a
// point at x 25 gives cx 15; with a client width of 14 the point is on its scroll bar and the
// child itself is the answer.
HWND HitChildrenLocked(const std::shared_ptr<Window>& w, int x, int y, bool stopAtDisabled) {
    // x, y relative to w's client area.
    for (HWND h : w->children) {
        auto c = FindLocked(h);
        if (!c || !(c->style & WS_VISIBLE)) {
            continue;
        }
        const RECT& r = c->rect;
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) {
            continue;
        }
        if (stopAtDisabled && (c->style & WS_DISABLED)) {
            return w->hwnd;
        }
        const RECT client = ClientRectLocked(*c);
        const int cx = x - r.left, cy = y - r.top;
        if (cx >= client.right) {
            return h;  // on its scroll bar
        }
        return HitChildrenLocked(c, cx, cy, stopAtDisabled);
    }
    return w->hwnd;
}

}  // namespace

// Top-level windows are tried front first; SetActiveWindow keeps the active one at the front. A
// disabled top-level window under the point yields null, so the point reaches no window, not even
// one behind it. onBar is set when the hit window shows a vertical bar and the point lies at or
// right of its client width.
HWND HitTestLocked(int x, int y, bool* onBar, bool stopAtDisabled) {
    *onBar = false;
    for (HWND h : S().topLevel) {
        auto w = FindLocked(h);
        if (!w || !(w->style & WS_VISIBLE)) {
            continue;
        }
        const RECT& r = w->rect;
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) {
            continue;
        }
        if (stopAtDisabled && (w->style & WS_DISABLED)) {
            return nullptr;
        }
        HWND hit = HitChildrenLocked(w, x - r.left, y - r.top, stopAtDisabled);
        if (auto target = FindLocked(hit); target && target->vbar.shown) {
            const POINT origin = ClientOriginLocked(*target);
            *onBar = x - origin.x >= ClientRectLocked(*target).right;
        }
        return hit;
    }
    return nullptr;
}

// Example: min 0, max 99, page 10 and height 200 give range 100, length 200*10/100 = 20 (kept
// between the smaller of height and bar width, and height) and span 90; pos 45 then puts the top
// at 45*180/90 = 90. A page of 0 gives the minimum length. The products are taken in long long, so
// height*page and pos*(height-len) cannot overflow int.
void ThumbGeometry(const ScrollBarState& bar, int height, int* top, int* length) {
    const long long range = static_cast<long long>(bar.max) - bar.min + 1;
    const int minLength = std::min(height, ScrollBarWidth());
    long long len =
        bar.page > 0 && range > 0 ? height * static_cast<long long>(bar.page) / range : minLength;
    len = std::clamp<long long>(len, minLength, height);
    const long long span = range - std::max<long long>(bar.page, 1);
    *length = static_cast<int>(len);
    *top = span > 0 ? static_cast<int>((bar.pos - bar.min) * (height - len) / span) : 0;
}

namespace {

// Inverts ThumbGeometry with rounding to the nearest step: height 200, length 20, span 90 and
// thumbTop 90 give (8100 + 90) / 180 = 45. The result is clamped to min..min+span, and a thumb
// that fills the track always gives min.
int ThumbToPos(const ScrollBarState& bar, int height, int thumbTop) {
    int top, length;
    ThumbGeometry(bar, height, &top, &length);
    const long long range = static_cast<long long>(bar.max) - bar.min + 1;
    const long long span = range - std::max<long long>(bar.page, 1);
    if (height <= length || span <= 0) {
        return bar.min;
    }
    long long pos = bar.min + (static_cast<long long>(thumbTop) * span + (height - length) / 2) /
                                  (height - length);
    return static_cast<int>(std::clamp<long long>(pos, bar.min, bar.min + span));
}

// With commit false it only computes the message, changing no state, so TakeInputLocked can test a
// message against the filter first; with commit true it also applies the press, drag and release
// state.
bool RoutePointerLocked(const InputEvent& e, MSG* out, bool commit) {
    State& s = S();
    const POINT pt{e.x, e.y};
    // While a scroll bar is tracked, every event but a press goes to that bar whatever lies under
    // the point.
    if (s.barTracking && e.kind != InputKind::PointerDown) {
        auto w = FindLocked(s.barTracking);
        if (!w) {
            if (commit) {
                s.barTracking = nullptr;
            }
            return false;
        }
        const POINT origin = ClientOriginLocked(*w);
        const int height = w->rect.bottom - w->rect.top;
        if (e.kind == InputKind::PointerMove) {
            // After a press on the track outside the thumb, moves produce no message.
            if (!s.barThumb) {
                return false;
            }
            // The grab offset keeps the point where the thumb was grabbed under the finger while
            // it moves.
            const int pos = ThumbToPos(w->vbar, height, e.y - origin.y - s.barGrabOffset);
            if (commit) {
                w->vbar.trackPos = pos;
            }
            *out = MSG{w->hwnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, pos), 0, e.time, pt};
            return true;
        }
        // A thumb drag ends with SB_THUMBPOSITION at the last tracked position, and SB_ENDSCROLL
        // is queued at the front of the posted messages so it comes straight after; a track press
        // ends with SB_ENDSCROLL alone.
        const WORD code = s.barThumb ? SB_THUMBPOSITION : SB_ENDSCROLL;
        *out = MSG{w->hwnd, WM_VSCROLL, MAKEWPARAM(code, s.barThumb ? w->vbar.trackPos : 0),
                   0,       e.time,     pt};
        if (commit) {
            if (s.barThumb) {
                s.posted.push_front(
                    MSG{w->hwnd, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0, e.time, pt});
            }
            s.barTracking = nullptr;
            s.pointerDown = false;
        }
        return true;
    }
    HWND target = nullptr;
    bool onBar = false;
    // Capture overrides the hit test and leaves onBar false, so a press on a captured window's bar
    // arrives as WM_LBUTTONDOWN.
    if (FindLocked(s.capture)) {
        target = s.capture;
    } else {
        target = HitTestLocked(e.x, e.y, &onBar, /*stopAtDisabled=*/true);
    }
    auto w = FindLocked(target);
    if (!w) {
        return false;
    }
    const POINT origin = ClientOriginLocked(*w);
    if (e.kind == InputKind::PointerDown && onBar) {
        const int height = w->rect.bottom - w->rect.top;
        int top, length;
        ThumbGeometry(w->vbar, height, &top, &length);
        const int y = e.y - origin.y;
        // A press on the thumb only starts tracking (a WM_NULL message); above the thumb it pages
        // up, below it pages down. trackPos starts at the bar's current position.
        const bool thumb = y >= top && y < top + length;
        if (commit) {
            s.barTracking = target;
            s.barThumb = thumb;
            s.barGrabOffset = y - top;
            s.pointerDown = true;
            w->vbar.trackPos = w->vbar.pos;
        }
        if (thumb) {
            *out = MSG{target, WM_NULL, 0, 0, e.time, pt};
        } else {
            *out = MSG{target, WM_VSCROLL, MAKEWPARAM(y < top ? SB_PAGEUP : SB_PAGEDOWN, 0),
                       0,      e.time,     pt};
        }
        return true;
    }
    UINT message;
    // Press and move carry MK_LBUTTON and a release none; lParam holds the point in the target's
    // client coordinates and pt the screen point.
    WPARAM keys = MK_LBUTTON;
    switch (e.kind) {
        case InputKind::PointerDown:
            message = WM_LBUTTONDOWN;
            if (commit) {
                s.pointerDown = true;
            }
            break;
        case InputKind::PointerMove:
            // A touch screen knows no hovering: moves count only while pressed.
            if (!s.pointerDown) {
                return false;
            }
            message = WM_MOUSEMOVE;
            break;
        default:
            message = WM_LBUTTONUP;
            keys = 0;
            if (commit) {
                s.pointerDown = false;
            }
            break;
    }
    *out = MSG{target, message, keys, MAKELPARAM(e.x - origin.x, e.y - origin.y), e.time, pt};
    return true;
}

// Hot keys are checked for key presses and releases only; characters go straight to the focus.
bool RouteKeyLocked(const InputEvent& e, MSG* out) {
    State& s = S();
    if (e.kind != InputKind::Char) {
        const bool up = e.kind == InputKind::KeyUp;
        // The newest registration of a key wins.
        for (auto it = s.hotKeys.rbegin(); it != s.hotKeys.rend(); ++it) {
            // Registrations whose window is gone are skipped but stay in the list.
            if (it->vk != e.code || !FindLocked(it->hwnd)) {
                continue;
            }
            if (up && !(it->modifiers & MOD_KEYUP)) {
                return false;  // its press went to the hot key, so its release goes nowhere
            }
            // The registered modifiers are passed with MOD_KEYUP only on a release: a key
            // registered with MOD_KEYUP gives mods without it when pressed and with it when
            // released.
            const UINT mods = (it->modifiers & ~MOD_KEYUP) | (up ? MOD_KEYUP : 0);
            *out = MSG{it->hwnd,
                       WM_HOTKEY,
                       static_cast<WPARAM>(it->id),
                       MAKELPARAM(static_cast<int>(mods), static_cast<int>(e.code)),
                       e.time,
                       {0, 0}};
            return true;
        }
    }
    // The focused window, else the active window; with neither the key is dropped.
    HWND target = FindLocked(s.focus) ? s.focus : (FindLocked(s.active) ? s.active : nullptr);
    if (!target) {
        return false;
    }
    switch (e.kind) {
        case InputKind::KeyDown:
            *out = MSG{target, WM_KEYDOWN, e.code, 1, e.time, {0, 0}};
            break;
        case InputKind::KeyUp:
            *out = MSG{target, WM_KEYUP, e.code, static_cast<LPARAM>(0xC0000001u), e.time, {0, 0}};
            break;
        default:
            *out = MSG{target, WM_CHAR, e.code, 1, e.time, {0, 0}};
            break;
    }
    return true;
}

}  // namespace

// An event that routes nowhere is dropped and the next one tried. A message that fails the filter
// returns false and leaves its event queued, so later events wait behind it and order is kept.
// With commit false the message is only looked at: nothing is popped and no state changes.
bool TakeInputLocked(MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool commit) {
    State& s = S();
    while (!s.input.empty()) {
        // Input is routed in arrival order at the moment it is taken, so that capture and
        // focus set by an earlier event decide where a later one goes.
        const InputEvent e = s.input.front();
        MSG m;
        const bool pointer = e.kind == InputKind::PointerDown || e.kind == InputKind::PointerMove ||
                             e.kind == InputKind::PointerUp;
        const bool routed = pointer ? RoutePointerLocked(e, &m, false) : RouteKeyLocked(e, &m);
        if (!routed) {
            s.input.pop_front();
            continue;
        }
        if (!MatchesFilterLocked(m, filter, filterMin, filterMax)) {
            return false;
        }
        if (commit) {
            if (pointer) {
                // Routed again with commit true to apply the state; the lock is held throughout,
                // so this gives the same message. Key routing changes no state and runs once.
                RoutePointerLocked(e, &m, true);
            }
            s.input.pop_front();
        }
        // A thumb grab yields WM_NULL: a peek still reports it, while a take consumes it and goes
        // on to the next event.
        if (m.message == WM_NULL) {
            if (!commit) {
                *out = m;
                return true;
            }
            continue;  // a thumb grab: state only
        }
        *out = m;
        return true;
    }
    return false;
}

}  // namespace platform::win_internal

namespace platform {

void InjectPointer(PointerAction action, int x, int y) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    InputKind kind = action == PointerAction::Down   ? InputKind::PointerDown
                     : action == PointerAction::Move ? InputKind::PointerMove
                                                     : InputKind::PointerUp;
    // The time stamp is taken at injection, not when the event is routed.
    s.input.push_back(InputEvent{kind, x, y, 0, platform::GetTickCount()});
    SetActivityLocked();
    WakeLocked();
}

void InjectKey(UINT vk, bool down) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.input.push_back(InputEvent{down ? InputKind::KeyDown : InputKind::KeyUp, 0, 0, vk,
                                 platform::GetTickCount()});
    SetActivityLocked();
    WakeLocked();
}

void InjectChar(wchar_t ch) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.input.push_back(
        InputEvent{InputKind::Char, 0, 0, static_cast<UINT>(ch), platform::GetTickCount()});
    SetActivityLocked();
    WakeLocked();
}

int WaitCursorCount() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().waitCursorCount;
}

}  // namespace platform

// Off the user-interface thread the call is forwarded there. Focusing a window first activates its
// top-level window; the same window again sends nothing, and null clears the focus with only
// WM_KILLFOCUS sent.
HWND SetFocus(HWND hwnd) {
    if (!OnUiThread()) {
        HWND result = nullptr;
        RunOnUiThread([&] { result = SetFocus(hwnd); });
        return result;
    }
    State& s = S();
    if (hwnd) {
        std::shared_ptr<Window> top;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            auto w = FindLocked(hwnd);
            if (!w) {
                return nullptr;
            }
            top = TopLevelOfLocked(w);
        }
        if (top && GetActiveWindow() != top->hwnd) {
            SetActiveWindow(top->hwnd);
        }
    }
    HWND previous;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        previous = FindLocked(s.focus) ? s.focus : nullptr;
        if (previous == hwnd) {
            return previous;
        }
        s.focus = hwnd;
    }
    if (auto p = Find(previous)) {
        CallProc(p, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    // WM_SETFOCUS is sent only if the WM_KILLFOCUS handler left the focus on `hwnd`.
    if (auto w = Find(hwnd); w && GetFocus() == hwnd) {
        CallProc(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(IsWindow(previous) ? previous : nullptr),
                 0);
    }
    return IsWindow(previous) ? previous : nullptr;
}

HWND GetFocus() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return FindLocked(S().focus) ? S().focus : nullptr;
}

// An unknown window returns null and leaves the capture unchanged; a different previous holder
// gets WM_CAPTURECHANGED with the new one in lParam. Unlike SetFocus, this is not forwarded to the
// user-interface thread.
HWND SetCapture(HWND hwnd) {
    State& s = S();
    HWND previous;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (hwnd && !FindLocked(hwnd)) {
            return nullptr;
        }
        previous = FindLocked(s.capture) ? s.capture : nullptr;
        s.capture = hwnd;
    }
    if (previous && previous != hwnd) {
        SendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    return previous;
}

BOOL ReleaseCapture() {
    State& s = S();
    HWND previous;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        previous = FindLocked(s.capture) ? s.capture : nullptr;
        s.capture = nullptr;
    }
    if (previous) {
        SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return FindLocked(S().capture) ? S().capture : nullptr;
}

// A child is resolved to its top-level window, which then moves to the front of the top-level list
// that hit testing walks; the desktop window keeps its place.
HWND SetActiveWindow(HWND hwnd) {
    if (!OnUiThread()) {
        HWND result = nullptr;
        RunOnUiThread([&] { result = SetActiveWindow(hwnd); });
        return result;
    }
    State& s = S();
    HWND previous;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (hwnd) {
            auto w = FindLocked(hwnd);
            if (!w) {
                return nullptr;
            }
            hwnd = TopLevelOfLocked(w)->hwnd;
        }
        previous = FindLocked(s.active) ? s.active : nullptr;
        if (previous == hwnd) {
            return previous;
        }
        s.active = hwnd;
        if (hwnd && hwnd != DesktopWindowLocked()) {
            auto& list = s.topLevel;
            list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
            list.insert(list.begin(), hwnd);
        }
    }
    // The previous window is deactivated first; the new one gets its messages only if still active
    // after that.
    if (auto p = Find(previous)) {
        CallProc(p, WM_NCACTIVATE, FALSE, 0);
        CallProc(p, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
    }
    if (auto w = Find(hwnd); w && GetActiveWindow() == hwnd) {
        CallProc(w, WM_NCACTIVATE, TRUE, 0);
        CallProc(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(previous));
    }
    return previous;
}

HWND GetActiveWindow() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return FindLocked(S().active) ? S().active : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
    const auto foreign = platform::GetForeignWindowHandler();
    // The foreign handler answers for handles it knows, such as windows of another process; an
    // empty answer falls through to this process's windows.
    if (foreign.setForeground) {
        if (auto answer = foreign.setForeground(hwnd)) {
            return *answer;
        }
    }
    if (!IsWindow(hwnd)) {
        return FALSE;
    }
    if (!OnUiThread()) {
        BOOL result = FALSE;
        RunOnUiThread([&] { result = SetForegroundWindow(hwnd); });
        return result;
    }
    // Activates the window here, then asks the display driver to raise the real window, or to
    // minimize it when the desktop was brought forward.
    SetActiveWindow(hwnd);
    platform::DisplayDriver* driver;
    HWND desktop;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        driver = S().driver;
        desktop = DesktopWindowLocked();
    }
    if (driver) {
        // The desktop in front means the program went to the background.
        if (hwnd == desktop) {
            driver->Minimize();
        } else {
            driver->Raise();
        }
    }
    return TRUE;
}

HWND GetForegroundWindow() {
    return GetActiveWindow();
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!FindLocked(hwnd)) {
        return FALSE;
    }
    // A registration with the same window and id is replaced and moved to the end, which makes it
    // the newest; RouteKeyLocked lets the newest registration of a key win.
    s.hotKeys.erase(std::remove_if(s.hotKeys.begin(), s.hotKeys.end(),
                                   [&](const HotKey& k) { return k.hwnd == hwnd && k.id == id; }),
                    s.hotKeys.end());
    s.hotKeys.push_back(HotKey{hwnd, id, modifiers, vk});
    return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto before = s.hotKeys.size();
    s.hotKeys.erase(std::remove_if(s.hotKeys.begin(), s.hotKeys.end(),
                                   [&](const HotKey& k) { return k.hwnd == hwnd && k.id == id; }),
                    s.hotKeys.end());
    // FALSE when no registration matched.
    return s.hotKeys.size() != before ? TRUE : FALSE;
}

HCURSOR LoadCursor(void*, LPCWSTR name) {
    // The handle is the resource name pointer itself and is compared by identity; any other name
    // gives null.
    if (name == IDC_WAIT || name == IDC_ARROW) {
        return reinterpret_cast<HCURSOR>(const_cast<wchar_t*>(name));
    }
    return nullptr;
}

// Wait cursors are counted: each SetCursor(wait) adds one, any other cursor takes one away (never
// below zero) and is stored as the cursor shown afterwards. Example: wait, wait, then arrow leaves
// a count of 1, so wait is still shown and the third call returns wait. The display driver is told
// only when called on the user-interface thread.
HCURSOR SetCursor(HCURSOR cursor) {
    State& s = S();
    HCURSOR previous;
    platform::DisplayDriver* driver;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const HCURSOR wait = reinterpret_cast<HCURSOR>(const_cast<wchar_t*>(IDC_WAIT));
        previous = s.waitCursorCount > 0 ? wait : s.cursor;
        if (cursor == wait) {
            ++s.waitCursorCount;
        } else {
            if (s.waitCursorCount > 0) {
                --s.waitCursorCount;
            }
            s.cursor = cursor;
        }
        WakeLocked();
        driver = s.driver;
    }
    if (driver && OnUiThread()) {
        driver->CursorChanged();
    }
    return previous;
}
