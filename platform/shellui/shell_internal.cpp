/*
 * Holds the drawing helpers that the shell's bands share. Scale converts 96-dpi lengths to the
 * screen, and the band font and gradient are built on it.
 */
#include "platform/shellui/shell_internal.h"

#include <cstdlib>

#include "platform/gdi/screen.h"

namespace platform::shellui_internal {

int Scale(int pixels) {
    const int dpi = GetScreenConfig().dpiY;
    // Adding 48 (half of 96) rounds to nearest. At 144 dpi, 10 becomes (1440 + 48) / 96 = 15.
    // Scaling the magnitude keeps -10 at -15.
    const int magnitude = (std::abs(pixels) * dpi + 48) / 96;
    return pixels < 0 ? -magnitude : magnitude;
}

HFONT CreateBandFont(int pixelHeight96, bool bold) {
    LOGFONTW font{};
    // A negative LOGFONT height asks for the character height rather than the cell height.
    font.lfHeight = -Scale(pixelHeight96);
    font.lfWeight = bold ? 700 : 400;
    return CreateFontIndirect(&font);
}

void FillBand(HDC dc, const RECT& rect) {
    TRIVERTEX vertices[2] = {};
    vertices[0].x = rect.left;
    vertices[0].y = rect.top;
    // TRIVERTEX channels are 16-bit, so each 8-bit value goes into the high byte: 80 becomes
    // 0x5000.
    vertices[0].Red = static_cast<COLOR16>(GetRValue(kBandTop) << 8);
    vertices[0].Green = static_cast<COLOR16>(GetGValue(kBandTop) << 8);
    vertices[0].Blue = static_cast<COLOR16>(GetBValue(kBandTop) << 8);
    vertices[1].x = rect.right;
    vertices[1].y = rect.bottom;
    vertices[1].Red = static_cast<COLOR16>(GetRValue(kBandBottom) << 8);
    vertices[1].Green = static_cast<COLOR16>(GetGValue(kBandBottom) << 8);
    vertices[1].Blue = static_cast<COLOR16>(GetBValue(kBandBottom) << 8);
    GRADIENT_RECT mesh{0, 1};
    GradientFill(dc, vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

}  // namespace platform::shellui_internal
