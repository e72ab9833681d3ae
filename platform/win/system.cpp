/*
 * Holds the host-side controls of the window system: setters for the display driver, test hooks,
 * the pointer filter and the foreign window handler, markers for the user-interface thread, and
 * read-only views of the window tree. The foreign handler has its own mutex and is handed out by
 * copy; the rest use the shared state mutex. SnapshotWindowTree and ComposeOrder walk the
 * top-level windows and their children under one lock. ResetWindowSystem destroys every window
 * before clearing the remaining state.
 */
#include "platform/win/system.h"

#include <algorithm>
#include <sstream>

#include "platform/base/text.h"
#include "platform/gdi/screen.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

using namespace platform::win_internal;

namespace platform {

namespace {

std::mutex g_foreignMutex;
ForeignWindowHandler g_foreign;

}  // namespace

void SetForeignWindowHandler(ForeignWindowHandler handler) {
    std::lock_guard<std::mutex> lock(g_foreignMutex);
    g_foreign = std::move(handler);
}

ForeignWindowHandler GetForeignWindowHandler() {
    std::lock_guard<std::mutex> lock(g_foreignMutex);
    // Returned by value, so a caller can run its functions without holding the handler mutex.
    return g_foreign;
}

void SetDisplayDriver(DisplayDriver* driver) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().driver = driver;
}

void SetUiThread() {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().haveUiThread = true;
    S().uiThread = std::this_thread::get_id();
}

void EndUiThread() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.uiEnded = true;
    s.calls.clear();  // their callers wake on uiEnded and find nothing ran
    s.callDone.notify_all();
}

void SetMessageBoxHook(std::function<int(const MessageBoxRecord&)> hook) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().messageBoxHook = std::move(hook);
}

void SetPointerFilter(PointerFilter filter) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().pointerFilter = std::move(filter);
}

void SetDialogHook(std::function<std::optional<INT_PTR>(HWND, int)> hook) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().dialogHook = std::move(hook);
}

std::vector<WindowInfo> SnapshotWindowTree() {
    std::vector<WindowInfo> out;
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    struct Item {
        HWND hwnd;
        int depth;
    };
    std::vector<Item> stack;
    // Top-level windows are pushed in reverse, so the first is popped first and the walk is
    // depth-first with each parent before its children in list order.
    for (auto it = s.topLevel.rbegin(); it != s.topLevel.rend(); ++it) {
        stack.push_back({*it, 0});
    }
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        auto w = FindLocked(item.hwnd);
        // Handles that no longer resolve are skipped along with their subtrees.
        if (!w) {
            continue;
        }
        const POINT o = ClientOriginLocked(*w);
        const RECT client = ClientRectLocked(*w);
        // screenRect puts the window's full size at the client origin, and clientScreenRect puts
        // the client size there.
        out.push_back(WindowInfo{item.hwnd, item.depth, w->cls->name, w->id, w->text,
                                 RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left),
                                      o.y + (w->rect.bottom - w->rect.top)},
                                 RECT{o.x, o.y, o.x + client.right, o.y + client.bottom},
                                 VisibleLocked(*w), !(w->style & WS_DISABLED), s.focus == item.hwnd,
                                 s.capture == item.hwnd});
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            stack.push_back({*it, item.depth + 1});
        }
    }
    return out;
}

std::string DumpWindowTree() {
    std::ostringstream out;
    for (const WindowInfo& info : SnapshotWindowTree()) {
        // Indents two spaces per depth level; names and text are converted to UTF-8 for the
        // stream.
        out << std::string(static_cast<std::size_t>(info.depth) * 2, ' ')
            << WideToUtf8(info.className) << " id=" << info.id << " text=\""
            << WideToUtf8(info.text) << "\" rect=(" << info.screenRect.left << ","
            << info.screenRect.top << "," << info.screenRect.right << "," << info.screenRect.bottom
            << ")" << (info.visible ? " visible" : " hidden") << (info.enabled ? "" : " disabled")
            << (info.focus ? " focus" : "") << (info.capture ? " capture" : "") << "\n";
    }
    return out.str();
}

std::vector<ComposedWindow> ComposeOrder() {
    std::vector<ComposedWindow> out;
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    const ScreenConfig config = GetScreenConfig();
    const RECT screen{0, 0, config.width, config.height};
    // Bottom of the z-order first; a parent before its children, which lie over it.
    std::function<void(HWND, RECT)> visit = [&](HWND h, RECT clip) {
        auto w = FindLocked(h);
        // A window without WS_VISIBLE is left out together with all its descendants.
        if (!w || !(w->style & WS_VISIBLE)) {
            return;
        }
        const POINT o = ClientOriginLocked(*w);
        const RECT client = ClientRectLocked(*w);
        const RECT windowRect{o.x, o.y, o.x + (w->rect.right - w->rect.left),
                              o.y + (w->rect.bottom - w->rect.top)};
        ComposedWindow c{};
        c.hwnd = h;
        c.clientScreenRect = RECT{o.x, o.y, o.x + client.right, o.y + client.bottom};
        // The client rectangle on the screen, cut to the part the parent left visible; it can come
        // out empty.
        c.visibleRect = RECT{std::max(clip.left, c.clientScreenRect.left),
                             std::max(clip.top, c.clientScreenRect.top),
                             std::min(clip.right, c.clientScreenRect.right),
                             std::min(clip.bottom, c.clientScreenRect.bottom)};
        c.surface = w->surface;
        c.hasVerticalBar = w->vbar.shown;
        if (c.hasVerticalBar) {
            c.barScreenRect =
                RECT{c.clientScreenRect.right, windowRect.top, windowRect.right, windowRect.bottom};
            ThumbGeometry(w->vbar, windowRect.bottom - windowRect.top, &c.barThumbTop,
                          &c.barThumbHeight);
        }
        out.push_back(c);
        const RECT childClip = c.visibleRect;
        // An empty visible part leaves every descendant out of the list.
        if (childClip.right <= childClip.left || childClip.bottom <= childClip.top) {
            return;
        }
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            visit(*it, childClip);
        }
    };
    for (auto it = s.topLevel.rbegin(); it != s.topLevel.rend(); ++it) {
        visit(*it, screen);
    }
    return out;
}

void ResetWindowSystem() {
    State& s = S();
    std::vector<HWND> windows;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Makes the calling thread the user-interface thread for the DestroyWindow calls below.
        s.haveUiThread = true;
        s.uiThread = std::this_thread::get_id();
        // The list is copied so that DestroyWindow is called without the lock held.
        windows = s.topLevel;
    }
    for (HWND h : windows) {
        DestroyWindow(h);
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    s.posted.clear();
    s.input.clear();
    s.haveUiThread = false;
    s.uiEnded = false;
    // Pending cross-thread calls are marked done before the list is cleared, so waiters woken by
    // notify_all see them finished.
    for (auto& call : s.calls) {
        call->done = true;
    }
    s.calls.clear();
    s.callDone.notify_all();
    s.quitPending = false;
    s.timers.clear();
    s.hotKeys.clear();
    s.focus = s.active = s.capture = s.barTracking = nullptr;
    s.pointerDown = false;
    s.waitCursorCount = 0;
    s.cursor = nullptr;
    s.messageBoxHook = nullptr;
    s.dialogHook = nullptr;
    s.pointerFilter = nullptr;
    s.classes.clear();
    s.activityEvent.Reset();
}

}  // namespace platform
