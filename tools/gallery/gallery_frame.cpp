#include "gallery_frame.h"

#include "controls/control_messages.h"
#include "controls/drawing.h"
#include "controls/scaling.h"
#include "platform/base/format.h"
#include "platform/win/system.h"
#include "platform/win/win.h"

GalleryFrame::GalleryFrame() = default;

GalleryFrame::~GalleryFrame() {
    DestroyWindow();
    if (font_) {
        DeleteObject(font_);
    }
}

bool GalleryFrame::CreateGallery() {
    RECT work = platform::WorkArea();
    work.bottom -= platform::MenuBarHeight();  // the soft-key bar stands below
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
    LayOut();
    busy_.Show(L"Synchronising your library...", true);
    ShowWindow(m_hWnd, SW_SHOW);
    SetFocus(tabs_);
    // The reader's bar (Back, and a menu with a nested menu), its menu opened as F2 opens it.
    menuBar_.Create(m_hWnd, 4009, SHCMBF_HIDESIPBUTTON);
    platform::InjectKey(VK_TSOFT2, true);
    platform::InjectKey(VK_TSOFT2, false);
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
}

void GalleryFrame::Paint(HDC dc) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    FillSolidRect(dc, client, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(60, 60, 60));
    RECT text{ScaleX(10), tabs_.GetBarHeight() + sorter_.GetBarHeight() + ScaleY(20),
              client.right - ScaleX(10), client.bottom - ScaleY(30)};
    DrawText(dc, status_.c_str(), -1, &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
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
        case WM_HOTKEY:
            // The bar's Back key, on its release.
            if (HIWORD(lParam) == VK_TBACK && (LOWORD(lParam) & MOD_KEYUP)) {
                PostQuitMessage(0);
            }
            return true;
        case WM_COMMAND:
            status_ =
                platform::FormatWide(L"Soft-key command %d", static_cast<int>(LOWORD(wParam)));
            InvalidateRect(hwnd, nullptr, FALSE);
            return true;
        case WM_DESTROY:
            PostQuitMessage(0);
            return false;
        default:
            return false;
    }
}
