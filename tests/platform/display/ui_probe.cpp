// The program the real-window tests drive (see xvfb_harness.h): it opens the phone's screen in
// an SDL window, sets up a scene, prints "READY <x> <y> <zoom>" (the window's place on the
// desktop) and then one line for each thing its windows hear, until it is stopped.
//
//   ui_probe softkeys    a frame with the library's soft-key bar (language module bar 4012):
//                        COMMAND <id>, HOTKEY <id> <key> <modifiers>, ACTIVATE <0|1>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/display/sdl_display.h"
#include "platform/resources/resources.h"
#include "platform/shellui/shellui.h"
#include "platform/win/system.h"
#include "platform/win/win.h"
#include "tests/platform/shellui/bar_helpers.h"

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_COMMAND:
            Say("COMMAND " + std::to_string(LOWORD(wParam)));
            return 0;
        case WM_HOTKEY:
            Say("HOTKEY " + std::to_string(wParam) + " " + std::to_string(HIWORD(lParam)) + " " +
                std::to_string(LOWORD(lParam)));
            return 0;
        case WM_ACTIVATE:
            Say(std::string("ACTIVATE ") + (LOWORD(wParam) == WA_INACTIVE ? "0" : "1"));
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
    }
    if (!built) {
        std::fprintf(stderr, "usage: ui_probe softkeys\n");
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
