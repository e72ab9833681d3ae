#pragma once

// The font the shell's controls draw in until they are given one (WM_SETFONT): the system's
// face at 11 pixels per 96 dpi, scaled to the screen. The caller deletes it.

#include "platform/gdi/gdi.h"

namespace platform {

HFONT CreateControlFont();

// The width and height of text in a font.
SIZE MeasureText(HFONT font, const wchar_t* text, int count);

}  // namespace platform
