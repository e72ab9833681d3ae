#pragma once

// Solid and two-colour gradient fills.

#include "platform/gdi/gdi.h"

// Fills with one colour through ExtTextOut's opaque rectangle, restoring the background
// colour; draws nothing when the background colour cannot be set.
void FillSolidRect(HDC dc, const RECT& rect, COLORREF colour);
// The same on a device-context holder (paint and memory DC wrappers) whose m_hDC is the DC.
template <class Holder>
void FillSolidRect(Holder& holder, const RECT& rect, COLORREF colour) {
    FillSolidRect(static_cast<HDC>(holder.m_hDC), rect, colour);
}

// One GradientFill of the rectangle from `first` at the top (mode GRADIENT_FILL_RECT_V) to
// `second` at the bottom, retried once when it fails.
BOOL GradientFillRect(HDC dc, const RECT& rect, COLORREF first, COLORREF second, ULONG mode);
