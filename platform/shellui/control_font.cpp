/*
 * Creates the controls' default font, sized from the screen's vertical dpi. Measures text by
 * selecting a font into a temporary memory DC and then restoring it.
 */
#include "platform/shellui/control_font.h"

#include "platform/gdi/screen.h"

namespace platform {

HFONT CreateControlFont() {
    LOGFONTW lf{};
    // Rounds 11 px at 96 dpi to the nearest pixel; a negative height asks for character height. At
    // 120 dpi, (1320 + 48) / 96 = 14.
    lf.lfHeight = -((11 * GetScreenConfig().dpiY + 48) / 96);
    lf.lfWeight = FW_NORMAL;
    return CreateFontIndirect(&lf);
}

SIZE MeasureText(HFONT font, const wchar_t* text, int count) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{0, 0};
    if (count > 0) {
        GetTextExtentPoint32(dc, text, count, &size);
    } else {
        TEXTMETRICW tm{};
        GetTextMetrics(dc, &tm);
        size.cy = tm.tmHeight;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return size;
}

}  // namespace platform
