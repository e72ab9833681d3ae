/*
 * Builds and runs the gallery's top-level window. CreateGallery makes the frame, its bars and the
 * four GalleryPage panels, fills each page through its Create*Page method, then calls LayOut.
 * LayOut places the bars and pages and runs each LayOut* method, which positions a page's column
 * and reports its height to that page. Pages forward their controls' messages here.
 * ProcessWindowMessage turns tab changes, commands, rows and gestures into SetStatus calls, which
 * store status_ and repaint only the status line. The touch areas and the library rows call back
 * into Paint and DrawItem through the painter interfaces.
 */
#include "gallery_frame.h"

#include <algorithm>

#include "controls/control_messages.h"
#include "controls/cover_image_manager.h"
#include "controls/drawing.h"
#include "controls/font_table.h"
#include "controls/scaling.h"
#include "gallery_html.h"
#include "platform/base/format.h"
#include "platform/shellui/shellui_input.h"
#include "platform/win/system.h"
#include "platform/win/win.h"

GalleryFrame::GalleryFrame() = default;

namespace {

constexpr UINT kRowsId = 100;
constexpr UINT kSliderId = 101;
constexpr UINT kPressedId = 102;
constexpr UINT kEmailId = 103;
constexpr UINT kPasswordId = 104;
constexpr UINT kListId = 105;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr int kStatusFont = 10;  // 9 pt regular

struct PageName {
    const char* name;
    GalleryFrame::Page page;
};
// PageByName searches this table in order; a name must match exactly, case included.
constexpr PageName kPageNames[] = {{"library", GalleryFrame::PAGE_LIBRARY},
                                   {"reader", GalleryFrame::PAGE_READER},
                                   {"store", GalleryFrame::PAGE_STORE},
                                   {"settings", GalleryFrame::PAGE_SETTINGS}};

// Tabs and pages stand in the same order.
UINT TabOf(GalleryFrame::Page page) {
    // PAGE_STORE, the third page, maps to ID_TAB_LIBRARY + 2; WM_SELECTION_CHANGED undoes this by
    // subtraction.
    return ID_TAB_LIBRARY + page;
}

void Place(HWND control, int left, int top, int width, int height) {
    SetWindowPos(control, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOREDRAW);
}

const wchar_t* DirectionName(DWORD direction) {
    switch (direction) {
        case ARG_SCROLL_UP:
            return L"up";
        case ARG_SCROLL_RIGHT:
            return L"right";
        case ARG_SCROLL_DOWN:
            return L"down";
        default:
            return L"left";
    }
}

}  // namespace

GalleryFrame::~GalleryFrame() {
    // The window, and with it every child control, is destroyed before the button and label caches
    // are released.
    DestroyWindow();
    ReleaseButtonCaches();
    ReleaseLabelCaches();
}

bool GalleryFrame::PageByName(const std::string& name, Page* page) {
    for (const PageName& entry : kPageNames) {
        if (name == entry.name) {
            *page = entry.page;
            return true;
        }
    }
    return false;
}

bool GalleryFrame::CreateGallery(Page page, bool showPressed) {
    RECT work = platform::WorkArea();
    work.bottom -= platform::MenuBarHeight();  // the soft-key bar stands below
    if (!Create(nullptr, work, L"TQ Quillet gallery", WS_POPUP)) {
        return false;
    }
    tabs_.Create(m_hWnd, RECT{0, 0, 0, 0}, L"", WS_CHILD | WS_VISIBLE);
    sorter_.Create(m_hWnd, RECT{0, 0, 0, 0}, L"", WS_CHILD | WS_VISIBLE);
    sorter_.LoadImages();
    // Created without WS_VISIBLE, as are the pages below; ShowPage shows one page.
    busy_.Create(m_hWnd, RECT{0, 0, 0, ScaleY(15)}, L"", WS_CHILD);
    for (GalleryPage& p : pages_) {
        p.Create(m_hWnd, RECT{0, 0, 0, 0}, L"", WS_CHILD | WS_VSCROLL);
    }
    // Pages must exist before they are filled, and every control must exist before LayOut places
    // it.
    CreateLibraryPage();
    CreateReaderPage();
    CreateStorePage();
    CreateSettingsPage();
    LayOut();
    ShowPage(page);
    tabs_.Select(TabOf(page), false);
    if (showPressed) {
        // A button-down with no matching button-up leaves the button drawn pressed.
        SendMessage(pressed_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    }
    busy_.Show(L"Synchronising your library...", true);
    ShowWindow(m_hWnd, SW_SHOW);
    SetFocus(tabs_);
    // The reader's bar (Back, and a menu with a nested menu), its menu opened as F2 opens it.
    menuBar_.Create(m_hWnd, 4009, SHCMBF_HIDESIPBUTTON);
    // The key goes down and then up, as a real press of the second soft key would.
    if (page == PAGE_LIBRARY) {
        platform::InjectKey(VK_TSOFT2, true);
        platform::InjectKey(VK_TSOFT2, false);
    }
    return true;
}

void GalleryFrame::CreateLibraryPage() {
    HWND page = pages_[PAGE_LIBRARY];
    const RECT none{0, 0, 0, 0};
    // Both touch areas paint through this frame; Paint tells them apart by control id.
    rows_.SetPainter(this);
    rows_.Create(page, none, L"", kChild, 0, kRowsId);
    header_.Create(page, none, L"", kChild);
    sliderArea_.SetPainter(this);
    sliderArea_.Create(page, none, L"", kChild, 0, kSliderId);
    slider_.SetRange(0, 99);
    slider_.SetPos(40);
}

void GalleryFrame::CreateReaderPage() {
    viewer_ = CreateHtmlViewerSample(pages_[PAGE_READER]);
    browser_ = CreateBrowserHostSample(pages_[PAGE_READER]);
    pages_[PAGE_READER].AddBox(viewer_);  // a line between the two
}

void GalleryFrame::CreateStorePage() {
    GalleryPage& page = pages_[PAGE_STORE];
    email_ = CreateTextField(page, kEmailId, L"reader@example.com", false);
    password_ = CreateTextField(page, kPasswordId, L"quillet", true);
    page.AddBox(email_);
    page.AddBox(password_);
    list_ = CreateBookList(page, kListId);
}

void GalleryFrame::CreateSettingsPage() {
    HWND page = pages_[PAGE_SETTINGS];
    const RECT none{0, 0, 0, 0};
    heading_.Create(page, none, L"Reading", kChild);
    plain_.Create(page, none, L"Sign in", kChild);
    pressed_.Create(page, none, L"Pressed", kChild, 0, kPressedId);
    icon_.SetFillColour(RGB(238, 234, 228));
    icon_.SetTextFormat(DT_END_ELLIPSIS | DT_WORDBREAK);
    icon_.Create(page, none,
                 L"A synopsis that runs on for longer than the button can hold, so that its "
                 L"last line ends in an ellipsis where the words stop fitting",
                 kChild);
    value_.SetValue(L"Medium");
    value_.Create(page, none, L"Font size", kChild);
    toggleOn_.SetChecked(true);
    toggleOn_.SetFrameStyle(FRAME_TOP);
    toggleOn_.Create(page, none, L"Page animation", kChild);
    toggleOff_.SetFrameStyle(FRAME_BOTTOM);
    toggleOff_.Create(page, none, L"Full screen", kChild);
    optionOn_.SetChecked(true);
    optionOn_.SetFrameStyle(FRAME_TOP);
    optionOn_.Create(page, none, L"Small", kChild);
    optionOff_.SetFrameStyle(0);
    optionOff_.Create(page, none, L"Large", kChild);
    imageLabel_.Create(page, none, L"Signed in as demo@example.com", kChild);
    link_.Create(page, none, L"Create an account", kChild);
}

void GalleryFrame::LayOutLibrary(int width) {
    // rowHeight must equal the one Paint uses for the two library rows, or those rows would not
    // fill the touch area.
    const int x = ScaleX(4), w = width - 2 * x, rowHeight = ScaleY(70);
    int y = ScaleY(4);
    Place(rows_, 0, y, width, 2 * rowHeight);
    y += 2 * rowHeight + ScaleY(4);
    Place(header_, x, y, w, ScaleY(100));
    y += ScaleY(104);
    slider_.SetSize(w / 2, ScaleY(8));
    Place(sliderArea_, x, y, w, ScaleY(30));
    pages_[PAGE_LIBRARY].SetContentHeight(y + ScaleY(34));
}

void GalleryFrame::LayOutReader(int width, int height) {
    // The browser shows the address in a line or two and its button under it; the viewer
    // takes the rest, but never less than a few lines (below that the page scrolls).
    const int browserHeight = ScaleY(90);
    // At a scale of one with height 300, the viewer gets 209 and the gap is the one pixel at 209.
    // The browser runs from 210 to 300, so content is 300 and nothing scrolls. With height 100 the
    // viewer keeps 60 and the 151-tall column scrolls.
    const int viewerHeight = std::max(ScaleY(60), height - browserHeight - 1);
    Place(viewer_, 0, 0, width, viewerHeight);
    Place(browser_, 0, viewerHeight + 1, width, browserHeight);
    pages_[PAGE_READER].SetContentHeight(viewerHeight + 1 + browserHeight);
}

void GalleryFrame::LayOutStore(int width, int height) {
    const int x = ScaleX(6), fieldHeight = ScaleY(22);
    // One pixel of each field's room is its box.
    int y = ScaleY(6);
    // At width 240 and a scale of one, the field starts at 7 and is 226 wide. The page's box then
    // runs from 6 to 234, leaving 6 clear on each side.
    Place(email_, x + 1, y + 1, width - 2 * x - 2, fieldHeight - 2);
    y += fieldHeight + ScaleY(4);
    Place(password_, x + 1, y + 1, width - 2 * x - 2, fieldHeight - 2);
    y += fieldHeight + ScaleY(6);
    // The list takes whatever height is left and scrolls its own rows; max keeps a short page from
    // giving it a negative height.
    Place(list_, 0, y, width, std::max(0, height - y));
    FitBookListColumn(list_);
    // The column is given the same height as the page's room, so the page has nothing of its own
    // to scroll; only the list scrolls.
    pages_[PAGE_STORE].SetContentHeight(height);
}

void GalleryFrame::LayOutSettings(int width) {
    // At width 240 and a scale of one, x is 4, w is 232 and half is 114. The second button starts
    // at 122 and ends at 236, the same right edge as the full-width rows.
    const int x = ScaleX(4), w = width - 2 * x, half = (w - ScaleX(4)) / 2;
    int y = ScaleY(2);
    Place(heading_, x, y, w, ScaleY(18));
    y += ScaleY(20);
    Place(plain_, x, y, half, ScaleY(26));
    Place(pressed_, x + half + ScaleX(4), y, half, ScaleY(26));
    y += ScaleY(29);
    const int iconHeight = 3 * ScaleY(13) + ScaleY(10);
    Place(icon_, x, y, w, iconHeight);
    y += iconHeight + ScaleY(3);
    Place(value_, x, y, w, ScaleY(26));
    y += ScaleY(29);
    Place(toggleOn_, x, y, w, ScaleY(26));
    Place(toggleOff_, x, y + ScaleY(26), w, ScaleY(26));
    y += 2 * ScaleY(26) + ScaleY(3);
    Place(optionOn_, x, y, w, ScaleY(26));
    Place(optionOff_, x, y + ScaleY(26), w, ScaleY(26));
    y += 2 * ScaleY(26) + ScaleY(3);
    Place(imageLabel_, x, y, w, ScaleY(24));
    y += ScaleY(26);
    Place(link_, x, y, w, ScaleY(16));
    pages_[PAGE_SETTINGS].SetContentHeight(y + ScaleY(20));
}

RECT GalleryFrame::StatusRect() const {
    RECT client;
    GetClientRect(m_hWnd, &client);
    // At a scale of one with client bottom 300, the busy band holds 285 to 300 and the status line
    // holds 265 to 285.
    const int bottom = client.bottom - ScaleY(15);  // the busy band
    return RECT{0, bottom - ScaleY(20), client.right, bottom};
}

void GalleryFrame::LayOut() {
    RECT client;
    GetClientRect(m_hWnd, &client);
    tabs_.Layout(false);
    const int tabsHeight = tabs_.GetBarHeight();
    // The tab bar's height, read after its Layout call, is also the sorter's top.
    SetWindowPos(tabs_, nullptr, 0, 0, client.right, tabsHeight, SWP_NOZORDER | SWP_NOREDRAW);
    sorter_.Layout(false);
    SetWindowPos(sorter_, nullptr, 0, tabsHeight, client.right, sorter_.GetBarHeight(),
                 SWP_NOZORDER | SWP_NOREDRAW);
    const int busyHeight = ScaleY(15);
    SetWindowPos(busy_, nullptr, 0, client.bottom - busyHeight, client.right, busyHeight,
                 SWP_NOZORDER);
    // Pages fill the band between the sorter and the status line; max keeps a tiny window from
    // giving them a negative height.
    const int top = tabsHeight + sorter_.GetBarHeight();
    const int height = std::max(0, static_cast<int>(StatusRect().top) - top);
    for (GalleryPage& page : pages_) {
        Place(page, 0, top, client.right, height);
    }
    // Twice: a column that turns out taller than its page gets the page's scroll bar, and
    // is laid out again in the narrower room beside it.
    for (int pass = 0; pass < 2; ++pass) {
        LayOutLibrary(ColumnWidth(PAGE_LIBRARY));
        LayOutReader(ColumnWidth(PAGE_READER), height);
        LayOutStore(ColumnWidth(PAGE_STORE), height);
        LayOutSettings(ColumnWidth(PAGE_SETTINGS));
    }
}

int GalleryFrame::ColumnWidth(Page page) const {
    RECT client;
    // A page's client width leaves out its vertical scroll bar while that bar shows, and this
    // width is what the column is laid out in.
    GetClientRect(pages_[page], &client);
    return client.right;
}

void GalleryFrame::ShowPage(Page page) {
    page_ = page;
    for (int i = 0; i < PAGE_COUNT; ++i) {
        ShowWindow(pages_[i], i == page ? SW_SHOW : SW_HIDE);
    }
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void GalleryFrame::Paint(HDC dc, const RECT& client, UINT id) {
    if (id == kSliderId) {
        slider_.Paint(dc, ScaleX(20), (client.bottom - slider_.GetHeight()) / 2);
        return;
    }
    const int rowHeight = ScaleY(70);
    // The rows area is two rows tall, as LayOutLibrary sizes it. Each row is drawn through this
    // frame's DrawItem with index 0 or 1, never as selected.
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
    // Index 0 gets the first book and a Downloading state; every other index gets the second book.
    // The state and icon rectangles are outputs this call does not use.
    DrawListItem(dc, item, cover, index == 0 ? L"The Harbour Lights" : L"Salt and Sea",
                 index == 0 ? L"by Ada Quill" : L"by Tomas Wren", L"Book",
                 index == 0 ? L"Downloading..." : L"Download", &state, &icon);
}

void GalleryFrame::Paint(HDC dc) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    // The whole client is filled here because WM_ERASEBKGND does no erasing.
    FillSolidRect(dc, client, RGB(255, 255, 255));
    RECT text = StatusRect();
    // A one-pixel separator sits on the status line's top edge, so the text starts one pixel
    // lower.
    FillSolidRect(dc, RECT{0, text.top, client.right, text.top + 1}, kListSeparatorColour);
    HGDIOBJ old = SelectObject(dc, FontTable::GetInstance()->GetFont(kStatusFont));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(60, 60, 60));
    text.left += ScaleX(6);
    text.right -= ScaleX(6);
    text.top += 1;
    DrawText(dc, status_.c_str(), -1, &text,
             DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, old);
}

void GalleryFrame::SetStatus(const std::wstring& status) {
    status_ = status;
    const RECT line = StatusRect();
    // Invalidating just this line keeps the rest of the frame from repainting on each keystroke.
    InvalidateRect(m_hWnd, &line, FALSE);
}

void GalleryFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
    const auto control = reinterpret_cast<HWND>(lParam);
    switch (HIWORD(wParam)) {
        case EN_SETFOCUS:
            SetStatus(L"Type into the field; Ctrl+V pastes.");
            return;
        case EN_CHANGE: {
            // GetWindowText copies at most 127 characters plus the terminator, so longer text is
            // cut and a longer password reports 127.
            wchar_t text[128] = {};
            GetWindowText(control, text, 128);
            // The password is never shown, only how long it is.
            SetStatus(control == password_ ? platform::FormatWide(L"Password: %d characters",
                                                                  static_cast<int>(wcslen(text)))
                                           : platform::FormatWide(L"E-mail: %ls", text));
            return;
        }
        case EN_KILLFOCUS:
        // These two are dropped so that leaving a field does not replace its status with the
        // default Command line.
        case EN_MAXTEXT:
            return;
        default:
            // A control's tap or a soft-key command: both arrive by their ids.
            SetStatus(platform::FormatWide(L"Command %d", static_cast<int>(LOWORD(wParam))));
            return;
    }
}

void GalleryFrame::OnGesture(LPARAM lParam) {
    GESTUREINFO info{};
    info.cbSize = sizeof(info);
    // A gesture whose details cannot be read is ignored, and the status stays as it was.
    if (!GetGestureInfo(reinterpret_cast<HGESTUREINFO>(lParam), &info)) {
        return;
    }
    // Only scroll and hold change the status; any other gesture id is read and then ignored.
    if (info.dwID == GID_SCROLL) {
        // Direction and velocity are both packed in ullArguments and are read out with the
        // GID_SCROLL macros.
        SetStatus(platform::FormatWide(L"Flick %ls, %u pixels a second",
                                       DirectionName(GID_SCROLL_DIRECTION(info.ullArguments)),
                                       GID_SCROLL_VELOCITY(info.ullArguments)));
    } else if (info.dwID == GID_HOLD) {
        SetStatus(platform::FormatWide(L"Held at %d, %d", info.ptsLocation.x, info.ptsLocation.y));
    }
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
            if (wParam >= ID_TAB_LIBRARY && wParam < ID_TAB_LIBRARY + PAGE_COUNT) {
                // A tab id within the PAGE_COUNT ids switches pages; any larger value still
                // updates the status as a tab command.
                ShowPage(static_cast<Page>(wParam - ID_TAB_LIBRARY));
            }
            SetStatus(
                wParam >= ID_TAB_LIBRARY
                    ? platform::FormatWide(L"Tab command %d", static_cast<int>(wParam))
                    : platform::FormatWide(L"Sort order: segment %d", static_cast<int>(wParam)));
            return true;
        case WM_COMMAND:
            OnCommand(wParam, lParam);
            return true;
        case WM_MEASUREITEM:
            // Every owner-drawn item that asks here gets the book list's row height; the list's
            // WM_MEASUREITEM arrives through its page.
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = GalleryListRowHeight();
            result = TRUE;
            return true;
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // The book list's rows arrive through the store page and are drawn by listPainter_,
            // with the list's row number as the index.
            DrawListRow(item.hDC, item.rcItem, listPainter_, static_cast<int>(item.itemID),
                        (item.itemState & ODS_SELECTED) != 0);
            result = TRUE;
            return true;
        }
        case WM_NOTIFY: {
            // The cast happens before the code is checked; only the shared header is read unless
            // the code is LVN_ITEMACTIVATE.
            const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            if (nm->hdr.code == LVN_ITEMACTIVATE) {
                SetStatus(platform::FormatWide(L"Book %d tapped at %d, %d", nm->iItem + 1,
                                               static_cast<int>(nm->ptAction.x),
                                               static_cast<int>(nm->ptAction.y)));
            }
            return true;
        }
        case WM_GESTURE:
            OnGesture(lParam);
            return false;  // the default closes the gesture
        case WM_FOCUS_LEAVE_BAR:
            // Focus moves from the tab bar to the selector, and from anywhere else to the tab bar.
            SetFocus(GetFocus() == tabs_.hwnd() ? sorter_.hwnd() : tabs_.hwnd());
            return true;
        case WM_LBUTTONUP: {
            // A button-up reaching the frame, whether its own or forwarded from a page, asks
            // whether to stop the busy spinner.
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
                // The Back key quits on its key-down here, and on its release below when it comes
                // as a hot key.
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
            // Returns false so the default handling still runs after the quit message is posted.
            return false;
        default:
            return false;
    }
}
