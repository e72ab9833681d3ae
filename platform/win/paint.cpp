/*
 * Keeps each window's invalidated area as a Region and a retained bitmap of its client area, and
 * turns both into painting. InvalidateRect, ValidateRect and GetUpdateRect edit or read a window's
 * update region and erase flag under the shared state mutex. UpdateWindow dispatches WM_PAINT at
 * once when a visible window has pending area, and BeginPaint takes and clears that region and
 * returns a DC on the window's surface. The installed surface provider sends GetDC drawing to the
 * same bitmap. ScrollWindowEx shifts the bitmap and the pending region together, and EndPaint
 * deletes the DC that BeginPaint made.
 */
#include "platform/win/paint.h"

#include <algorithm>

#include "platform/gdi/screen.h"
#include "platform/gdi/window_dc.h"
#include "platform/win/message_box.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

using namespace platform::win_internal;
using platform::Region;

namespace platform::win_internal {
namespace {

// Makes a DC that draws into `surface` with its origin at the bitmap's top-left, limited to
// `clip`; each caller in this file releases it with DeleteDC.
HDC SurfaceDc(HBITMAP surface, const RECT& clip) {
    return platform::CreateTargetDC(platform::WindowDcTarget{surface, POINT{0, 0}, clip});
}

// Gives the window a picture of its client size; what it showed stays in the top-left corner,
// and a new picture starts white. Callers hold the mutex.
HBITMAP EnsureSurfaceLocked(Window& w) {
    const RECT client = ClientRectLocked(w);
    // A zero-sized client area still gets a bitmap of at least one pixel each way: a client of
    // 0x300 gives a 1x300 surface.
    const int width = std::max<int>(client.right, 1), height = std::max<int>(client.bottom, 1);
    // A surface of the same size is reused as it is, keeping its contents.
    if (w.surface && w.surfaceWidth == width && w.surfaceHeight == height) {
        return w.surface;
    }
    // On failure the old surface stays in place and callers get null; BeginPaint then returns a
    // null DC.
    HBITMAP fresh = CreateCompatibleBitmap(nullptr, width, height);
    if (!fresh) {
        return nullptr;
    }
    const RECT all{0, 0, width, height};
    HDC dc = SurfaceDc(fresh, all);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Only the overlap of old and new sizes is copied: growing from 100x80 to 120x60 keeps the old
    // 100x60 corner, and the rest stays white.
    if (w.surface) {
        HDC old = SurfaceDc(w.surface, RECT{0, 0, w.surfaceWidth, w.surfaceHeight});
        BitBlt(dc, 0, 0, std::min(width, w.surfaceWidth), std::min(height, w.surfaceHeight), old, 0,
               0, SRCCOPY);
        DeleteDC(old);
        // The old bitmap is freed only after its pixels have been copied into the new one.
        DeleteObject(w.surface);
    }
    DeleteDC(dc);
    w.surface = fresh;
    w.surfaceWidth = width;
    w.surfaceHeight = height;
    return fresh;
}

class SurfaceProvider : public platform::WindowDcProvider {
public:
    // Takes the state mutex itself, so it is called without it held; it fails for unknown windows
    // and when no surface can be made.
    bool GetWindowDcTarget(HWND hwnd, platform::WindowDcTarget* target) override {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto w = FindLocked(hwnd);
        if (!w) {
            return false;
        }
        HBITMAP surface = EnsureSurfaceLocked(*w);
        if (!surface) {
            return false;
        }
        *target = platform::WindowDcTarget{surface, POINT{0, 0}, ClientRectLocked(*w)};
        return true;
    }
};

}  // namespace

void InstallSurfaceProvider() {
    // A function-local static, so the registered provider lives until the program ends.
    static SurfaceProvider provider;
    platform::SetWindowDcProvider(&provider);
}

// Frees the picture and zeroes its size, so the next EnsureSurfaceLocked starts a new white one.
void ReleaseSurface(Window& w) {
    if (w.surface) {
        DeleteObject(w.surface);
    }
    w.surface = nullptr;
    w.surfaceWidth = 0;
    w.surfaceHeight = 0;
}

// Returns 1 only when the window's class has a background brush, which BeginPaint reads as erased;
// with a null hdc it still returns 1 without drawing.
LRESULT EraseWithClassBrush(HWND hwnd, HDC hdc) {
    auto w = Find(hwnd);
    if (!w || !w->cls->background) {
        return 0;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    if (hdc) {
        FillRect(hdc, &client, w->cls->background);
    }
    return 1;
}

// Copies the area into a temporary bitmap first, because source and destination overlap within one
// surface; the second DC is clipped to `area`, so pixels shifted past it are dropped. Nothing
// happens without a surface or with an empty area.
void ScrollSurfaceLocked(Window& w, const RECT& area, int dx, int dy) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (!w.surface || width <= 0 || height <= 0) {
        return;
    }
    HBITMAP copy = CreateCompatibleBitmap(nullptr, width, height);
    if (!copy) {
        return;
    }
    HDC from = SurfaceDc(w.surface, RECT{0, 0, w.surfaceWidth, w.surfaceHeight});
    HDC temp = SurfaceDc(copy, RECT{0, 0, width, height});
    BitBlt(temp, 0, 0, width, height, from, area.left, area.top, SRCCOPY);
    DeleteDC(from);
    HDC to = SurfaceDc(w.surface, area);
    BitBlt(to, area.left + dx, area.top + dy, width, height, temp, 0, 0, SRCCOPY);
    DeleteDC(to);
    DeleteDC(temp);
    DeleteObject(copy);
}

// Draws the whole box on each WM_PAINT, at positions from LayoutMessageBox: a dark 2-pixel frame,
// a light face, an optional icon badge, the word-wrapped text and each button.
void PaintMessageBox(HWND hwnd, const std::wstring& text, const std::wstring&, UINT type) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc) {
        RECT client;
        GetClientRect(hwnd, &client);
        const int dpi = platform::GetScreenConfig().dpiY;
        const auto layout = LayoutMessageBox(client, type, dpi);
        HBRUSH frame = CreateSolidBrush(RGB(64, 64, 64));
        HBRUSH face = CreateSolidBrush(RGB(250, 250, 250));
        HBRUSH button = CreateSolidBrush(RGB(220, 220, 220));
        FillRect(dc, &client, frame);
        RECT inner{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
        FillRect(dc, &inner, face);
        LOGFONTW lf{};
        // The height is 11 pixels at 96 dpi, scaled to the screen dpi and rounded: 192 dpi gives
        // (2112 + 48) / 96 = 22. The negative sign asks for character height rather than cell
        // height.
        lf.lfHeight = -((11 * dpi + 48) / 96);
        lf.lfWeight = FW_NORMAL;
        HFONT font = CreateFontIndirect(&lf);
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        if (type & MB_ICONMASK) {
            // A plain badge per icon kind: stop, question, exclamation, information.
            const UINT icon = type & MB_ICONMASK;
            // Stop icons are red, exclamation icons amber, and any other icon kind, question and
            // information included, is blue.
            const COLORREF colour = icon == MB_ICONHAND          ? RGB(200, 40, 40)
                                    : icon == MB_ICONEXCLAMATION ? RGB(220, 150, 0)
                                                                 : RGB(40, 90, 200);
            const wchar_t* glyph = icon == MB_ICONHAND          ? L"\u00D7"
                                   : icon == MB_ICONQUESTION    ? L"?"
                                   : icon == MB_ICONEXCLAMATION ? L"!"
                                                                : L"i";
            HBRUSH badge = CreateSolidBrush(colour);
            FillRect(dc, &layout.iconRect, badge);
            DeleteObject(badge);
            SetTextColor(dc, RGB(255, 255, 255));
            RECT glyphRect = layout.iconRect;
            DrawText(dc, glyph, -1, &glyphRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            SetTextColor(dc, RGB(0, 0, 0));
        }
        RECT textRect = layout.textRect;
        // DT_NOPREFIX shows '&' in the text as written instead of underlining the next character.
        DrawText(dc, text.c_str(), -1, &textRect, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        for (const auto& b : layout.buttons) {
            FillRect(dc, &b.rect, frame);
            // The frame brush filled first shows as a 1-pixel border around the lighter button
            // face.
            RECT face2{b.rect.left + 1, b.rect.top + 1, b.rect.right - 1, b.rect.bottom - 1};
            FillRect(dc, &face2, button);
            DrawText(dc, b.label, -1, &face2, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        // The old font goes back into the DC before the created font is deleted, so no deleted
        // object stays selected.
        SelectObject(dc, oldFont);
        DeleteObject(font);
        DeleteObject(frame);
        DeleteObject(face);
        DeleteObject(button);
    }
    // EndPaint runs even when BeginPaint returned no DC.
    EndPaint(hwnd, &ps);
}

}  // namespace platform::win_internal

// A null hwnd invalidates every top-level window and returns TRUE; an unknown handle returns
// FALSE.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!hwnd) {
        for (HWND h : s.topLevel) {
            if (auto w = FindLocked(h)) {
                InvalidateLocked(*w, rect, erase);
            }
        }
        return TRUE;
    }
    auto w = FindLocked(hwnd);
    if (!w) {
        return FALSE;
    }
    InvalidateLocked(*w, rect, erase);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto w = FindLocked(hwnd);
    if (!w) {
        return FALSE;
    }
    // A null rect validates everything. The erase flag is dropped only once nothing is left to
    // paint, so a partial validation keeps a pending erase.
    if (rect) {
        w->update.Subtract(*rect);
    } else {
        w->update.Clear();
    }
    if (w->update.Empty()) {
        w->erase = false;
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto w = FindLocked(hwnd);
    if (!w) {
        return FALSE;
    }
    // An empty region gives the rectangle 0,0,0,0 from Region::Bounds.
    if (rect) {
        *rect = w->update.Bounds();
    }
    return w->update.Empty() ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    // From another thread, the call runs on the user-interface thread while the caller waits for
    // its result.
    if (!OnUiThread()) {
        BOOL result = FALSE;
        RunOnUiThread([&] { result = UpdateWindow(hwnd); });
        return result;
    }
    bool needsPaint;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto w = FindLocked(hwnd);
        if (!w) {
            return FALSE;
        }
        // The lock is released before dispatching, since painting code called from the window
        // procedure takes it again.
        needsPaint = VisibleLocked(*w) && !w->update.Empty();
    }
    if (needsPaint) {
        // Dispatched directly instead of posted, so the window has painted before UpdateWindow
        // returns.
        MSG msg{hwnd, WM_PAINT, 0, 0, 0, {0, 0}};
        DispatchMessage(&msg);
    }
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    if (!ps) {
        return nullptr;
    }
    *ps = PAINTSTRUCT{};
    auto w = Find(hwnd);
    if (!w) {
        return nullptr;
    }
    Region update;
    bool erase;
    HDC hdc = nullptr;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        // The region is taken and cleared under the lock, so invalidations made while painting
        // collect for the next WM_PAINT.
        update = w->update;
        erase = w->erase;
        w->update.Clear();
        w->erase = false;
        if (HBITMAP surface = EnsureSurfaceLocked(*w)) {
            // The DC is clipped to the bounding rectangle of the update region, not the region
            // itself; an empty region gives the clip 0,0,0,0.
            hdc = SurfaceDc(surface, update.Bounds());
        }
    }
    ps->hdc = hdc;
    ps->rcPaint = update.Bounds();
    ps->fErase = FALSE;
    // fErase is TRUE when WM_ERASEBKGND returned zero, telling the painter the background still
    // needs erasing; the message is sent after the lock is released because the handler may call
    // back in.
    if (erase) {
        ps->fErase = CallProc(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    }
    return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
    // Deletes the DC that BeginPaint created; a null DC is skipped.
    if (ps && ps->hdc) {
        DeleteDC(ps->hdc);
    }
    return TRUE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect, void*,
                   RECT* updateRect, UINT flags) {
    // Calls from other threads run on the user-interface thread while the caller waits; the
    // update-region pointer is passed on as null.
    if (!OnUiThread()) {
        int result = 0;
        RunOnUiThread([&] {
            result = ScrollWindowEx(hwnd, dx, dy, scrollRect, clipRect, nullptr, updateRect, flags);
        });
        return result;
    }
    auto w = Find(hwnd);
    if (!w) {
        return 0;
    }
    std::vector<std::pair<HWND, POINT>> moved;
    Region uncovered;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        const RECT client = ClientRectLocked(*w);
        // The area is scrollRect or the client area, intersected with clipRect or the client area
        // and then replaced by the bounds of that intersection.
        RECT area = scrollRect ? *scrollRect : client;
        Region areaRegion;
        areaRegion.Add(area);
        areaRegion.Intersect(clipRect ? *clipRect : client);
        area = areaRegion.Bounds();
        uncovered.Add(area);
        // The uncovered part is the area less its shifted copy: area 0,0,100,100 scrolled by dy =
        // -10 leaves 0,90,100,100.
        uncovered.Subtract(RECT{area.left + dx, area.top + dy, area.right + dx, area.bottom + dy});
        // What was waiting to be painted moves with the picture.
        Region inside = w->update;
        // Pending parts inside the area are removed, shifted by (dx, dy) and put back only where
        // they still fall inside the area; pending parts outside the area stay where they are.
        inside.Intersect(area);
        for (const RECT& r : inside.Rects()) {
            w->update.Subtract(r);
        }
        inside.Offset(dx, dy);
        inside.Intersect(area);
        for (const RECT& r : inside.Rects()) {
            w->update.Add(r);
        }
        // Child rectangles shift with the picture; WM_MOVE for each is sent after the lock is
        // released.
        if (flags & SW_SCROLLCHILDREN) {
            for (HWND h : w->children) {
                auto c = FindLocked(h);
                if (!c) {
                    continue;
                }
                c->rect.left += dx;
                c->rect.right += dx;
                c->rect.top += dy;
                c->rect.bottom += dy;
                moved.emplace_back(h, POINT{c->rect.left, c->rect.top});
            }
        }
        ScrollSurfaceLocked(*w, area, dx, dy);
        if (flags & SW_INVALIDATE) {
            for (const RECT& r : uncovered.Rects()) {
                // Each uncovered rectangle is invalidated on its own, with the erase flag set when
                // SW_ERASE is given.
                InvalidateLocked(*w, &r, (flags & SW_ERASE) != 0);
            }
        }
        WakeLocked();
    }
    for (const auto& [h, origin] : moved) {
        if (auto c = Find(h)) {
            CallProc(c, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
        }
    }
    if (updateRect) {
        *updateRect = uncovered.Bounds();
    }
    if (uncovered.Empty()) {
        return 1;
    }
    // Returns 1 when nothing is uncovered, 2 for one rectangle and 3 for more: scrolling
    // 0,0,100,100 by (10, 10) uncovers 0,0,100,10 and 0,10,10,100, so it returns 3.
    return uncovered.Rects().size() == 1 ? 2 : 3;
}
