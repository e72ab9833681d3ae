#pragma once

// The gallery's store page: the sign-in fields (a text field and a password field) and a list
// of thousands of owner-drawn rows, the way the library lists its books.

#include "controls/list_item.h"
#include "platform/win/win_defs.h"

inline constexpr int kGalleryListRows = 2000;

// A single-line text field child of `parent` holding `text`, in the controls' regular face.
HWND CreateTextField(HWND parent, UINT id, const wchar_t* text, bool password);

// The list view child of `parent`: owner data with kGalleryListRows rows, one column, a tap
// activates. Its parent hears WM_MEASUREITEM while it is made and has to answer it with
// GalleryListRowHeight().
HWND CreateBookList(HWND parent, UINT id);
int GalleryListRowHeight();
// After the list is sized: its one column as wide as the list.
void FitBookListColumn(HWND list);

// Paints a row of the book list (a list row's frame, the book's number and its place).
class BookListPainter : public IListItemPainter {
public:
    void DrawItem(HDC dc, const RECT& item, int index, bool selected) override;
};
