// The list view scrolling a frame at a time: moving the rows by 16 pixels and composing the
// 480x800 screen, for 20 and for 2,000 rows (only the rows in view are drawn, so both cost the
// same), beside painting the whole list again each frame. A frame at 60 frames a second has
// 16.7 ms.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/display/compositor.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/shellui/shellui_input.h"
#include "platform/win/system.h"
#include "platform/win/win.h"

namespace {

// The font is created once by the first MakeList and kept across benchmarks. g_drawn counts
// WM_DRAWITEM calls, and BM_ScrollFrame resets it after building its list.
HFONT g_font = nullptr;
int g_drawn = 0;

// Each row as the library paints one: a fill, a title and a separator.
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Every row is 140 px, so a 600 px tall list shows at most five rows, four whole and part of a
    // fifth (600 / 140 ≈ 4.3).
    if (msg == WM_MEASUREITEM) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 140;
        return TRUE;
    }
    if (msg == WM_DRAWITEM) {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        ++g_drawn;
        RECT r = dis->rcItem;
        FillRect(dis->hDC, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        HGDIOBJ old = SelectObject(dis->hDC, g_font);
        SetBkMode(dis->hDC, TRANSPARENT);
        const std::wstring title =
            L"A book with a title of some length, " + std::to_wstring(dis->itemID + 1);
        // The title starts 120 px in; the strip to its left gets only the white fill.
        r.left += 120;
        DrawText(dis->hDC, title.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX);
        // The separator is the row's bottom 1-pixel line.
        RECT line{dis->rcItem.left, dis->rcItem.bottom - 1, dis->rcItem.right, dis->rcItem.bottom};
        FillRect(dis->hDC, &line, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
        SelectObject(dis->hDC, old);
        return TRUE;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Dispatches everything queued, including the paints a scroll or invalidation causes, so all
// drawing ends before the screen is composed.
void Drain() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessage(&msg);
    }
}

// Resetting the window system gives each benchmark fresh windows, so the class is registered
// again. LVS_OWNERDATA stores only the row count, so 2,000 rows cost nothing to create.
// LVS_OWNERDRAWFIXED sends each row's measuring and drawing to OwnerProc.
HWND MakeList(int rows) {
    platform::ResetWindowSystem();
    platform::SetUiThread();
    platform::InitShellInput();
    if (!g_font) {
        LOGFONTW lf{};
        // A negative lfHeight asks for a character height of 26 px.
        lf.lfHeight = -26;
        g_font = CreateFontIndirect(&lf);
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = L"BenchOwner";
    RegisterClass(&wc);
    HWND owner = CreateWindowEx(0, L"BenchOwner", L"", WS_POPUP | WS_VISIBLE, 0, 100, 480, 600,
                                nullptr, nullptr, nullptr, nullptr);
    HWND list = CreateWindowEx(0, WC_LISTVIEW, L"",
                               WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED |
                                   LVS_OWNERDATA | LVS_NOCOLUMNHEADER,
                               0, 0, 480, 600, owner, nullptr, nullptr, nullptr);
    // Draining here runs the first full paint before the benchmark resets g_drawn, so that paint
    // is not counted.
    SendMessage(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
    Drain();
    return list;
}

void BM_ScrollFrame(benchmark::State& state) {
    platform::ScopedScreen screen(platform::DefaultScreen());
    HWND list = MakeList(static_cast<int>(state.range(0)));
    int direction = 16;
    g_drawn = 0;
    for (auto _ : state) {
        // Scrolling goes down 16 px a frame until row 10 is at the top (1,400 px, about 88
        // frames), then up until the scroll position is 0. With 20 rows there are still enough
        // rows below the view to reach row 10.
        if (SendMessage(list, LVM_GETTOPINDEX, 0, 0) >= 10) {
            direction = -16;
        } else if (GetScrollPos(list, SB_VERT) == 0) {
            direction = 16;
        }
        SendMessage(list, LVM_SCROLL, 0, direction);
        Drain();
        platform::ComposeScreen();
    }
    state.counters["rows drawn per frame"] =
        benchmark::Counter(static_cast<double>(g_drawn) / state.iterations());
    // Destroys this benchmark's windows before the next one builds its own.
    platform::ResetWindowSystem();
}
BENCHMARK(BM_ScrollFrame)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_RepaintWholeList(benchmark::State& state) {
    platform::ScopedScreen screen(platform::DefaultScreen());
    HWND list = MakeList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Invalidating the whole client area with erasing makes every row in view draw again on
        // each frame.
        InvalidateRect(list, nullptr, TRUE);
        Drain();
        platform::ComposeScreen();
    }
    platform::ResetWindowSystem();
}
BENCHMARK(BM_RepaintWholeList)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
