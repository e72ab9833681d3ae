/*
 * Two fill helpers for a raw DC. The solid fill uses the DC's background colour for an opaque
 * ExtTextOut and then puts the old colour back. The gradient is a single two-vertex GradientFill
 * over one rectangle.
 */
#include "controls/drawing.h"

void FillSolidRect(HDC dc, const RECT& rect, COLORREF colour) {
    // SetBkColor hands back the old colour, and the fill restores it, so later text drawing on
    // this DC keeps its own background.
    const COLORREF previous = SetBkColor(dc, colour);
    if (previous == CLR_INVALID) {
        return;
    }
    ExtTextOut(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    SetBkColor(dc, previous);
}

BOOL GradientFillRect(HDC dc, const RECT& rect, COLORREF first, COLORREF second, ULONG mode) {
    // Each 8-bit channel moves into the high byte of the 16-bit COLOR16, so 0xC8 becomes 0xC800;
    // alpha is fully opaque.
    auto vertex = [](LONG x, LONG y, COLORREF c) {
        return TRIVERTEX{x,
                         y,
                         static_cast<COLOR16>(GetRValue(c) << 8),
                         static_cast<COLOR16>(GetGValue(c) << 8),
                         static_cast<COLOR16>(GetBValue(c) << 8),
                         0xFF00};
    };
    TRIVERTEX vertices[2] = {vertex(rect.left, rect.top, first),
                             vertex(rect.right, rect.bottom, second)};
    GRADIENT_RECT mesh{0, 1};
    if (GradientFill(dc, vertices, 2, &mesh, 1, mode)) {
        return TRUE;
    }
    return GradientFill(dc, vertices, 2, &mesh, 1, mode);
}
