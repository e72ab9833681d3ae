#include "controls/text_drawing.h"

#include <algorithm>
#include <string>

namespace {

constexpr UINT kWordFlags = DT_NOPREFIX | DT_SINGLELINE;  // 0x820
// The shortened word goes through a buffer of 256 characters, "..." included.
constexpr int kMaxShortenedWord = 256 - 1 - 3;

int WordWidth(HDC dc, const wchar_t* word, int length) {
    SIZE size{0, 0};
    GetTextExtentExPoint(dc, word, length, 0, nullptr, nullptr, &size);
    return size.cx;
}

void DrawWord(HDC dc, const wchar_t* word, int length, const RECT& rect, int penX, int lineY,
              UINT extra) {
    RECT target{rect.left + penX, rect.top + lineY, rect.right, rect.bottom};
    DrawText(dc, word, length, &target, kWordFlags | extra);
}

// Measures the window's text through its DC with `font` selected, restoring everything.
template <class Measure>
int WithWindowFont(HWND window, HFONT font, Measure measure) {
    HDC dc = GetDC(window);
    if (!dc) {
        return 0;
    }
    HGDIOBJ old = SelectObject(dc, font);
    const int result = measure(dc);
    if (old) {
        SelectObject(dc, old);
    }
    ReleaseDC(window, dc);
    return result;
}

}  // namespace

int GetLineHeight(HWND window, HFONT font, int lines) {
    return WithWindowFont(window, font, [&](HDC dc) {
        SIZE size{0, 0};
        GetTextExtentExPoint(dc, L"\u00C5y", 2, 0, nullptr, nullptr, &size);
        return size.cy * lines;
    });
}

int MeasureTextHeight(HWND window, int width, const wchar_t* text, HFONT font, UINT format) {
    if (!text) {
        return 0;
    }
    return WithWindowFont(window, font, [&](HDC dc) {
        RECT rect{0, 0, width, 2000};
        DrawText(dc, text, -1, &rect, format | DT_CALCRECT);
        return rect.bottom - rect.top;
    });
}

bool NextWord(const wchar_t*& cursor, int& length) {
    length = 0;
    if (!cursor) {
        return false;
    }
    while (*cursor == L' ' || *cursor == L'\n') {
        ++cursor;
    }
    while (cursor[length] && cursor[length] != L' ' && cursor[length] != L'\n') {
        ++length;
    }
    return length > 0;
}

void DrawWrappedText(HDC dc, int& penX, int& lineY, int& addedHeight, const wchar_t* text,
                     const RECT& rect, int lineHeight, int spaceWidth) {
    // Everything is measured against the rectangle's own width and height: callers pass
    // rectangles anywhere on the target.
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const wchar_t* cursor = text;
    int length = 0;
    if (!NextWord(cursor, length)) {
        return;
    }
    UINT extra = 0;
    for (;;) {
        const wchar_t* word = cursor;
        const int w = WordWidth(dc, word, length);
        bool shorten = false;
        if (w > width) {
            extra = DT_WORD_ELLIPSIS;  // a word wider than a line: cut where it stands
        } else {
            if (penX > 0 && penX + w > width) {
                // Wrap, but never before the first word of a line.
                lineY += lineHeight;
                addedHeight += lineHeight;
                penX = 0;
                extra = 0;
            }
            if (lineY + 2 * lineHeight > height) {
                // The last line that fits: when the next word will not fit after this one,
                // this word closes the text with "...".
                const wchar_t* after = word + length;
                int nextLength = 0;
                if (NextWord(after, nextLength) &&
                    penX + w + spaceWidth + WordWidth(dc, after, nextLength) > width) {
                    shorten = true;
                }
            }
        }
        if (shorten) {
            const int kept = std::min(std::max(length - 3, 0), kMaxShortenedWord);
            std::wstring shortened(word, static_cast<size_t>(kept));
            shortened += L"...";
            DrawWord(dc, shortened.c_str(), static_cast<int>(shortened.size()), rect, penX, lineY,
                     extra);
            return;
        }
        DrawWord(dc, word, length, rect, penX, lineY, extra);
        penX += w + spaceWidth;
        cursor = word + length;
        if (!NextWord(cursor, length)) {
            return;
        }
    }
}
