/*
 * Redraws the whole screen bitmap through a screen DC. It fills the bitmap with the desktop
 * colour, then takes each entry of ComposeOrder in turn, copying its surface into its client
 * rectangle clipped to its visible rectangle (or filling white when it has no surface) and
 * painting its vertical bar. Later entries paint over earlier ones. The brushes are made per call
 * and deleted before the DC is released.
 */
#include "platform/display/compositor.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/window_dc.h"
#include "platform/win/system.h"

namespace platform {

void ComposeScreen() {
    const ScreenConfig screen = GetScreenConfig();
    HDC dc = GetDC(nullptr);
    if (!dc) {
        return;
    }
    const RECT all{0, 0, screen.width, screen.height};
    HBRUSH desktop = CreateSolidBrush(kDesktopColour);
    HBRUSH track = CreateSolidBrush(RGB(230, 230, 230));
    HBRUSH thumb = CreateSolidBrush(RGB(150, 150, 150));
    FillRect(dc, &all, desktop);
    for (const ComposedWindow& w : ComposeOrder()) {
        const RECT& v = w.visibleRect;
        if (v.right <= v.left || v.bottom <= v.top) {
            continue;
        }
        // IntersectClipRect narrows any clip already set, so without this reset each window would
        // also be clipped to the overlap of every earlier window's rectangle.
        SelectClipRgn(dc, nullptr);
        IntersectClipRect(dc, v.left, v.top, v.right, v.bottom);
        if (w.surface) {
            const int width = w.clientScreenRect.right - w.clientScreenRect.left;
            const int height = w.clientScreenRect.bottom - w.clientScreenRect.top;
            HDC source =
                CreateTargetDC(WindowDcTarget{w.surface, POINT{0, 0}, RECT{0, 0, width, height}});
            BitBlt(dc, w.clientScreenRect.left, w.clientScreenRect.top, width, height, source, 0, 0,
                   SRCCOPY);
            DeleteDC(source);
        } else {
            // Never painted: white, as a window's picture starts.
            FillRect(dc, &w.clientScreenRect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        }
        if (w.hasVerticalBar) {
            // The bar is drawn with no clip at all, so it is not limited to visibleRect.
            SelectClipRgn(dc, nullptr);
            FillRect(dc, &w.barScreenRect, track);
            // The thumb is inset 2 pixels per side: bar top 100, barThumbTop 10 and height 40 give
            // rows 110 to 150.
            RECT t{w.barScreenRect.left + 2, w.barScreenRect.top + w.barThumbTop,
                   w.barScreenRect.right - 2,
                   w.barScreenRect.top + w.barThumbTop + w.barThumbHeight};
            FillRect(dc, &t, thumb);
        }
    }
    SelectClipRgn(dc, nullptr);
    DeleteObject(desktop);
    DeleteObject(track);
    DeleteObject(thumb);
    ReleaseDC(nullptr, dc);
}

}  // namespace platform
