#include "gallery_frame.h"

#include "controls/control_messages.h"
#include "controls/drawing.h"
#include "controls/scaling.h"
#include "gallery_html.h"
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
    htmlViewer_ = CreateHtmlViewerSample(m_hWnd);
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
    const int viewerTop = StatusTop() + ScaleY(40);
    SetWindowPos(htmlViewer_, nullptr, 0, viewerTop, client.right,
                 client.bottom - busyHeight - ScaleY(10) - viewerTop, SWP_NOZORDER);
}

int GalleryFrame::StatusTop() const {
    return tabs_.GetBarHeight() + sorter_.GetBarHeight() + ScaleY(10);
}

void GalleryFrame::Paint(HDC dc) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    FillSolidRect(dc, client, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(60, 60, 60));
    RECT text{ScaleX(10), StatusTop(), client.right - ScaleX(10), StatusTop() + ScaleY(40)};
    DrawText(dc, status_.c_str(), -1, &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
}

bool GalleryFrame::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM,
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
        case WM_DESTROY:
            PostQuitMessage(0);
            return false;
        default:
            return false;
    }
}
