#pragma once

// Painting the library's owner-drawn list: the row frame (a buffer filled with the window
// colour, the owner's content, a separator line at the bottom), the area around the rows,
// and the row content painter DrawListItem.

#include "controls/bitmap_buffer.h"

// The separator line under every row.
inline constexpr COLORREF kListSeparatorColour = RGB(232, 233, 232);

// The owner of an owner-drawn list paints its rows through this.
class IListItemPainter {
public:
    virtual ~IListItemPainter() = default;
    // `dc` is filled with the window colour, with black text on it, and `item` is the row's
    // rectangle on it.
    virtual void DrawItem(HDC dc, const RECT& item, int index, bool selected) = 0;
};

// The row frame of item `index` at `item` on `dc`: painted through a memory buffer over the
// row, filled with COLOR_WINDOW, black text on an opaque window-coloured background, the
// painter's content, then the separator in the row's last pixel row.
void DrawListRow(HDC dc, const RECT& item, IListItemPainter& painter, int index, bool selected);

// Fills the client area above the first row and below the last one with COLOR_WINDOW; the
// rows are not erased. `first` and `last` are the bounds of the first and the last row.
void EraseAroundListRows(HDC dc, const RECT& client, const RECT& first, const RECT& last);

// A library row's content on `dc` in row rectangle `r`: the cover at the left, centred
// vertically; the title in up to two lines beside it, then the author line and the extra line
// (kind label) each when given; the details chevron (PNG 3016) at the right; and, when `state`
// is given, the state text on the download button (PNG 3018) at the bottom of the text column.
// `stateRect` and `iconRect` receive where the download button and the chevron were drawn,
// relative to the row's top (the library's hit areas). Nothing is drawn, and the rectangles
// stay as they were, without a cover.
void DrawListItem(HDC dc, const RECT& r, const CBitmapBuffer* cover, const wchar_t* title,
                  const wchar_t* author, const wchar_t* extra, const wchar_t* state,
                  RECT* stateRect, RECT* iconRect);
