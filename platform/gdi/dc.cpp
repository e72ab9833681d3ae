// Device contexts: the screen's, windows' (through the window system's provider) and memory
// DCs; their state (colours, modes, viewport, clip) and the device capabilities.

#include <atomic>

#include "platform/gdi/gdi.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/window_dc.h"

namespace platform {
namespace {
// The provider pointer is atomic so it can be set and read from different threads without a data
// race.
std::atomic<WindowDcProvider*> g_provider{nullptr};
}

void SetWindowDcProvider(WindowDcProvider* provider) {
    g_provider = provider;
}
WindowDcProvider* GetWindowDcProvider() {
    return g_provider;
}

// The target's clip becomes the DC's base clip. No window is attached, so releasing this DC tells
// no provider.
HDC CreateTargetDC(const WindowDcTarget& target) {
    return gdi_internal::NewTargetDc(target.surface, target.origin, &target.clip, nullptr);
}

}  // namespace platform

namespace gdi_internal {

namespace {
// Every new DC starts with the default font and brush handles and the objects they resolve to.
std::shared_ptr<DcObject> NewDc() {
    auto dc = std::make_shared<DcObject>();
    dc->fontHandle = DefaultFont();
    dc->font = FindFont(dc->fontHandle);
    dc->brushHandle = DefaultBrush();
    dc->brush = FindBrush(dc->brushHandle);
    return dc;
}
}  // namespace

// Returns null when the surface handle names no bitmap. Target DCs are not memory DCs, so they
// leave the bitmap's selection count unchanged and ReleaseDC accepts them.
HDC NewTargetDc(HBITMAP surface, POINT origin, const RECT* clip, HWND window) {
    auto bitmap = FindBitmap(surface);
    if (!bitmap) {
        return nullptr;
    }
    auto dc = NewDc();
    dc->memory = false;
    dc->window = window;
    dc->bitmap = bitmap;
    dc->bitmapHandle = surface;
    dc->deviceOrigin = origin;
    if (clip) {
        dc->baseClip = *clip;
        dc->hasBaseClip = true;
    }
    return static_cast<HDC>(AddObject(dc));
}

}  // namespace gdi_internal

using namespace gdi_internal;

HDC GetDC(HWND window) {
    if (!window) {
        // With no window, the DC covers the whole screen bitmap at origin (0, 0) with no base
        // clip.
        return NewTargetDc(platform::GetScreenBitmap(), POINT{0, 0}, nullptr, nullptr);
    }
    platform::WindowDcProvider* provider = platform::GetWindowDcProvider();
    platform::WindowDcTarget target;
    // Null without a provider, or when the provider has no target for the window.
    if (!provider || !provider->GetWindowDcTarget(window, &target)) {
        return nullptr;
    }
    return NewTargetDc(target.surface, target.origin, &target.clip, window);
}

int ReleaseDC(HWND window, HDC dc) {
    auto state = FindDc(dc);
    // Memory DCs are refused here with 0; DeleteDC removes them and drops their bitmap selection.
    if (!state || state->memory) {
        return 0;
    }
    RemoveObject(dc);
    // The provider is told only for DCs of a window, after the DC is gone.
    if (window) {
        if (platform::WindowDcProvider* provider = platform::GetWindowDcProvider()) {
            provider->WindowDcReleased(window);
        }
    }
    return 1;
}

// The reference DC is not used. The default bitmap is selected and its selection count raised;
// DeleteDC lowers it.
HDC CreateCompatibleDC(HDC reference) {
    (void)reference;
    auto dc = NewDc();
    dc->memory = true;
    dc->bitmapHandle = DefaultBitmap();
    dc->bitmap = FindBitmap(dc->bitmapHandle);
    dc->bitmap->selections++;
    return static_cast<HDC>(AddObject(dc));
}

BOOL DeleteDC(HDC dc) {
    auto state = FindDc(dc);
    if (!state) {
        return FALSE;
    }
    if (state->memory && state->bitmap) {
        state->bitmap->selections--;
    }
    RemoveObject(dc);
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
    if (!FindDc(dc)) {
        return 0;
    }
    // Every DC reports the same current screen: 24 bits per pixel, its size and its dpi. Other
    // indices give 0.
    const platform::ScreenConfig screen = platform::GetScreenConfig();
    switch (index) {
        case HORZRES:
            return screen.width;
        case VERTRES:
            return screen.height;
        case BITSPIXEL:
            return 24;
        case LOGPIXELSX:
            return screen.dpiX;
        case LOGPIXELSY:
            return screen.dpiY;
        default:
            return 0;
    }
}

int GetSystemMetrics(int index) {
    const platform::ScreenConfig screen = platform::GetScreenConfig();
    // Scales a 96-dpi size to the horizontal dpi, rounded to nearest: 13 at 192 dpi gives (2496 +
    // 48) / 96 = 26, and at 120 dpi gives 16. The same scale is used for both axes.
    auto scaled = [&](int v) { return (v * screen.dpiX + 48) / 96; };
    switch (index) {
        case SM_CXSCREEN:
            return screen.width;
        case SM_CYSCREEN:
            return screen.height;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return scaled(13);
        case SM_CYCAPTION:
            return scaled(26);
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXICON:
        case SM_CYICON:
            return scaled(32);
        case SM_CXSMICON:
        case SM_CYSMICON:
            return scaled(16);
        default:
            return 0;
    }
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
    auto state = FindDc(dc);
    if (!state) {
        return FALSE;
    }
    if (previous) {
        *previous = state->viewport;
    }
    state->viewport = POINT{x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* origin) {
    auto state = FindDc(dc);
    if (!state || !origin) {
        return FALSE;
    }
    *origin = state->viewport;
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous) {
    auto state = FindDc(dc);
    if (!state) {
        return FALSE;
    }
    if (previous) {
        *previous = state->viewport;
    }
    state->viewport.x += dx;
    state->viewport.y += dy;
    return TRUE;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    auto state = FindDc(dc);
    if (!state) {
        return ERROR;
    }
    // The rectangle is converted to device coordinates, then narrows any clip already set. An
    // empty result is stored as the zero rectangle, so later intersections stay empty.
    RECT rect = state->DeviceRect(RECT{left, top, right, bottom});
    if (state->hasUserClip) {
        IntersectRect(&rect, &rect, &state->userClip);
    }
    if (IsRectEmpty(&rect)) {
        rect = RECT{0, 0, 0, 0};
    }
    state->userClip = rect;
    state->hasUserClip = true;
    RECT clip = state->Clip();
    // The return reflects the effective clip from Clip(), not only the user clip.
    return IsRectEmpty(&clip) ? NULLREGION : SIMPLEREGION;
}

int GetClipBox(HDC dc, RECT* rect) {
    auto state = FindDc(dc);
    if (!state || !rect) {
        return ERROR;
    }
    RECT clip = state->Clip();
    if (IsRectEmpty(&clip)) {
        *rect = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    // Converts the device clip back to logical coordinates: with viewport (5, 0) and device origin
    // (100, 200), device clip (110, 210, 150, 250) gives (5, 10, 45, 50).
    const int dx = state->viewport.x + state->deviceOrigin.x;
    const int dy = state->viewport.y + state->deviceOrigin.y;
    *rect = RECT{clip.left - dx, clip.top - dy, clip.right - dx, clip.bottom - dy};
    return SIMPLEREGION;
}

int SelectClipRgn(HDC dc, std::nullptr_t) {
    auto state = FindDc(dc);
    if (!state) {
        return ERROR;
    }
    // Only the user clip is dropped; a target DC's base clip remains.
    state->hasUserClip = false;
    RECT clip = state->Clip();
    return IsRectEmpty(&clip) ? NULLREGION : SIMPLEREGION;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    auto state = FindDc(dc);
    if (!state) {
        return CLR_INVALID;
    }
    COLORREF previous = state->textColour;
    // The top byte is dropped, so only the RGB part is stored.
    state->textColour = colour & 0x00FFFFFF;
    return previous;
}

COLORREF GetTextColor(HDC dc) {
    auto state = FindDc(dc);
    return state ? state->textColour : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
    auto state = FindDc(dc);
    if (!state) {
        return CLR_INVALID;
    }
    COLORREF previous = state->backColour;
    state->backColour = colour & 0x00FFFFFF;
    return previous;
}

COLORREF GetBkColor(HDC dc) {
    auto state = FindDc(dc);
    return state ? state->backColour : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
    auto state = FindDc(dc);
    // Any mode other than TRANSPARENT or OPAQUE returns 0 and leaves the mode unchanged.
    if (!state || (mode != TRANSPARENT && mode != OPAQUE)) {
        return 0;
    }
    int previous = state->backMode;
    state->backMode = mode;
    return previous;
}

int GetBkMode(HDC dc) {
    auto state = FindDc(dc);
    return state ? state->backMode : 0;
}
