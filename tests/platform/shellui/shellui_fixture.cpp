/*
 * Implements the recording fixture. SetUp points the static current_ at the running test and
 * registers the "Probe" class. Its Proc appends each message to heard_ and passes it to any
 * handler registered with On, and TearDown clears current_ after switching gestures off and
 * releasing the display. Of and GestureIds filter the recording afterwards. Down, Move and Up
 * inject pointer input, pump the display until idle, and then move its clock on.
 */
#include "shellui_fixture.h"

namespace shelluitest {

ShellUiTest* ShellUiTest::current_ = nullptr;

void ShellUiTest::SetUp() {
    current_ = this;
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ShellUiTest::Proc;
    wc.lpszClassName = L"Probe";
    RegisterClass(&wc);
    platform::SetGestureSupport(true);
}

void ShellUiTest::TearDown() {
    platform::SetGestureSupport(false);
    display_.reset();
    current_ = nullptr;
}

LRESULT ShellUiTest::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // With no fixture running, messages go straight to default handling and nothing is recorded.
    ShellUiTest* self = current_;
    if (!self) {
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    Heard h{hwnd, msg, wParam, lParam, {}};
    if (msg == WM_GESTURE) {
        h.gesture.cbSize = sizeof(GESTUREINFO);
        // The gesture record is read while its message is being handled; a failed read leaves
        // cbSize 0, the marker Heard describes.
        if (!GetGestureInfo(reinterpret_cast<HGESTUREINFO>(lParam), &h.gesture)) {
            h.gesture.cbSize = 0;
        }
    }
    self->heard_.push_back(h);
    // Handlers are keyed by window and message, so calling On again for the same pair replaces the
    // earlier handler.
    auto it = self->handlers_.find({hwnd, msg});
    if (it != self->handlers_.end()) {
        return it->second(hwnd, wParam, lParam);
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND ShellUiTest::Make(HWND parent, int x, int y, int w, int h, DWORD style, int id) {
    if (parent) {
        // A parent makes the window a child, whose id travels in the menu argument, widened
        // through intptr_t to pointer size.
        style |= WS_CHILD;
    }
    return CreateWindowEx(0, L"Probe", L"", style, x, y, w, h, parent,
                          reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr,
                          nullptr);
}

void ShellUiTest::On(HWND hwnd, UINT msg, Handler handler) {
    handlers_[{hwnd, msg}] = std::move(handler);
}

std::vector<Heard> ShellUiTest::Of(HWND hwnd, UINT msg) const {
    std::vector<Heard> out;
    for (const Heard& h : heard_) {
        if (h.hwnd == hwnd && h.msg == msg) {
            out.push_back(h);
        }
    }
    return out;
}

std::vector<DWORD> ShellUiTest::GestureIds(HWND hwnd) const {
    std::vector<DWORD> out;
    for (const Heard& h : Of(hwnd, WM_GESTURE)) {
        out.push_back(static_cast<DWORD>(h.wParam));
    }
    return out;
}

void ShellUiTest::Input(platform::PointerAction action, int x, int y, int thenMs) {
    platform::InjectPointer(action, x, y);
    Pump();
    // The clock moves only after the pump, so the event just injected keeps the earlier time:
    // Down(0, 0, 50) followed by Move(5, 0) stamps the move 50 ms after the down.
    if (thenMs > 0) {
        display_->clock().Advance(thenMs);
    }
}

void ShellUiTest::Down(int x, int y, int thenMs) {
    Input(platform::PointerAction::Down, x, y, thenMs);
}
void ShellUiTest::Move(int x, int y, int thenMs) {
    Input(platform::PointerAction::Move, x, y, thenMs);
}
void ShellUiTest::Up(int x, int y, int thenMs) {
    Input(platform::PointerAction::Up, x, y, thenMs);
}

}  // namespace shelluitest
