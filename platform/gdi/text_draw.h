#pragma once

// Text runs shared by ExtTextOut and DrawText.

#include <string_view>

#include "platform/gdi/internal.h"

namespace gdi_internal {

// The selected font's face, or the default one.
FontFace* FaceOf(const DcObject& dc);
bool Underlined(const DcObject& dc);
// Width of a run in whole pixels: the sum of the advances.
int RunWidth(FontFace& face, std::wstring_view text);
// Draws a run with its cell's top-left at device (x, y), clipped to `clip` (device), in the
// DC's text colour; in OPAQUE mode the run's cells are filled with the background colour first.
void DrawRun(DcObject& dc, FontFace& face, int x, int y, std::wstring_view text, const RECT& clip);

}  // namespace gdi_internal
