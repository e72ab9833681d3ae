#pragma once

// The library's list: the system list view ("SysListView32") in owner-data, owner-drawn
// report mode, taken over so that it answers its own reflected owner-draw messages. The view
// that owns it reflects WM_MEASUREITEM and WM_DRAWITEM back to it; the list measures its rows
// with the owner's row height, paints each visible row through the owner's IListItemPainter
// (controls/list_item.h) and erases only the area around its rows.

#include "controls/list_item.h"
#include "platform/win/win_defs.h"

class CBookListCtrl {
public:
    CBookListCtrl() = default;
    ~CBookListCtrl();
    CBookListCtrl(const CBookListCtrl&) = delete;
    CBookListCtrl& operator=(const CBookListCtrl&) = delete;

    // Creates the list as child `id` of `parent`; rows are `itemHeight` pixels high and
    // painted by `painter` (not owned; it outlives the list).
    HWND Create(HWND parent, UINT id, DWORD style, IListItemPainter* painter, int itemHeight);
    void DestroyWindow();
    int GetItemCount() const;
    operator HWND() const { return m_hWnd; }

    HWND m_hWnd = nullptr;

private:
    static LRESULT ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void OnEraseBkgnd(HDC dc);

    WNDPROC m_pfnListProc = nullptr;
    IListItemPainter* m_pPainter = nullptr;
    int m_nItemHeight = 1;
};
