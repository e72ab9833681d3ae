// The window system's costs that every screen pays: a posted message through the queue, a
// cross-thread SendMessage, invalidating and painting a window, and composing the whole
// 480x800 screen from a frame with a view and a few bars.

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "platform/display/compositor.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/win/system.h"
#include "platform/win/win.h"

namespace {

LRESULT FillProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
        EndPaint(hwnd, &ps);
        return 0;
    }
    return msg == WM_USER ? 1 : DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND MakeWindow(HWND parent, int x, int y, int w, int h) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = FillProc;
    wc.lpszClassName = L"BenchFill";
    RegisterClass(&wc);
    return CreateWindowEx(0, L"BenchFill", L"", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, x, y,
                          w, h, parent, nullptr, nullptr, nullptr);
}

void Drain() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessage(&msg);
    }
}

void BM_PostAndDispatch(benchmark::State& state) {
    platform::ResetWindowSystem();
    platform::SetUiThread();
    HWND w = MakeWindow(nullptr, 0, 0, 10, 10);
    Drain();
    for (auto _ : state) {
        PostMessage(w, WM_USER, 0, 0);
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
        benchmark::DoNotOptimize(DispatchMessage(&msg));
    }
    platform::ResetWindowSystem();
}
BENCHMARK(BM_PostAndDispatch);

void BM_CrossThreadSend(benchmark::State& state) {
    platform::ResetWindowSystem();
    platform::SetUiThread();
    HWND w = MakeWindow(nullptr, 0, 0, 10, 10);
    Drain();
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        // This thread answers as the user-interface thread would.
        platform::SetUiThread();
        MSG msg;
        while (!stop) {
            WaitMessage();
            PeekMessage(&msg, nullptr, WM_NULL, WM_NULL, PM_REMOVE);
        }
    });
    for (auto _ : state) {
        benchmark::DoNotOptimize(SendMessage(w, WM_USER, 0, 0));
    }
    stop = true;
    PostMessage(nullptr, WM_NULL, 0, 0);
    ui.join();
    platform::ResetWindowSystem();
}
BENCHMARK(BM_CrossThreadSend)->UseRealTime();

void BM_InvalidateAndPaint(benchmark::State& state) {
    platform::ResetWindowSystem();
    platform::SetUiThread();
    HWND w = MakeWindow(nullptr, 0, 0, 480, 800);
    Drain();
    for (auto _ : state) {
        InvalidateRect(w, nullptr, TRUE);
        UpdateWindow(w);
    }
    platform::ResetWindowSystem();
}
BENCHMARK(BM_InvalidateAndPaint);

void BM_ComposeScreen(benchmark::State& state) {
    platform::ScopedScreen screen(platform::DefaultScreen());
    platform::ResetWindowSystem();
    platform::SetUiThread();
    HWND frame = MakeWindow(nullptr, 0, 52, 480, 748);
    MakeWindow(frame, 0, 0, 480, 64);     // tab bar
    MakeWindow(frame, 0, 64, 480, 60);    // sort selector
    MakeWindow(frame, 0, 124, 480, 594);  // view
    MakeWindow(frame, 0, 718, 480, 30);   // busy band
    Drain();
    for (auto _ : state) {
        platform::ComposeScreen();
    }
    platform::ResetWindowSystem();
}
BENCHMARK(BM_ComposeScreen);

}  // namespace

BENCHMARK_MAIN();
