/*
 * Subclasses a system list view. Create stores this object in GWLP_USERDATA and swaps in ListProc,
 * which routes each message to OnMessage and from there on to the list's own procedure. OnMessage
 * answers the reflected measure and draw messages with the stored row height and the painter, and
 * erases only around the rows when there are any. DestroyWindow restores the original procedure
 * and clears the user data before destroying the window, so later messages no longer reach this
 * object.
 */
#include "shell/book_list_ctrl.h"

#include "platform/shellui/list_view.h"
#include "platform/shellui/reflection.h"
#include "platform/win/win.h"

CBookListCtrl::~CBookListCtrl() {
    DestroyWindow();
}

HWND CBookListCtrl::Create(HWND parent, UINT id, DWORD style, IListItemPainter* painter,
                           int itemHeight) {
    m_pPainter = painter;
    m_nItemHeight = itemHeight;
    m_hWnd = CreateWindowEx(0, WC_LISTVIEW, L"", style, 0, 0, 0, 0, parent,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    if (!m_hWnd) {
        return nullptr;
    }
    SetWindowLongPtr(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_pfnListProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListProc)));
    // The list measured its rows while it was being created, before it was ours: once more,
    // now that the measure comes back to us.
    SendMessage(m_hWnd, WM_SETFONT, SendMessage(m_hWnd, WM_GETFONT, 0, 0), FALSE);
    return m_hWnd;
}

void CBookListCtrl::DestroyWindow() {
    if (m_hWnd && IsWindow(m_hWnd)) {
        SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnListProc));
        SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
        ::DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
}

int CBookListCtrl::GetItemCount() const {
    return m_hWnd ? static_cast<int>(SendMessage(m_hWnd, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

LRESULT CBookListCtrl::ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CBookListCtrl*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    // Before Create stores the pointer, or after DestroyWindow clears it, messages go to
    // DefWindowProc.
    return self ? self->OnMessage(hwnd, msg, wParam, lParam)
                : DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT CBookListCtrl::OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case OCM_MEASUREITEM:
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight =
                static_cast<UINT>(m_nItemHeight);
            return TRUE;
        case OCM_DRAWITEM: {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // Focus-only actions draw nothing, so no focus rectangle appears; every other action
            // repaints the whole row with its selected state.
            if (dis->itemAction != ODA_FOCUS && m_pPainter) {
                DrawListRow(dis->hDC, dis->rcItem, *m_pPainter, static_cast<int>(dis->itemID),
                            (dis->itemState & ODS_SELECTED) != 0);
            }
            return TRUE;
        }
        case WM_ERASEBKGND:
            // An empty list erases itself through its own procedure.
            if (GetItemCount() > 0) {
                OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
                return 1;
            }
            break;
        default:
            break;
    }
    return CallWindowProc(m_pfnListProc, hwnd, msg, wParam, lParam);
}

void CBookListCtrl::OnEraseBkgnd(HDC dc) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    RECT first{};
    RECT last{};
    // LVM_GETITEMRECT reads the kind of rectangle from its left field. The first and last rows
    // bound the painted block, and EraseAroundListRows fills the rest of the client.
    first.left = last.left = LVIR_BOUNDS;
    SendMessage(m_hWnd, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessage(m_hWnd, LVM_GETITEMRECT, static_cast<WPARAM>(GetItemCount() - 1),
                reinterpret_cast<LPARAM>(&last));
    EraseAroundListRows(dc, client, first, last);
}
