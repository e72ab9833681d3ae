#include "gallery_frame.h"

#include "controls/control_messages.h"
#include "controls/drawing.h"
#include "controls/scaling.h"
#include "platform/base/format.h"
#include "platform/shellui/shellui_input.h"
#include "platform/win/system.h"
#include "platform/win/win.h"

namespace {

constexpr int kEditId = 100;
constexpr int kListId = 101;
constexpr int kListRows = 2000;

}  // namespace

GalleryFrame::GalleryFrame() = default;

GalleryFrame::~GalleryFrame() {
    DestroyWindow();
    if (font_) {
        DeleteObject(font_);
    }
}

bool GalleryFrame::CreateGallery() {
    const RECT work = platform::WorkArea();
    if (!Create(nullptr, work, L"TQ Quillet gallery", WS_POPUP)) {
        return false;
    }
    LOGFONTW lf{};
    lf.lfHeight = -ScaleY(11);
    font_ = CreateFontIndirect(&lf);
    tabs_.Create(m_hWnd, RECT{0, 0, 0, 0}, L"", WS_CHILD | WS_VISIBLE);
    sorter_.Create(m_hWnd, RECT{0, 0, 0, 0}, L"", WS_CHILD | WS_VISIBLE);
    sorter_.LoadImages();
    busy_.Create(m_hWnd, RECT{0, 0, 0, ScaleY(15)}, L"", WS_CHILD);
    edit_ =
        CreateWindowEx(0, WC_EDIT, L"reader@example.com", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0,
                       0, 0, 0, m_hWnd, reinterpret_cast<HMENU>(kEditId), nullptr, nullptr);
    SendMessage(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(5, 5));
    list_ = CreateWindowEx(0, WC_LISTVIEW, L"",
                           WS_CHILD | WS_VISIBLE | WS_VSCROLL | LVS_REPORT | LVS_SINGLESEL |
                               LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED | LVS_OWNERDATA |
                               LVS_NOCOLUMNHEADER,
                           0, 0, 0, 0, m_hWnd, reinterpret_cast<HMENU>(kListId), nullptr, nullptr);
    LVCOLUMN column{LVCF_WIDTH, LVCFMT_LEFT, 0, nullptr, 0, 0};
    SendMessage(list_, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
    SendMessage(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_ONECLICKACTIVATE);
    SendMessage(list_, LVM_SETITEMCOUNT, kListRows, 0);
    LayOut();
    busy_.Show(L"Synchronising your library...", true);
    ShowWindow(m_hWnd, SW_SHOW);
    SetFocus(tabs_);
    return true;
}

void GalleryFrame::LayOut() {
    RECT client;
    GetClientRect(m_hWnd, &client);
    tabs_.Layout(false);
    const int tabsHeight = tabs_.GetBarHeight();
    SetWindowPos(tabs_, nullptr, 0, 0, client.right, tabsHeight, SWP_NOZORDER | SWP_NOREDRAW);
    sorter_.Layout(false);
    SetWindowPos(sorter_, nullptr, 0, tabsHeight, client.right, sorter_.GetBarHeight(),
                 SWP_NOZORDER | SWP_NOREDRAW);
    const int busyHeight = ScaleY(15);
    SetWindowPos(busy_, nullptr, 0, client.bottom - busyHeight, client.right, busyHeight,
                 SWP_NOZORDER);
    const int editTop = tabsHeight + sorter_.GetBarHeight() + ScaleY(5);
    SetWindowPos(edit_, nullptr, ScaleX(5) + 1, editTop + 1, client.right - ScaleX(10) - 2,
                 ScaleY(20) - 2, SWP_NOZORDER);
    const int listTop = editTop + ScaleY(25);
    SetWindowPos(list_, nullptr, 0, listTop, client.right, StatusRect().top - listTop,
                 SWP_NOZORDER);
    RECT listClient;
    GetClientRect(list_, &listClient);
    SendMessage(list_, LVM_SETCOLUMNWIDTH, 0, listClient.right);
}

RECT GalleryFrame::StatusRect() const {
    RECT client;
    GetClientRect(m_hWnd, &client);
    return RECT{ScaleX(10), client.bottom - ScaleY(15) - ScaleY(60), client.right - ScaleX(10),
                client.bottom - ScaleY(15)};
}

void GalleryFrame::DrawRow(const DRAWITEMSTRUCT& item) {
    const bool selected = item.itemState & ODS_SELECTED;
    RECT r = item.rcItem;
    FillSolidRect(item.hDC, r, selected ? RGB(214, 228, 200) : RGB(255, 255, 255));
    FillSolidRect(item.hDC, RECT{r.left, r.bottom - 1, r.right, r.bottom}, RGB(232, 233, 232));
    HGDIOBJ old = SelectObject(item.hDC, font_);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, RGB(0, 0, 0));
    r.left += ScaleX(10);
    const std::wstring text =
        platform::FormatWide(L"Book %d of %d", static_cast<int>(item.itemID) + 1, kListRows);
    DrawText(item.hDC, text.c_str(), -1, &r, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(item.hDC, old);
}

void GalleryFrame::Paint(HDC dc) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    FillSolidRect(dc, client, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(60, 60, 60));
    RECT text = StatusRect();
    DrawText(dc, status_.c_str(), -1, &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    // The text field's box.
    RECT box;
    GetWindowRect(edit_, &box);
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&box), 2);
    box = RECT{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1};
    HBRUSH frame = CreateSolidBrush(RGB(209, 205, 193));
    FrameRect(dc, &box, frame);
    DeleteObject(frame);
}

bool GalleryFrame::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result) {
    result = 0;
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            Paint(dc);
            EndPaint(hwnd, &ps);
            return true;
        }
        case WM_ERASEBKGND:
            result = 1;
            return true;
        case WM_SELECTION_CHANGED:
            // Tabs report their commands (9001 and up), the selector its segment (0 to 2).
            status_ =
                wParam >= ID_TAB_LIBRARY
                    ? platform::FormatWide(L"Tab command %d", static_cast<int>(wParam))
                    : platform::FormatWide(L"Sort order: segment %d", static_cast<int>(wParam));
            InvalidateRect(hwnd, nullptr, FALSE);
            return true;
        case WM_MEASUREITEM:
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = ScaleY(35);
            result = TRUE;
            return true;
        case WM_DRAWITEM:
            DrawRow(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            result = TRUE;
            return true;
        case WM_NOTIFY: {
            const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            if (nm->hdr.code == LVN_ITEMACTIVATE) {
                status_ = platform::FormatWide(L"Row %d tapped at %d, %d", nm->iItem + 1,
                                               static_cast<int>(nm->ptAction.x),
                                               static_cast<int>(nm->ptAction.y));
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return true;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == kEditId && HIWORD(wParam) == EN_SETFOCUS) {
                status_ = L"Type into the text field; Ctrl+V pastes.";
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return true;
        case WM_FOCUS_LEAVE_BAR:
            SetFocus(GetFocus() == tabs_.hwnd() ? sorter_.hwnd() : tabs_.hwnd());
            return true;
        case WM_LBUTTONUP: {
            const int answer =
                MessageBox(hwnd, L"Stop the spinner?", L"", MB_YESNO | MB_ICONQUESTION);
            if (answer == IDYES) {
                busy_.Show(L"Nothing is running.", false);
            } else {
                busy_.Show(L"Synchronising your library...", true);
            }
            InvalidateRect(busy_, nullptr, FALSE);
            return true;
        }
        case WM_KEYDOWN:
            if (wParam == VK_TBACK) {
                PostQuitMessage(0);
            }
            return true;
        case WM_DESTROY:
            PostQuitMessage(0);
            return false;
        default:
            return false;
    }
}
