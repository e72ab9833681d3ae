// The program the real-window tests drive (see xvfb_harness.h): it opens the phone's screen in
// an SDL window, sets up a scene, prints "READY <x> <y> <zoom>" (the window's place on the
// desktop) and then one line for each thing its windows hear, until it is stopped.
//
//   ui_probe softkeys    a frame with the library's soft-key bar (language module bar 4012):
//                        COMMAND <id>, HOTKEY <id> <key> <modifiers>, ACTIVATE <0|1>
//   ui_probe gestures    a bare frame with gesture support: GESTURE <id> for each gesture,
//                        and FLICK <direction> <pixels per second> for a flick
//   ui_probe edit        a frame with a focused EDIT: TEXT <its text> after each change

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/text.h"
#include "platform/display/sdl_display.h"
#include "platform/resources/resources.h"
#include "platform/shellui/shellui.h"
#include "platform/shellui/shellui_input.h"
#include "platform/win/system.h"
#include "platform/win/win.h"
#include "tests/platform/shellui/bar_helpers.h"

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void SayGesture(HGESTUREINFO handle) {
    GESTUREINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGestureInfo(handle, &info)) {
        Say("GESTURE unknown");
        return;
    }
    Say("GESTURE " + std::to_string(info.dwID));
    if (info.dwID == GID_SCROLL) {
        Say("FLICK " + std::to_string(GID_SCROLL_DIRECTION(info.ullArguments)) + " " +
            std::to_string(GID_SCROLL_VELOCITY(info.ullArguments)));
    }
}

void SayText(HWND edit) {
    wchar_t text[256] = {};
    SendMessage(edit, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    Say("TEXT " + platform::WideToUtf8(text));
}

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_COMMAND:
            if (HIWORD(wParam) == EN_CHANGE) {
                SayText(reinterpret_cast<HWND>(lParam));
            } else if (HIWORD(wParam) == 0) {
                Say("COMMAND " + std::to_string(LOWORD(wParam)));
            }
            return 0;
        case WM_HOTKEY:
            Say("HOTKEY " + std::to_string(wParam) + " " + std::to_string(HIWORD(lParam)) + " " +
                std::to_string(LOWORD(lParam)));
            return 0;
        case WM_ACTIVATE:
            Say(std::string("ACTIVATE ") + (LOWORD(wParam) == WA_INACTIVE ? "0" : "1"));
            return 0;
        case WM_GESTURE:
            SayGesture(reinterpret_cast<HGESTUREINFO>(lParam));
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            EndPaint(hwnd, &ps);
            return 0;
        }
        default:
            return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

HWND MakeFrame() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = L"UiProbeFrame";
    RegisterClass(&wc);
    const RECT work = platform::WorkArea();
    return CreateWindowEx(0, L"UiProbeFrame", L"probe", WS_POPUP | WS_VISIBLE, work.left, work.top,
                          work.right - work.left,
                          work.bottom - work.top - platform::MenuBarHeight(), nullptr, nullptr,
                          nullptr, nullptr);
}

bool SoftKeys(HINSTANCE language) {
    HWND frame = MakeFrame();
    return frame && shelltest::MakeMenuBar(frame, language, 4012);
}

bool Gestures() {
    platform::InitShellInput();
    return MakeFrame() != nullptr;
}

bool Edit() {
    platform::InitShellInput();
    HWND frame = MakeFrame();
    if (!frame) {
        return false;
    }
    HWND edit = CreateWindowEx(0, WC_EDIT, L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 20, 100,
                               440, 40, frame, nullptr, nullptr, nullptr);
    SetFocus(edit);
    return edit != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scene = argc > 1 ? argv[1] : "";
    platform::SdlDisplay sdl;
    std::string error;
    if (!sdl.Open(platform::DefaultScreen(), 1, "TQ Quillet probe", &error)) {
        std::fprintf(stderr, "ui_probe: no window: %s\n", error.c_str());
        return 1;
    }
    platform::SetUiThread();
    HINSTANCE language = LoadLibraryEx(L"TQQuillet.0409.mui", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    bool built = false;
    if (scene == "softkeys") {
        built = SoftKeys(language);
    } else if (scene == "gestures") {
        built = Gestures();
    } else if (scene == "edit") {
        built = Edit();
    }
    if (!built) {
        std::fprintf(stderr, "usage: ui_probe softkeys|gestures|edit\n");
        return 2;
    }
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    sdl.Present();
    int x, y, zoom;
    sdl.WindowOrigin(&x, &y, &zoom);
    Say("READY " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(zoom));
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    FreeLibrary(language);
    return 0;
}
