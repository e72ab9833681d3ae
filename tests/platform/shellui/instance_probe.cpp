// A tiny program for the single-instance tests: it plays the program's start against the
// named mutex and reports on its standard output what happened.
//
//   instance_probe hold      the single-instance check; the first instance shows a window, goes
//                            to the background, prints READY and waits to be raised (RAISED,
//                            exit 0); a later one raises it (RAISED-OTHER, exit 1)
//   instance_probe restart   holds the mutex, prints BEFORE <pid> and restarts itself through
//                            the shell's execute call; the new image prints
//                            RESTARTED <pid> owner=<1 when it holds the mutex again>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/shellui/shellui.h"
#include "platform/win/win.h"

namespace {

constexpr wchar_t kMutexName[] = L"TQ Quillet probe";
constexpr wchar_t kClassName[] = L"TQProbe";
bool g_ready = false;

LRESULT ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && g_ready) {
        std::printf("RAISED\n");
        std::fflush(stdout);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

int Hold() {
    HANDLE mutex = CreateMutex(nullptr, FALSE, kMutexName);
    if (!mutex) {
        std::printf("ERROR %u\n", GetLastError());
        return 3;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        for (int attempt = 0; attempt < 25; ++attempt) {
            HWND other = FindWindow(kClassName, nullptr);
            if (!other) {
                platform::Sleep(100);
                continue;
            }
            const auto value = reinterpret_cast<std::uintptr_t>(other) | 1;
            if (SetForegroundWindow(reinterpret_cast<HWND>(value))) {
                std::printf("RAISED-OTHER\n");
                return 1;
            }
        }
        std::printf("GAVE-UP\n");
        return 2;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = ProbeProc;
    wc.lpszClassName = kClassName;
    RegisterClass(&wc);
    HWND window = CreateWindowEx(0, kClassName, L"probe", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(GetDesktopWindow());  // to the background, as a program left aside
    g_ready = true;
    std::printf("READY %d\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    DestroyWindow(window);
    CloseHandle(mutex);
    return 0;
}

int Restart(bool restarted) {
    HANDLE mutex = CreateMutex(nullptr, FALSE, kMutexName);
    const bool owner = mutex && GetLastError() == ERROR_SUCCESS;
    if (restarted) {
        std::printf("RESTARTED %d owner=%d\n", static_cast<int>(::getpid()), owner ? 1 : 0);
        return 0;
    }
    std::printf("BEFORE %d owner=%d\n", static_cast<int>(::getpid()), owner ? 1 : 0);
    const std::wstring self = platform::Utf8ToWide(platform::ProgramFilePath() + ".exe");
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof(info);
    info.lpFile = self.c_str();
    info.lpParameters = L"restart Restart";
    info.nShow = SW_SHOWMAXIMIZED;
    ShellExecuteEx(&info);
    std::printf("EXEC-FAILED\n");
    return 4;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "hold") == 0) {
        return Hold();
    }
    if (argc >= 2 && std::strcmp(argv[1], "restart") == 0) {
        return Restart(argc >= 3 && std::strcmp(argv[2], "Restart") == 0);
    }
    std::fprintf(stderr, "usage: instance_probe hold|restart\n");
    return 2;
}
