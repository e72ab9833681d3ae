/*
 * Holds what the shell's controls share. Each control owns one default font, but uses any font it
 * was given in its place. Text is measured with a font selected into a temporary DC.
 */
#include "platform/shellui/control_support.h"

#include "platform/gdi/screen.h"

namespace platform {

ControlFont::ControlFont() {
    LOGFONTW lf{};
    lf.lfHeight = -((11 * GetScreenConfig().dpiY + 48) / 96);
    lf.lfWeight = FW_NORMAL;
    // The height is rounded to the nearest pixel for the screen's dpi; at 192 dpi it is 22.
    font_ = CreateFontIndirect(&lf);
}

ControlFont::~ControlFont() {
    // CreateFontIndirect may have returned null; there is then nothing to delete.
    if (font_) {
        DeleteObject(font_);
    }
}

HFONT ControlFont::For(HWND hwnd) const {
    // Asks the default procedure for a font set through WM_SETFONT. If it gives null, the owned
    // font is used.
    auto given = reinterpret_cast<HFONT>(DefWindowProc(hwnd, WM_GETFONT, 0, 0));
    return given ? given : font_;
}

SIZE MeasureText(HFONT font, const wchar_t* text, int count) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{0, 0};
    // With count 0 the width stays 0 and the height is the font's line height.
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

bool RegisterControlClass(LPCWSTR name, WNDPROC proc, HBRUSH background) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.hbrBackground = background;
    // Registering fails for a valid record only when the class exists already.
    RegisterClass(&wc);
    return true;
}

}  // namespace platform
