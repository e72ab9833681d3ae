#pragma once

// The messages that every control painting from a back buffer answers alike: creation needs
// nothing, WM_PAINT copies the buffer to the window, and there is never a background to erase.

#include "controls/bitmap_buffer.h"
#include "platform/win/win.h"

// True when `msg` was one of them (`result` then holds the answer).
bool HandleBufferedPaintMessage(HWND hwnd, UINT msg, const CBitmapBuffer& buffer, LRESULT& result);
