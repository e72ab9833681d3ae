#include "controls/scaling.h"

#include <atomic>

#include "controls/globals.h"

namespace {

// 0 until read. The page-turn animation thread scales too, so the caches are atomic.
std::atomic<int> g_dpiX{0};
std::atomic<int> g_dpiY{0};

int Density(std::atomic<int>& cache, int index) {
    int dpi = cache.load(std::memory_order_relaxed);
    if (dpi > 0) {
        return dpi;
    }
    dpi = GetScreenCaps(index);
    if (dpi <= 0) {
        return 96;  // no screen to ask: leave constants unscaled and ask again next time
    }
    cache.store(dpi, std::memory_order_relaxed);
    return dpi;
}

int Scale(int v, int dpi) {
    const long long magnitude = v < 0 ? -static_cast<long long>(v) : v;
    const long long scaled = (magnitude * dpi + 48) / 96;
    return static_cast<int>(v < 0 ? -scaled : scaled);
}

}  // namespace

int GetScreenCaps(int index) {
    HDC screen = GetDC(nullptr);
    if (!screen) {
        return -1;
    }
    const int value = GetDeviceCaps(screen, index);
    ReleaseDC(nullptr, screen);
    return value;
}

int ScaleX(int v) {
    if (!g_bTouchScreen) {
        return v;
    }
    return Scale(v, Density(g_dpiX, LOGPIXELSX));
}

int ScaleY(int v) {
    if (!g_bTouchScreen) {
        return v;
    }
    return Scale(v, Density(g_dpiY, LOGPIXELSY));
}

void ResetScalingCache() {
    g_dpiX = 0;
    g_dpiY = 0;
}
