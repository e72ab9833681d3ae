#include "gallery_frame.h"

#include "controls/control_messages.h"
#include "controls/cover_image_manager.h"
#include "controls/drawing.h"
#include "controls/scaling.h"
#include "platform/base/format.h"
#include "platform/win/system.h"
#include "platform/win/win.h"

GalleryFrame::GalleryFrame() = default;

namespace {

constexpr UINT kRowsId = 100;
constexpr UINT kSliderId = 101;
constexpr UINT kPressedId = 102;
constexpr DWORD kChild = WS_CHILD;

}  // namespace

GalleryFrame::~GalleryFrame() {
    DestroyWindow();
    ReleaseButtonCaches();
    ReleaseLabelCaches();
    if (font_) {
        DeleteObject(font_);
    }
}

bool GalleryFrame::CreateGallery(Page page, bool showPressed) {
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
    CreateKit();
    LayOut();
    ShowPage(page);
    tabs_.Select(page == PAGE_LIBRARY ? ID_TAB_LIBRARY : ID_TAB_SETTINGS, false);
    if (showPressed) {
        SendMessage(pressed_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    }
    busy_.Show(L"Synchronising your library...", true);
    ShowWindow(m_hWnd, SW_SHOW);
    SetFocus(tabs_);
    // The reader's bar (Back, and a menu with a nested menu), its menu opened as F2 opens it.
    menuBar_.Create(m_hWnd, 4009, SHCMBF_HIDESIPBUTTON);
    platform::InjectKey(VK_TSOFT2, true);
    platform::InjectKey(VK_TSOFT2, false);
    return true;
}

void GalleryFrame::CreateKit() {
    const RECT none{0, 0, 0, 0};
    rows_.SetPainter(this);
    rows_.Create(m_hWnd, none, L"", kChild, 0, kRowsId);
    header_.Create(m_hWnd, none, L"", kChild);
    sliderArea_.SetPainter(this);
    sliderArea_.Create(m_hWnd, none, L"", kChild, 0, kSliderId);
    slider_.SetRange(0, 99);
    slider_.SetPos(40);

    heading_.Create(m_hWnd, none, L"Reading", kChild);
    plain_.Create(m_hWnd, none, L"Sign in", kChild);
    pressed_.Create(m_hWnd, none, L"Pressed", kChild, 0, kPressedId);
    icon_.SetFillColour(RGB(238, 234, 228));
    icon_.SetTextFormat(DT_END_ELLIPSIS | DT_WORDBREAK);
    icon_.Create(m_hWnd, none,
                 L"A synopsis that runs on for longer than the button can hold, so that its "
                 L"last line ends in an ellipsis where the words stop fitting",
                 kChild);
    value_.SetValue(L"Medium");
    value_.Create(m_hWnd, none, L"Font size", kChild);
    toggleOn_.SetChecked(true);
    toggleOn_.SetFrameStyle(FRAME_TOP);
    toggleOn_.Create(m_hWnd, none, L"Page animation", kChild);
    toggleOff_.SetFrameStyle(FRAME_BOTTOM);
    toggleOff_.Create(m_hWnd, none, L"Full screen", kChild);
    optionOn_.SetChecked(true);
    optionOn_.SetFrameStyle(FRAME_TOP);
    optionOn_.Create(m_hWnd, none, L"Small", kChild);
    optionOff_.SetFrameStyle(0);
    optionOff_.Create(m_hWnd, none, L"Large", kChild);
    imageLabel_.Create(m_hWnd, none, L"Signed in as demo@example.com", kChild);
    link_.Create(m_hWnd, none, L"Create an account", kChild);
}

void GalleryFrame::LayOutKit(int top) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int x = ScaleX(4), w = client.right - 2 * x, half = (w - ScaleX(4)) / 2;
    const auto place = [](HWND control, int left, int y, int width, int height) {
        SetWindowPos(control, nullptr, left, y, width, height, SWP_NOZORDER | SWP_NOREDRAW);
    };
    // The library page.
    int y = top + ScaleY(4);
    place(rows_, 0, y, client.right, 2 * ScaleY(70));
    y += 2 * ScaleY(70) + ScaleY(4);
    place(header_, x, y, w, ScaleY(100));
    y += ScaleY(104);
    slider_.SetSize(w / 2, ScaleY(8));
    place(sliderArea_, x, y, w, ScaleY(30));
    // The settings page.
    y = top + ScaleY(2);
    place(heading_, x, y, w, ScaleY(18));
    y += ScaleY(20);
    place(plain_, x, y, half, ScaleY(26));
    place(pressed_, x + half + ScaleX(4), y, half, ScaleY(26));
    y += ScaleY(29);
    const int iconHeight = 3 * ScaleY(13) + ScaleY(10);
    place(icon_, x, y, w, iconHeight);
    y += iconHeight + ScaleY(3);
    place(value_, x, y, w, ScaleY(26));
    y += ScaleY(29);
    place(toggleOn_, x, y, w, ScaleY(26));
    place(toggleOff_, x, y + ScaleY(26), w, ScaleY(26));
    y += 2 * ScaleY(26) + ScaleY(3);
    place(optionOn_, x, y, w, ScaleY(26));
    place(optionOff_, x, y + ScaleY(26), w, ScaleY(26));
    y += 2 * ScaleY(26) + ScaleY(3);
    place(imageLabel_, x, y, w, ScaleY(24));
    y += ScaleY(26);
    place(link_, x, y, w, ScaleY(16));
}

void GalleryFrame::ShowPage(Page page) {
    page_ = page;
    const bool library = page == PAGE_LIBRARY;
    for (HWND control : {rows_.hwnd(), header_.hwnd(), sliderArea_.hwnd()}) {
        ShowWindow(control, library ? SW_SHOW : SW_HIDE);
    }
    for (HWND control : {heading_.hwnd(), plain_.hwnd(), pressed_.hwnd(), icon_.hwnd(),
                         value_.hwnd(), toggleOn_.hwnd(), toggleOff_.hwnd(), optionOn_.hwnd(),
                         optionOff_.hwnd(), imageLabel_.hwnd(), link_.hwnd()}) {
        ShowWindow(control, library ? SW_HIDE : SW_SHOW);
    }
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void GalleryFrame::Paint(HDC dc, const RECT& client, UINT id) {
    if (id == kSliderId) {
        slider_.Paint(dc, ScaleX(20), (client.bottom - slider_.GetHeight()) / 2);
        return;
    }
    const int rowHeight = ScaleY(70);
    for (int i = 0; i < 2; ++i) {
        DrawListRow(dc, RECT{0, i * rowHeight, client.right, (i + 1) * rowHeight}, *this, i, false);
    }
}

void GalleryFrame::DrawItem(HDC dc, const RECT& item, int index, bool) {
    // Neither cover is at hand: the placeholder shows (nothing is fetched for a Books file).
    CBitmapBuffer* cover = nullptr;
    CoverImageManager::GetInstance()->GetCover(L"file://gallery-missing.png", nullptr, 0,
                                               COVER_FRAMED_THUMB, &cover);
    RECT state{}, icon{};
    DrawListItem(dc, item, cover, index == 0 ? L"The Harbour Lights" : L"Salt and Sea",
                 index == 0 ? L"by Ada Quill" : L"by Tomas Wren", L"Book",
                 index == 0 ? L"Downloading..." : L"Download", &state, &icon);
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
    LayOutKit(tabsHeight + sorter_.GetBarHeight());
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
    RECT text{ScaleX(10), client.bottom - ScaleY(45), client.right - ScaleX(10),
              client.bottom - ScaleY(17)};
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
            if (wParam == ID_TAB_LIBRARY || wParam == ID_TAB_SETTINGS) {
                ShowPage(wParam == ID_TAB_LIBRARY ? PAGE_LIBRARY : PAGE_SETTINGS);
            }
            status_ =
                wParam >= ID_TAB_LIBRARY
                    ? platform::FormatWide(L"Tab command %d", static_cast<int>(wParam))
                    : platform::FormatWide(L"Sort order: segment %d", static_cast<int>(wParam));
            InvalidateRect(hwnd, nullptr, FALSE);
            return true;
        case WM_COMMAND:
            // A control's tap or a soft-key command: both arrive by their ids.
            status_ = platform::FormatWide(L"Command %d", static_cast<int>(LOWORD(wParam)));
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
        case WM_DESTROY:
            PostQuitMessage(0);
            return false;
        default:
            return false;
    }
}
