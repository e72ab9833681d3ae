#pragma once

// The messages that every control painting from a back buffer answers alike: creation needs
// nothing, WM_PAINT copies the buffer to the window, and there is never a background to erase.

#include <functional>

#include "controls/bitmap_buffer.h"
#include "platform/win/win.h"

// True when `msg` was one of them (`result` then holds the answer).
bool HandleBufferedPaintMessage(HWND hwnd, UINT msg, const CBitmapBuffer& buffer, LRESULT& result);

// The same for a control that brings its buffer up to date at WM_PAINT: `render` runs first
// and returns false when it could not (no bitmap could be made). Nothing is shown then, and
// since BeginPaint has validated the window it is invalidated again, so the next paint tries
// anew; a window with an empty client area has nothing to paint and is left alone.
bool HandleBufferedPaintMessage(HWND hwnd, UINT msg, const CBitmapBuffer& buffer, LRESULT& result,
                                const std::function<bool()>& render);
