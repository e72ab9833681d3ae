/*
 * Builds the store page's Win32 controls: single-line edit fields and a report-style list view
 * that holds no items, plus the painter for that list's rows. The list is given only a row count.
 * Its parent answers WM_MEASUREITEM with GalleryListRowHeight(). BookListPainter::DrawItem draws
 * each row from its zero-based index.
 */
#include "gallery_fields.h"

#include <string>

#include "controls/drawing.h"
#include "controls/font_table.h"
#include "controls/scaling.h"
#include "platform/base/format.h"
#include "platform/shellui/shellui_input.h"
#include "platform/win/win.h"

namespace {

constexpr int kFieldFont = 12;     // 10 pt regular
constexpr int kRowTitleFont = 4;   // 10 pt bold
constexpr int kRowDetailFont = 9;  // 8 pt regular
constexpr COLORREF kSelectedRow = RGB(214, 228, 200);
constexpr COLORREF kDetailColour = RGB(120, 120, 120);

}  // namespace

HWND CreateTextField(HWND parent, UINT id, const wchar_t* text, bool password) {
    // ES_AUTOHSCROLL lets text run past the field's width; ES_PASSWORD masks what is typed.
    const DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | (password ? ES_PASSWORD : 0);
    HWND field =
        CreateWindowEx(0, WC_EDIT, text, style, 0, 0, 0, 0, parent,
                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    SendMessage(field, WM_SETFONT,
                reinterpret_cast<WPARAM>(FontTable::GetInstance()->GetFont(kFieldFont)), FALSE);
    SendMessage(field, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                MAKELONG(ScaleX(4), ScaleX(4)));
    return field;
}

HWND CreateBookList(HWND parent, UINT id) {
    HWND list = CreateWindowEx(
        0, WC_LISTVIEW, L"",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
            LVS_OWNERDRAWFIXED | LVS_OWNERDATA | LVS_NOCOLUMNHEADER,
        0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    LVCOLUMN column{LVCF_WIDTH, LVCFMT_LEFT, 0, nullptr, 0, 0};
    SendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_ONECLICKACTIVATE);
    // With LVS_OWNERDATA the list stores no items, so this count alone sets how many rows exist
    // and scroll.
    SendMessage(list, LVM_SETITEMCOUNT, kGalleryListRows, 0);
    return list;
}

int GalleryListRowHeight() {
    return ScaleY(34);
}

void FitBookListColumn(HWND list) {
    RECT client;
    GetClientRect(list, &client);
    // The client left edge is zero, so right is the full inner width, which is narrower while a
    // vertical scroll bar shows.
    SendMessage(list, LVM_SETCOLUMNWIDTH, 0, client.right);
}

void BookListPainter::DrawItem(HDC dc, const RECT& item, int index, bool selected) {
    if (selected) {
        FillSolidRect(dc, item, kSelectedRow);
    }
    SetBkMode(dc, TRANSPARENT);
    // For a row from 0 to 34 at a scale of one, middle is 17. The title is bottom-aligned in 0 to
    // 18 and the detail top-aligned in 18 to 34.
    const int x = item.left + ScaleX(10), middle = (item.top + item.bottom) / 2;
    HGDIOBJ old = SelectObject(dc, FontTable::GetInstance()->GetFont(kRowTitleFont));
    // Index 0 reads Book 1, and its detail reads 1 of 2000 in the store.
    const std::wstring title = platform::FormatWide(L"Book %d", index + 1);
    RECT titleRect{x, item.top, item.right - ScaleX(10), middle + ScaleY(1)};
    DrawText(dc, title.c_str(), -1, &titleRect, DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, FontTable::GetInstance()->GetFont(kRowDetailFont));
    SetTextColor(dc, kDetailColour);
    const std::wstring detail =
        platform::FormatWide(L"%d of %d in the store", index + 1, kGalleryListRows);
    RECT detailRect{x, middle + ScaleY(1), item.right - ScaleX(10), item.bottom};
    DrawText(dc, detail.c_str(), -1, &detailRect, DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}
