/*
 * Implements window lifetime, hierarchy, geometry, visibility and per-window data on one shared
 * state object. That object holds the class table, the top-level list, each window's child list,
 * and the focus, capture and active handles. Calls that change windows run on the UI thread;
 * called off it, they forward themselves through RunOnUiThread and return what that run produced.
 * Throughout, state is read or changed under the state's mutex, which is released before window
 * procedures run through CallProc, because those procedures call back into these functions. Every
 * sibling list keeps the top of the z-order at its front.
 */
#include "platform/win/window.h"

#include <algorithm>
#include <cwchar>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "platform/win/paint.h"
#include "platform/win/window_system.h"

using namespace platform::win_internal;

namespace {

// Returns the list that holds w: its parent's child list, or the top-level list when w has no
// parent or the parent handle no longer resolves. The caller must hold the mutex, and the
// reference is only good while the mutex stays held.
std::vector<HWND>& SiblingsLocked(const Window& w) {
    if (w.parent) {
        if (auto p = FindLocked(w.parent)) {
            return p->children;
        }
    }
    return S().topLevel;
}

// Removes every occurrence of w's handle from that list; if the handle is missing, the list is
// left as is.
void UnlinkLocked(const Window& w) {
    auto& list = SiblingsLocked(w);
    list.erase(std::remove(list.begin(), list.end(), w.hwnd), list.end());
}

// Compares only right and bottom, the fields that WM_SIZE packs as the client's width and height.
// The lock covers the read and is released before the procedure runs.
void SendSizeIfChanged(const std::shared_ptr<Window>& w, const RECT& oldClient) {
    RECT client;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        client = ClientRectLocked(*w);
    }
    if (client.right != oldClient.right || client.bottom != oldClient.bottom) {
        CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    }
}

// The window that becomes active when `gone` stops being shown: its owner when it can take
// it, else the topmost other visible, enabled top-level window.
HWND NextActiveLocked(HWND gone, HWND owner) {
    if (auto o = FindLocked(owner)) {
        if ((o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) {
            return owner;
        }
    }
    // Walks from the front, so the first match is the highest in z-order. Windows with
    // WS_EX_NOACTIVATE are skipped here, while an owner is taken whatever its extended style.
    for (HWND h : S().topLevel) {
        auto w = FindLocked(h);
        if (h != gone && w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) &&
            !(w->exStyle & WS_EX_NOACTIVATE)) {
            return h;
        }
    }
    return nullptr;
}

// Marks w first so that recursive and reentrant destroy calls skip it. It then sends WM_DESTROY to
// a parent before its children and WM_NCDESTROY to each child before its parent. Only after that
// does it drop the handle, its timers and hot keys, and any focus, capture or bar tracking it
// held. The child list is copied because procedures may change it while they run.
void DestroyTree(const std::shared_ptr<Window>& w) {
    w->destroying = true;
    CallProc(w, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        children = w->children;
    }
    for (HWND child : children) {
        if (auto c = Find(child); c && !c->destroying) {
            DestroyTree(c);
        }
    }
    CallProc(w, WM_NCDESTROY, 0, 0);
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    UnlinkLocked(*w);
    const HWND h = w->hwnd;
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                  [&](const Timer& t) { return t.hwnd == h; }),
                   s.timers.end());
    s.hotKeys.erase(std::remove_if(s.hotKeys.begin(), s.hotKeys.end(),
                                   [&](const HotKey& k) { return k.hwnd == h; }),
                    s.hotKeys.end());
    if (s.focus == h) {
        s.focus = nullptr;
    }
    if (s.capture == h) {
        s.capture = nullptr;
    }
    if (s.barTracking == h) {
        s.barTracking = nullptr;
    }
    ReleaseSurface(*w);
    FreeHandleLocked(h);
}

}  // namespace

// Fails on a missing name or procedure, or on a name already registered. The atom is derived from
// the class count after insertion, so the first class in an empty table gets 0xC001.
ATOM RegisterClass(const WNDCLASSW* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        return 0;
    }
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.classes.count(wc->lpszClassName)) {
        return 0;
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = wc->lpszClassName;
    cls->proc = wc->lpfnWndProc;
    cls->style = wc->style;
    cls->background = wc->hbrBackground;
    s.classes[cls->name] = cls;
    return static_cast<ATOM>(0xC000 + s.classes.size());
}

// Windows already created keep their class through their shared pointer, so only later
// CreateWindowEx calls stop finding the name.
BOOL UnregisterClass(LPCWSTR className) {
    if (!className) {
        return FALSE;
    }
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.classes.erase(className) ? TRUE : FALSE;
}

// Copies at most maxCount - 1 characters and terminates the buffer: with maxCount 4 and a
// 6-character name, it writes 3 characters and returns 3.
int GetClassName(HWND hwnd, LPWSTR buffer, int maxCount) {
    auto w = Find(hwnd);
    if (!w || !buffer || maxCount <= 0) {
        return 0;
    }
    const std::wstring& name = w->cls->name;
    const int n = std::min<int>(static_cast<int>(name.size()), maxCount - 1);
    std::wmemcpy(buffer, name.data(), n);
    buffer[n] = L'\0';
    return n;
}

HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, void* instance, void* param) {
    // The first thread to create a window becomes the UI thread when none is set yet; every later
    // call from another thread is forwarded to it.
    SetUiThreadIfUnset();
    if (!OnUiThread()) {
        HWND result = nullptr;
        RunOnUiThread([&] {
            result = CreateWindowEx(exStyle, className, windowName, style, x, y, width, height,
                                    parent, menu, instance, param);
        });
        return result;
    }
    if (!className) {
        return nullptr;
    }
    State& s = S();
    auto w = std::make_shared<Window>();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.classes.find(className);
        if (it == s.classes.end()) {
            return nullptr;
        }
        w->cls = it->second;
        w->proc = it->second->proc;
        w->text = windowName ? windowName : L"";
        // The window starts hidden whatever the style says, so that the ShowWindow at the end sees
        // a real change of state and sends WM_SHOWWINDOW and activates.
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        if (style & WS_CHILD) {
            auto p = FindLocked(parent);
            if (!p) {
                return nullptr;
            }
            w->parent = parent;
            // A child's id is the integer value of the menu argument.
            w->id = static_cast<int>(reinterpret_cast<std::intptr_t>(menu));
        } else if (auto p = FindLocked(parent)) {
            // An owner is always a top-level window, found by climbing from the given parent.
            w->owner = TopLevelOfLocked(p)->hwnd;
        }
        const RECT work = platform::WorkArea();
        if (x == CW_USEDEFAULT) {
            x = (style & WS_CHILD) ? 0 : work.left;
            y = (style & WS_CHILD) ? 0 : work.top;
        }
        if (width == CW_USEDEFAULT) {
            width = (style & WS_CHILD) ? 0 : work.right - work.left;
            height = (style & WS_CHILD) ? 0 : work.bottom - work.top;
        }
        // A negative width or height becomes zero, so right and bottom never lie left of or above
        // the origin: for x 10 and width -5, the rect spans 10 to 10.
        w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        AllocateHandleLocked(w);
        // The new handle goes to the front of its sibling list, which puts it on top of the
        // z-order. The parent lookup here cannot fail, because it succeeded above under the same
        // lock.
        auto& siblings = w->parent ? FindLocked(w->parent)->children : s.topLevel;
        siblings.insert(siblings.begin(), w->hwnd);
    }
    const HWND hwnd = w->hwnd;
    CREATESTRUCTW cs{param,      menu,      parent, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    // The handle is live from here on, so a failing answer destroys it through DestroyWindow,
    // which also delivers WM_DESTROY and WM_NCDESTROY.
    if (!CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The procedure may have destroyed the window itself during creation, so each later step
    // checks IsWindow again.
    if (!IsWindow(hwnd)) {
        return nullptr;
    }
    RECT client;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        client = ClientRectLocked(*w);
    }
    CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    CallProc(w, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
    if ((style & WS_VISIBLE) && IsWindow(hwnd)) {
        ShowWindow(hwnd, SW_SHOW);
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    if (!OnUiThread()) {
        BOOL result = FALSE;
        RunOnUiThread([&] { result = DestroyWindow(hwnd); });
        return result;
    }
    auto w = Find(hwnd);
    // A window already being destroyed returns FALSE, which ends the recursion when a procedure
    // calls DestroyWindow again from WM_DESTROY.
    if (!w || w->destroying) {
        return FALSE;
    }
    State& s = S();
    // Owned windows go first, as their owner's children do.
    std::vector<HWND> owned;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (HWND h : s.topLevel) {
            auto t = FindLocked(h);
            if (t && t->owner == hwnd) {
                owned.push_back(h);
            }
        }
    }
    for (HWND h : owned) {
        DestroyWindow(h);
    }
    // The successor is chosen before destruction, while the window's owner is still linked, and
    // activated afterwards, once s.active no longer names the dead handle.
    bool wasActive;
    HWND next = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        wasActive = s.active == hwnd;
        if (wasActive) {
            next = NextActiveLocked(hwnd, w->owner);
        }
    }
    DestroyTree(w);
    if (wasActive) {
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // Checked again because a procedure may have activated another window during
            // destruction.
            if (s.active == hwnd) {
                s.active = nullptr;
            }
        }
        if (next) {
            SetActiveWindow(next);
        }
    }
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return Find(hwnd) ? TRUE : FALSE;
}

// Gives the default answer for the messages the program relies on, and returns 0 for any other
// message or for an unknown handle.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto w = Find(hwnd);
    if (!w) {
        return 0;
    }
    State& s = S();
    switch (msg) {
        case WM_NCCREATE:
            return TRUE;
        case WM_SETTEXT: {
            std::lock_guard<std::mutex> lock(s.mutex);
            w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
            return TRUE;
        }
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<LPWSTR>(lParam);
            if (!buffer || wParam == 0) {
                return 0;
            }
            std::lock_guard<std::mutex> lock(s.mutex);
            // Copies at most wParam - 1 characters and returns the count written, not the full
            // length: for a 10-character text and wParam 4, it writes 3 characters and a
            // terminator.
            const std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
            std::wmemcpy(buffer, w->text.data(), n);
            buffer[n] = L'\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH: {
            std::lock_guard<std::mutex> lock(s.mutex);
            return static_cast<LRESULT>(w->text.size());
        }
        case WM_SETFONT: {
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                w->font = reinterpret_cast<HFONT>(wParam);
            }
            // A nonzero low word of lParam asks for a redraw, so the whole window is invalidated
            // with erase.
            if (LOWORD(lParam)) {
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        }
        case WM_GETFONT: {
            std::lock_guard<std::mutex> lock(s.mutex);
            return reinterpret_cast<LRESULT>(w->font);
        }
        // Destroying is only the default; a procedure that handles WM_CLOSE itself can keep the
        // window open.
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return EraseWithClassBrush(hwnd, reinterpret_cast<HDC>(wParam));
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) {
                HWND focus = GetFocus();
                // IsChild returns FALSE for a null focus, so when nothing has focus, the activated
                // window takes it.
                if (focus != hwnd && !IsChild(hwnd, focus)) {
                    SetFocus(hwnd);
                }
            }
            return 0;
        case WM_NCACTIVATE:
            return TRUE;
        case WM_GESTURE: {
            if (wParam == GID_BEGIN || wParam == GID_END) {
                return 0;
            }
            // A window without WS_CHILD answers 0 itself, so a gesture bubbles up through parents
            // and stops at the first top-level window.
            HWND parent = (w->style & WS_CHILD) ? w->parent : nullptr;
            return parent ? SendMessage(parent, WM_GESTURE, wParam, lParam) : 0;
        }
        default:
            return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Returns a child's parent, a popup's owner, or null for an overlapped top-level window even when
// it has an owner.
HWND GetParent(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) {
        return nullptr;
    }
    if (w->style & WS_CHILD) {
        return w->parent;
    }
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto w = FindLocked(hwnd);
    if (!w) {
        return nullptr;
    }
    if (cmd == GW_CHILD) {
        return w->children.empty() ? nullptr : w->children.front();
    }
    if (cmd == GW_OWNER) {
        return w->owner;
    }
    // For a window missing from its sibling list, NEXT and PREV answer null while FIRST and LAST
    // still report the list's ends.
    const auto& list = SiblingsLocked(*w);
    auto it = std::find(list.begin(), list.end(), hwnd);
    switch (cmd) {
        case GW_HWNDFIRST:
            return list.empty() ? nullptr : list.front();
        case GW_HWNDLAST:
            return list.empty() ? nullptr : list.back();
        case GW_HWNDNEXT:
            return (it == list.end() || it + 1 == list.end()) ? nullptr : *(it + 1);
        case GW_HWNDPREV:
            return (it == list.end() || it == list.begin()) ? nullptr : *(it - 1);
        default:
            return nullptr;
    }
}

HWND GetDesktopWindow() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return DesktopWindowLocked();
}

// Climbs parent links, so any descendant counts, not only direct children; a window is never its
// own child here.
BOOL IsChild(HWND parent, HWND hwnd) {
    if (!parent || !hwnd) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(S().mutex);
    auto w = FindLocked(hwnd);
    while (w && w->parent) {
        if (w->parent == parent) {
            return TRUE;
        }
        w = FindLocked(w->parent);
    }
    return FALSE;
}

// Searches direct children only, from the front, so with duplicate ids the one highest in z-order
// wins.
HWND GetDlgItem(HWND parent, int id) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto p = FindLocked(parent);
    if (!p) {
        return nullptr;
    }
    for (HWND child : p->children) {
        auto c = FindLocked(child);
        if (c && c->id == id) {
            return child;
        }
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    auto w = Find(hwnd);
    return w ? w->id : 0;
}

// Null arguments match anything, and only top-level windows are searched. When none matches, the
// query goes to the foreign window handler, if one is installed, after the lock has been released.
HWND FindWindow(LPCWSTR className, LPCWSTR windowName) {
    State& s = S();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (HWND h : s.topLevel) {
            auto w = FindLocked(h);
            if (!w) {
                continue;
            }
            if (className && w->cls->name != className) {
                continue;
            }
            if (windowName && w->text != windowName) {
                continue;
            }
            return h;
        }
    }
    const auto foreign = platform::GetForeignWindowHandler();
    return foreign.find ? foreign.find(className, windowName) : nullptr;
}

// Never changes z-order or activation; a repaint of FALSE maps to SWP_NOREDRAW.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!OnUiThread()) {
        BOOL result = FALSE;
        RunOnUiThread([&] { result = SetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags); });
        return result;
    }
    auto w = Find(hwnd);
    if (!w) {
        return FALSE;
    }
    State& s = S();
    RECT oldClient;
    bool moved, shownChanged = false, nowVisible;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        oldClient = ClientRectLocked(*w);
        RECT r = w->rect;
        // Position is applied first, keeping the old size, and then size is applied from the new
        // left and top, so a move and a resize happen in one step.
        if (!(flags & SWP_NOMOVE)) {
            const LONG width = r.right - r.left, height = r.bottom - r.top;
            r = RECT{x, y, x + width, y + height};
        }
        if (!(flags & SWP_NOSIZE)) {
            r.right = r.left + std::max(cx, 0);
            r.bottom = r.top + std::max(cy, 0);
        }
        // Only the top-left decides whether the window moved, so a pure resize sends no WM_MOVE.
        moved = r.left != w->rect.left || r.top != w->rect.top;
        w->rect = r;
        if (!(flags & SWP_NOZORDER)) {
            auto& list = SiblingsLocked(*w);
            list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
            if (insertAfter == HWND_BOTTOM) {
                list.push_back(hwnd);
            } else {
                auto it = std::find(list.begin(), list.end(), insertAfter);
                list.insert(it == list.end() ? list.begin() : it + 1, hwnd);
            }
        }
        const bool wasVisible = w->style & WS_VISIBLE;
        // These flags change the visible bit without activating anything, unlike ShowWindow.
        if (flags & SWP_SHOWWINDOW) {
            w->style |= WS_VISIBLE;
        }
        if (flags & SWP_HIDEWINDOW) {
            w->style &= ~WS_VISIBLE;
        }
        nowVisible = w->style & WS_VISIBLE;
        shownChanged = wasVisible != nowVisible;
        const RECT client = ClientRectLocked(*w);
        const bool resized = client.right != oldClient.right || client.bottom != oldClient.bottom;
        // A new size leaves nothing of the old picture usable, whatever SWP_NOREDRAW says.
        if (resized || (shownChanged && nowVisible) || (!(flags & SWP_NOREDRAW) && moved)) {
            InvalidateLocked(*w, nullptr, true);
        }
        WakeLocked();
    }
    // Notifications go out after the lock is released, in this order: show change, move, size.
    if (shownChanged) {
        CallProc(w, WM_SHOWWINDOW, nowVisible, 0);
    }
    if (moved) {
        CallProc(w, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
    }
    SendSizeIfChanged(w, oldClient);
    return TRUE;
}

// Returns whether the window was visible before, and returns at once, without messages, when the
// state already matches.
BOOL ShowWindow(HWND hwnd, int cmd) {
    if (!OnUiThread()) {
        BOOL result = FALSE;
        RunOnUiThread([&] { result = ShowWindow(hwnd, cmd); });
        return result;
    }
    auto w = Find(hwnd);
    if (!w) {
        return FALSE;
    }
    State& s = S();
    const bool show = cmd != SW_HIDE;
    bool was;
    bool topLevel;
    HWND next = nullptr;
    bool wasActive = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        was = w->style & WS_VISIBLE;
        topLevel = !w->parent;
        if (was == show) {
            return was ? TRUE : FALSE;
        }
        if (show) {
            w->style |= WS_VISIBLE;
            // Showing invalidates the whole window. Hiding does not, but if the hidden window was
            // active, its successor is chosen while the lock is still held.
            InvalidateLocked(*w, nullptr, true);
        } else {
            w->style &= ~WS_VISIBLE;
            wasActive = s.active == hwnd;
            if (wasActive) {
                next = NextActiveLocked(hwnd, w->owner);
            }
        }
        WakeLocked();
    }
    CallProc(w, WM_SHOWWINDOW, show, 0);
    // Only showing a top-level window activates it. Hiding the active window passes activation to
    // the chosen successor, which is null when none qualified.
    if (topLevel && show && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE) {
        SetActiveWindow(hwnd);
    } else if (wasActive) {
        SetActiveWindow(next);
    }
    return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto w = FindLocked(hwnd);
    return (w && VisibleLocked(*w)) ? TRUE : FALSE;
}

// Returns whether the window was disabled before. Disabling takes focus and capture away when
// either sits in the window or a descendant. The lock is released before that check because
// IsChild takes it itself, and WM_ENABLE is sent last, after focus and capture have moved.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    if (!OnUiThread()) {
        BOOL result = FALSE;
        RunOnUiThread([&] { result = EnableWindow(hwnd, enable); });
        return result;
    }
    auto w = Find(hwnd);
    if (!w) {
        return FALSE;
    }
    State& s = S();
    bool wasDisabled;
    bool loseFocus = false, loseCapture = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        wasDisabled = w->style & WS_DISABLED;
        if (wasDisabled == !enable) {
            return wasDisabled ? TRUE : FALSE;
        }
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
        }
    }
    if (!enable) {
        HWND focus = GetFocus();
        loseFocus = focus && (focus == hwnd || IsChild(hwnd, focus));
        HWND capture = GetCapture();
        loseCapture = capture && (capture == hwnd || IsChild(hwnd, capture));
    }
    if (loseFocus) {
        SetFocus(nullptr);
    }
    if (loseCapture) {
        ReleaseCapture();
    }
    CallProc(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    auto w = Find(hwnd);
    return (w && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto w = FindLocked(hwnd);
    if (!w || !rect) {
        return FALSE;
    }
    *rect = ClientRectLocked(*w);
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto w = FindLocked(hwnd);
    if (!w || !rect) {
        return FALSE;
    }
    // Places the window's full width and height at its client origin.
    const POINT origin = ClientOriginLocked(*w);
    *rect = RECT{origin.x, origin.y, origin.x + (w->rect.right - w->rect.left),
                 origin.y + (w->rect.bottom - w->rect.top)};
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto w = FindLocked(hwnd);
    if (!w || !point) {
        return FALSE;
    }
    const POINT origin = ClientOriginLocked(*w);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto w = FindLocked(hwnd);
    if (!w || !point) {
        return FALSE;
    }
    const POINT origin = ClientOriginLocked(*w);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

// Adds from's client origin and subtracts to's, with a null or unknown handle contributing
// nothing. For from at 10,40 and to at 0,30, each point moves by 10,10, and that offset is also
// returned packed by MAKELONG.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    POINT origin{0, 0};
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        if (from) {
            if (auto w = FindLocked(from)) {
                const POINT o = ClientOriginLocked(*w);
                origin.x += o.x;
                origin.y += o.y;
            }
        }
        if (to) {
            if (auto w = FindLocked(to)) {
                const POINT o = ClientOriginLocked(*w);
                origin.x -= o.x;
                origin.y -= o.y;
            }
        }
    }
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += origin.x;
        points[i].y += origin.y;
    }
    return MAKELONG(origin.x, origin.y);
}

HWND WindowFromPoint(POINT screenPoint) {
    std::lock_guard<std::mutex> lock(S().mutex);
    bool onBar = false;
    // Hit testing does not stop at disabled windows, so a disabled control under the point is
    // returned itself.
    return HitTestLocked(screenPoint.x, screenPoint.y, &onBar, /*stopAtDisabled=*/false);
}

// Goes through the window's procedure, so a procedure that handles WM_SETTEXT decides the result.
BOOL SetWindowText(HWND hwnd, LPCWSTR text) {
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPWSTR buffer, int maxCount) {
    if (maxCount <= 0 || !buffer) {
        return 0;
    }
    // Terminated up front so the buffer holds an empty string even when the procedure writes
    // nothing.
    buffer[0] = L'\0';
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                        reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// Returns the previous value. Negative indexes other than the named ones change nothing and return
// 0, while any index of zero or more creates or replaces an extra word.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto w = FindLocked(hwnd);
    if (!w) {
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWL_ID:
            old = w->id;
            w->id = static_cast<int>(value);
            break;
        case GWL_STYLE:
            old = static_cast<LONG_PTR>(w->style);
            w->style = static_cast<DWORD>(value);
            break;
        case GWL_EXSTYLE:
            old = static_cast<LONG_PTR>(w->exStyle);
            w->exStyle = static_cast<DWORD>(value);
            break;
        case GWLP_USERDATA:
            old = w->userData;
            w->userData = value;
            break;
        default:
            if (index >= 0) {
                old = w->extra[index];
                w->extra[index] = value;
            }
            break;
    }
    return old;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto w = FindLocked(hwnd);
    if (!w) {
        return 0;
    }
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWL_ID:
            return w->id;
        case GWL_STYLE:
            return static_cast<LONG_PTR>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(w->exStyle);
        case GWLP_USERDATA:
            return w->userData;
        default: {
            // An extra word that was never set reads as 0.
            auto it = w->extra.find(index);
            return it == w->extra.end() ? 0 : it->second;
        }
    }
}

// Answers only the work area and the platform name. For the name, param is the buffer size in
// bytes and must fit the terminator too: "PocketPC" needs 9 wide characters, which is 18 bytes
// where wchar_t is 2 bytes.
BOOL SystemParametersInfo(UINT action, UINT param, void* out, UINT) {
    if (!out) {
        return FALSE;
    }
    if (action == SPI_GETWORKAREA) {
        *static_cast<RECT*>(out) = platform::WorkArea();
        return TRUE;
    }
    if (action == SPI_GETPLATFORMTYPE) {
        const std::wstring name = platform::GetScreenConfig().touch ? L"PocketPC" : L"SmartPhone";
        if (param < (name.size() + 1) * sizeof(wchar_t)) {
            return FALSE;
        }
        std::wmemcpy(static_cast<wchar_t*>(out), name.c_str(), name.size() + 1);
        return TRUE;
    }
    return FALSE;
}

namespace platform {

// The full screen below a strip as tall as the caption metric: a 240 by 320 screen with a 26-pixel
// caption gives 0,26 to 240,320.
RECT WorkArea() {
    const ScreenConfig screen = GetScreenConfig();
    return RECT{0, GetSystemMetrics(SM_CYCAPTION), screen.width, screen.height};
}

}  // namespace platform
