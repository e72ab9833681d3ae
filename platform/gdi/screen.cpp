/*
 * Keeps the process-wide screen configuration and its pixel bitmap behind one mutex. Each
 * SetScreenConfig replaces the bitmap with a fresh all-white one. GetScreenBitmap creates the
 * bitmap on first use if no configuration was ever set. ScopedScreen's destructor restores the
 * earlier configuration but not the earlier pixels.
 */
#include "platform/gdi/screen.h"

#include <cstring>
#include <mutex>

#include "platform/gdi/gdi.h"

namespace platform {
namespace {

struct ScreenState {
    std::mutex mutex;
    ScreenConfig config;
    HBITMAP bitmap = nullptr;
};

ScreenState& State() {
    // Allocated and never freed, so the state stays usable from other static destructors.
    static ScreenState* state = new ScreenState();
    return *state;
}

HBITMAP MakeScreenBitmap(const ScreenConfig& config) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = config.width;
    // A negative height makes the DIB top-down, so row 0 is the top of the screen.
    info.bmiHeader.biHeight = -config.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        BITMAP desc{};
        GetObject(bitmap, sizeof(desc), &desc);
        // bmWidthBytes is the padded row stride, so stride times height covers every byte; 0xFF in
        // all three channels is white.
        std::memset(bits, 0xFF, static_cast<size_t>(desc.bmWidthBytes) * config.height);
    }
    return bitmap;
}

}  // namespace

void SetScreenConfig(const ScreenConfig& config) {
    ScreenState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.config = config;
    // The old bitmap stays alive for DCs still drawing on it; only the handle is dropped.
    if (state.bitmap) {
        DeleteObject(state.bitmap);
    }
    state.bitmap = MakeScreenBitmap(config);
}

ScreenConfig GetScreenConfig() {
    ScreenState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.config;
}

HBITMAP GetScreenBitmap() {
    ScreenState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.bitmap) {
        state.bitmap = MakeScreenBitmap(state.config);
    }
    return state.bitmap;
}

ScopedScreen::ScopedScreen(const ScreenConfig& config) : previous_(GetScreenConfig()) {
    SetScreenConfig(config);
}

ScopedScreen::~ScopedScreen() {
    SetScreenConfig(previous_);
}

}  // namespace platform
