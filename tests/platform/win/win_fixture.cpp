/*
 * Implements the test fixture: a process-wide Recorder whose window procedure logs every message
 * for class "Rec" before handing it to a per-window, per-message handler or to DefWindowProc, and
 * a WinTest base that resets the window system and the recorder around each test. Make creates
 * named recording windows, and Pump dispatches queued messages until the queue is empty.
 */
#include "win_fixture.h"

#include <algorithm>

namespace wintest {
namespace {

// Short names for the Log strings; any message not listed, WM_USER and its offsets included, is
// reported as "USER".
const char* MessageName(UINT msg) {
    switch (msg) {
        case WM_CREATE:
            return "CREATE";
        case WM_DESTROY:
            return "DESTROY";
        case WM_NCDESTROY:
            return "NCDESTROY";
        case WM_SIZE:
            return "SIZE";
        case WM_MOVE:
            return "MOVE";
        case WM_PAINT:
            return "PAINT";
        case WM_ERASEBKGND:
            return "ERASE";
        case WM_SETFOCUS:
            return "SETFOCUS";
        case WM_KILLFOCUS:
            return "KILLFOCUS";
        case WM_ACTIVATE:
            return "ACTIVATE";
        case WM_LBUTTONDOWN:
            return "DOWN";
        case WM_MOUSEMOVE:
            return "MOVE_MOUSE";
        case WM_LBUTTONUP:
            return "UP";
        case WM_KEYDOWN:
            return "KEYDOWN";
        case WM_KEYUP:
            return "KEYUP";
        case WM_CHAR:
            return "CHAR";
        case WM_TIMER:
            return "TIMER";
        case WM_HOTKEY:
            return "HOTKEY";
        case WM_VSCROLL:
            return "VSCROLL";
        case WM_COMMAND:
            return "COMMAND";
        case WM_INITDIALOG:
            return "INITDIALOG";
        case WM_SHOWWINDOW:
            return "SHOW";
        default:
            return "USER";
    }
}

}  // namespace

Recorder& Recorder::Get() {
    // A single function-local instance shared by all tests, which is why SetUp and TearDown clear
    // it.
    static Recorder recorder;
    return recorder;
}

void Recorder::Reset() {
    log_.clear();
    handlers_.clear();
    names_.clear();
}

std::vector<std::string> Recorder::Log(const std::vector<UINT>& filter) const {
    std::vector<std::string> out;
    for (const Received& r : log_) {
        if (std::find(filter.begin(), filter.end(), r.msg) == filter.end()) {
            continue;
        }
        // Names are looked up at read time, so messages logged during CreateWindowEx, before Make
        // calls Name, still show the name; unnamed handles show "?".
        auto it = names_.find(r.hwnd);
        out.push_back((it == names_.end() ? std::string("?") : it->second) + ":" +
                      MessageName(r.msg));
    }
    return out;
}

std::vector<Received> Recorder::Of(HWND hwnd, UINT msg) const {
    std::vector<Received> out;
    for (const Received& r : log_) {
        if (r.hwnd == hwnd && r.msg == msg) {
            out.push_back(r);
        }
    }
    return out;
}

LRESULT Recorder::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Recorder& self = Get();
    // Logged before the handler runs, so a message sent from inside a handler appears after the
    // message that caused it.
    self.log_.push_back(Received{hwnd, msg, wParam, lParam});
    auto it = self.handlers_.find({hwnd, msg});
    if (it != self.handlers_.end()) {
        auto handler = it->second;  // the handler may replace itself
        return handler(hwnd, wParam, lParam);
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

void WinTest::SetUp() {
    platform::ResetWindowSystem();
    // Marks the calling thread as the UI thread; the cross-thread tests compare against it.
    platform::SetUiThread();
    Recorder::Get().Reset();
    WNDCLASSW wc{};
    wc.lpfnWndProc = Recorder::Proc;
    wc.lpszClassName = L"Rec";
    // Every window made by Make uses this class, so all of its messages pass through
    // Recorder::Proc.
    ASSERT_NE(RegisterClass(&wc), 0);
}

void WinTest::TearDown() {
    platform::ResetWindowSystem();
    Recorder::Get().Reset();
}

HWND WinTest::Make(const std::string& name, HWND parent, int x, int y, int w, int h, DWORD style,
                   int id) {
    if (parent) {
        // With a parent the window is a child placed in the parent's client coordinates; without
        // one it is a top-level popup.
        style |= WS_CHILD;
    } else {
        style |= WS_POPUP;
    }
    HWND hwnd =
        CreateWindowEx(0, L"Rec", L"", style, x, y, w, h, parent,
                       reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
    Recorder::Get().Name(hwnd, name);
    return hwnd;
}

int WinTest::Pump() {
    int count = 0;
    MSG msg;
    // Stops when the queue is empty or after 10000 dispatches, so a message that keeps reposting
    // cannot hang a test.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE) && count < 10000) {
        if (msg.message == WM_QUIT) {
            // WM_QUIT is posted again so a later GetMessage in the test still sees it, and the
            // pump stops.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Turns key messages into posted WM_CHAR, as the translation test expects.
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        ++count;
    }
    // The dispatched count, excluding WM_QUIT; the paint test uses it to show the pump ends.
    return count;
}

}  // namespace wintest
