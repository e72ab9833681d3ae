// The phone's status band across the top of the screen, above the work area: signal strength
// on the left and the battery on the right, drawn on the bands' gradient.

#include <algorithm>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/shellui/full_screen.h"
#include "platform/shellui/shell_internal.h"
#include "platform/win/win.h"

namespace {

constexpr wchar_t kBandClass[] = L"HHTaskBar";
// The one band window, null until EnsureStatusBand creates it; StatusBandWindow checks IsWindow,
// so a band that was destroyed reads as null and the next EnsureStatusBand call makes a new one.
HWND g_band = nullptr;
// Top-level windows that hide the band (SHFullScreen).
std::vector<HWND> g_hiders;

// Sizes the band to the full screen width and the height of one caption bar at the top-left
// corner; it runs again on a settings reset, when the screen width or the caption metric may
// differ.
void PlaceBand(HWND hwnd) {
    const int height = GetSystemMetrics(SM_CYCAPTION);
    SetWindowPos(hwnd, nullptr, 0, 0, platform::GetScreenConfig().width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Signal: four bars, each max(1, Scale(3)) wide and Scale(2) apart, bar i being (i+1)*Scale(3)
// tall and standing on a line Scale(6) above the bottom; with Scale(n) == n they sit at x 8, 13,
// 18, 23 and are 3, 6, 9, 12 high. Battery: a 22x11 frame centred vertically, 8 in from the right
// edge, its charge inset 2 on three sides and 6 on the right, and a 2-wide nub on the middle third
// outside its right edge.
void PaintBand(HWND hwnd, HDC dc) {
    using namespace platform::shellui_internal;
    RECT client;
    GetClientRect(hwnd, &client);
    FillBand(dc, client);
    HBRUSH white = CreateSolidBrush(kBandText);
    const int unit = std::max(1, Scale(3));
    const int base = client.bottom - Scale(6);
    for (int i = 0; i < 4; ++i) {
        const int x = Scale(8) + i * (unit + Scale(2));
        const RECT bar{x, base - (i + 1) * Scale(3), x + unit, base};
        FillRect(dc, &bar, white);
    }
    const int w = Scale(22), h = Scale(11);
    const RECT battery{client.right - Scale(8) - w, (client.bottom - h) / 2,
                       client.right - Scale(8), (client.bottom - h) / 2 + h};
    FrameRect(dc, &battery, white);
    const RECT charge{battery.left + Scale(2), battery.top + Scale(2), battery.right - Scale(6),
                      battery.bottom - Scale(2)};
    FillRect(dc, &charge, white);
    const RECT nub{battery.right, battery.top + h / 3, battery.right + Scale(2),
                   battery.bottom - h / 3};
    FillRect(dc, &nub, white);
    DeleteObject(white);
}

LRESULT CALLBACK_BandProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            PaintBand(hwnd, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        // PaintBand covers the whole client area with FillBand, so a separate erase is skipped.
        case WM_ERASEBKGND:
            return 1;
        case WM_SETTINGCHANGE:
            if (wParam == SETTINGCHANGE_RESET) {
                PlaceBand(hwnd);
            }
            return 0;
        default:
            return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

namespace platform::shellui_internal {

// Erasing first keeps each window listed at most once; hide=false only removes it. The band's
// visibility follows on the next EnsureStatusBand call.
void HideStatusBandFor(HWND hwnd, bool hide) {
    std::erase(g_hiders, hwnd);
    if (hide) {
        g_hiders.push_back(hwnd);
    }
}

void EnsureStatusBand() {
    // Drops destroyed windows, so a hider that closed without calling HideStatusBandFor(false) no
    // longer keeps the band hidden.
    std::erase_if(g_hiders, [](HWND h) { return !IsWindow(h); });
    if (IsWindow(g_band)) {
        // The band stays hidden while any living window is listed as a hider.
        ShowWindow(g_band, g_hiders.empty() ? SW_SHOWNA : SW_HIDE);
        return;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = CALLBACK_BandProc;
    wc.lpszClassName = kBandClass;
    RegisterClass(&wc);
    g_band =
        CreateWindowEx(WS_EX_NOACTIVATE, kBandClass, L"", WS_POPUP, 0, 0, GetScreenConfig().width,
                       GetSystemMetrics(SM_CYCAPTION), nullptr, nullptr, nullptr, nullptr);
    if (g_band) {
        // Below every window there is: the program's windows never sit under the band.
        SetWindowPos(g_band, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ShowWindow(g_band, g_hiders.empty() ? SW_SHOWNA : SW_HIDE);
    }
}

}  // namespace platform::shellui_internal

namespace platform {

HWND StatusBandWindow() {
    return IsWindow(g_band) ? g_band : nullptr;
}

}  // namespace platform
