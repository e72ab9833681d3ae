#pragma once

// Measuring text and drawing it word by word, wrapped at blanks, with "..." closing the last
// line that fits when more text follows.

#include "platform/gdi/gdi.h"

// Height of "Åy" in `font` on the window's DC, times `lines`.
int GetLineHeight(HWND window, HFONT font, int lines);
// Height of `text` laid out by DrawText (format plus DT_CALCRECT) in a rectangle `width` wide.
int MeasureTextHeight(HWND window, int width, const wchar_t* text, HFONT font, UINT format);

// Draws `text` word by word inside `rect` with the DC's font. penX and lineY (in/out) are
// relative to the rectangle's left and top and give where the next word goes; addedHeight
// (in/out) grows by lineHeight at every wrap.
void DrawWrappedText(HDC dc, int& penX, int& lineY, int& addedHeight, const wchar_t* text,
                     const RECT& rect, int lineHeight, int spaceWidth);

// Skips blanks and line feeds at `cursor`, then counts the word up to the next blank, line
// feed or the end. False, with length 0, when no word is left.
bool NextWord(const wchar_t*& cursor, int& length);
