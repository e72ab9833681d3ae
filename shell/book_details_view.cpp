/*
 * Builds the details column once in OnCreate from the Product found for AppState::selectedEan,
 * deciding through m_bShowSynopsis and m_bShowDelete which sections appear. Layout then stacks the
 * children from the top and hands the total height to the pan scroller. Taps on the header, the
 * synopsis button and the delete button either post view switches to the main frame or act on the
 * book through TQServer. Download status that the frame forwards refreshes the header and, once a
 * download ends, may reveal the delete section. Each handler looks the product up again by EAN
 * instead of keeping it.
 */
#include "shell/book_details_view.h"

#include <memory>

#include "controls/res_string.h"
#include "controls/scaling.h"
#include "controls/text_drawing.h"
#include "foundation/conversions.h"
#include "foundation/platform_utils_text.h"
#include "platform/shellui/menu_bar.h"
#include "platform/shellui/reflection.h"
#include "platform/win/win.h"
#include "server/tq_server.h"
#include "shell/app_state.h"
#include "shell/frame_messages.h"
#include "shell/main_frame.h"
#include "shell/resource_ids.h"
#include "store/product.h"

namespace {

constexpr COLORREF kButtonFill = 0xE4EAEE;
constexpr UINT kSynopsisTextFormat = DT_WORDBREAK | DT_END_ELLIPSIS;
constexpr int kSynopsisLines = 3;

void ShowChild(HWND child, bool show) {
    ShowWindow(child, show ? SW_SHOW : SW_HIDE);
}

}  // namespace

CViewBookDetails::CViewBookDetails() = default;

CViewBookDetails::~CViewBookDetails() {
    DestroyWindow();
    ReleaseButtonCaches();
}

void CViewBookDetails::OnCreate(HWND hwnd) {
    m_menuBar.Create(hwnd, IDR_MENUBAR_BACK, SHCMBF_HIDESIPBUTTON);
    const RECT none{0, 0, 0, 0};
    const DWORD style = WS_CHILD | WS_VISIBLE;
    m_header.Create(hwnd, none, L"", style, 0, IDC_DETAILS_DOWNLOAD_READ);
    m_synopsisButton.Create(hwnd, none, L"", style, 0, IDC_DETAILS_MORE);
    m_synopsisHeading.Create(hwnd, none, CResString(IDS_DETAILS_SYNOPSIS), style);
    m_deleteHeading.Create(hwnd, none, CResString(IDS_DETAILS_LABELS), style);
    m_deleteButton.Create(hwnd, none, CResString(IDS_DELETE_BOOK_FILE), style, 0,
                          IDC_DETAILS_DELETE);

    m_synopsisButton.SetTextFormat(kSynopsisTextFormat);
    m_synopsisButton.SetFillColour(kButtonFill);
    m_synopsisButton.SetImageId(IDB_CHEVRON);
    for (CLabel* heading : {&m_synopsisHeading, &m_deleteHeading}) {
        heading->SetTextFormat(DT_VCENTER);
        heading->SetBackColour(RGB(255, 255, 255));
    }
    m_deleteButton.SetFrameStyle(FRAME_ALL);
    m_deleteButton.SetFillColour(kButtonFill);
    m_deleteButton.SetAltCorners(true);
    m_deleteButton.SetImageId(IDB_DETAILS_IMAGE);

    const std::string& ean = AppState::GetInstance()->selectedEan;
    std::unique_ptr<Product> product = Product::findByEan(ean);
    if (!product) {
        // Nothing to show or act on: the header stays empty and so do the sections.
        m_bShowSynopsis = m_bShowDelete = false;
    } else {
        m_header.SetProduct(ean);
        m_bShowSynopsis = !product->synopsis().empty();
        if (m_bShowSynopsis) {
            // The synopsis is converted to wide text and its HTML stripped, so the button shows
            // plain text, cut with an ellipsis after the lines its height allows.
            const std::wstring text = StripHtml(AnsiToWide(product->synopsis()).str());
            SetWindowText(m_synopsisButton, text.c_str());
        }
        ShowDeleteSection(*product);
    }
    // This runs after both branches, so a missing product also hides every section.
    ShowChild(m_synopsisButton, m_bShowSynopsis);
    ShowChild(m_synopsisHeading, m_bShowSynopsis);
    ShowChild(m_deleteButton, m_bShowDelete);
    ShowChild(m_deleteHeading, m_bShowDelete);
}

void CViewBookDetails::ShowDeleteSection(const Product& product) {
    // Sideloaded books never get the delete button, and a store book gets it only while the server
    // finds its file.
    m_bShowDelete = !product.isSideloaded() && TQServer::GetInstance()->IsBookFilePresent(&product);
    ShowChild(m_deleteButton, m_bShowDelete);
    ShowChild(m_deleteHeading, m_bShowDelete);
}

int CViewBookDetails::SynopsisButtonHeight() const {
    const auto font = reinterpret_cast<HFONT>(SendMessage(m_synopsisButton, WM_GETFONT, 0, 0));
    // The height is kSynopsisLines lines of the button's own font plus ScaleY(10) of padding.
    return GetLineHeight(m_synopsisButton, font, kSynopsisLines) + ScaleY(10);
}

void CViewBookDetails::Layout() {
    RECT client;
    GetClientRect(m_hWnd, &client);
    // An empty client gives no positions to lay out, so nothing is moved.
    if (IsRectEmpty(&client)) {
        return;
    }
    ReleaseButtonCaches();
    const int x = ScaleX(2);
    const int w = client.right - ScaleX(4);
    int y = ScaleY(2);
    // Trace with the scaling at one and a 46-high synopsis button: header 2 to 102, heading 104 to
    // 124, button 124 to 170, delete heading 181 to 201, button 201 to 231. That leaves y at 230
    // and a scroll range of 236.
    MoveWindow(m_header, x, y, w, ScaleY(100), TRUE);
    y += ScaleY(102);
    MoveWindow(m_synopsisHeading, x, y, w, ScaleY(20), TRUE);
    y += ScaleY(20);
    if (m_bShowSynopsis) {
        const int h = SynopsisButtonHeight();
        MoveWindow(m_synopsisButton, x, y, w, h, TRUE);
        y += h + ScaleY(10);
    }
    if (m_bShowDelete) {
        y += ScaleY(1);
        MoveWindow(m_deleteHeading, x, y, w, ScaleY(20), TRUE);
        y += ScaleY(20);
        MoveWindow(m_deleteButton, x, y, w, ScaleY(30), TRUE);
        y += ScaleY(29);
    }
    m_scroller.SetRange(m_hWnd, y + ScaleY(1) + ScaleY(5), client.bottom);
}

void CViewBookDetails::OnDownloadStatus(WPARAM wParam, LPARAM lParam) {
    std::string ean;
    const std::string& selected = AppState::GetInstance()->selectedEan;
    // lParam is the download record id. A status for any book other than the one shown is ignored.
    if (!TQServer::GetInstance()->GetDownloadEan(static_cast<int>(lParam), ean) ||
        ean != selected) {
        return;
    }
    m_header.RefreshState(ean);
    // A low word of 1 is a download that has just started; refreshing the header is all that
    // needs.
    if (LOWORD(wParam) == 1) {
        return;
    }
    // The download has ended: the book may now be on the phone, and then it can be deleted.
    if (std::unique_ptr<Product> product = Product::findByEan(ean)) {
        ShowDeleteSection(*product);
        Layout();
    }
}

void CViewBookDetails::OnDelete() {
    // Any answer but Yes leaves the book untouched.
    if (MessageBox(m_hWnd, CResString(IDS_CONFIRM_DELETE), L"", MB_YESNO) != IDYES) {
        return;
    }
    AppState* state = AppState::GetInstance();
    std::unique_ptr<Product> product = Product::findByEan(state->selectedEan);
    if (!product) {
        return;
    }
    TQServer* server = TQServer::GetInstance();
    if (!server->DeleteBookFile(product.get())) {
        // Being downloaded right now, or the file would not go: say so, and show what is
        // on the disk.
        MessageBox(m_hWnd, CResString(IDS_DELETE_FAILED), L"", MB_OK);
        m_header.RefreshState(state->selectedEan);
        ShowDeleteSection(*product);
        Layout();
        return;
    }
    // If the deleted file was the book being read, it is cleared so that the reader does not try
    // to open a file that is gone.
    if (TQServer::GetBookEan(product.get()) == state->readingEan()) {
        state->SetReadingEan(AppState::kNoBook);
    }
    // The way back may lead to the reader of this very book: start again from the library.
    PostMessage(g_hMainFrame, WM_SWITCH_VIEW, VIEW_LIBRARY, 0);
}

void CViewBookDetails::OnDownloadOrRead() {
    AppState* state = AppState::GetInstance();
    std::unique_ptr<Product> product = Product::findByEan(state->selectedEan);
    if (!product) {
        return;
    }
    TQServer* server = TQServer::GetInstance();
    const std::string bookEan = TQServer::GetBookEan(product.get());
    // A tap while this book is already downloading or queued does nothing, so repeated taps never
    // queue it twice.
    if (server->IsDownloadingOrQueued(bookEan)) {
        return;
    }
    if (!server->IsBookFilePresent(product.get())) {
        // A refusal (not signed in, no connection) shows no message here.
        server->QueueDownload(state->selectedEan, g_hMainFrame);
        m_header.RefreshState(state->selectedEan);
        return;
    }
    // The reading EAN is stored before the switch because the reader view is created anew and
    // takes its book from AppState.
    state->SetReadingEan(bookEan);
    PostMessage(g_hMainFrame, WM_SWITCH_VIEW, VIEW_READER, 0);
}

bool CViewBookDetails::OnCommand(HWND hwnd, UINT id) {
    switch (id) {
        case IDC_DETAILS_MORE:
            PostMessage(g_hMainFrame, WM_PUSH_VIEW, VIEW_SYNOPSIS, 0);
            break;
        case IDC_DETAILS_DELETE:
            OnDelete();
            break;
        case IDC_DETAILS_DOWNLOAD_READ:
            OnDownloadOrRead();
            break;
        case IDM_BACK:
            // Back, from the menu bar, is handled by the parent window, as WM_BACK.
            PostMessage(GetParent(hwnd), WM_BACK, 0, 0);
            break;
        default:
            return false;
    }
    return true;
}

bool CViewBookDetails::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                            LRESULT& result) {
    // Every message handled here answers 0 unless its case sets something else.
    result = 0;
    switch (msg) {
        case WM_CREATE:
            OnCreate(hwnd);
            return true;
        case WM_SIZE:
            Layout();
            return true;
        case WM_ERASEBKGND:
            result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
            return true;
        case WM_SETFOCUS:
        // These are swallowed: the view has nothing to do on focus or on creation.
        case WM_VIEW_CREATED:
            return true;
        case WM_HOTKEY:
            // Only the release of Back: the volume-up key arrives here too.
            if ((LOWORD(lParam) & MOD_KEYUP) && HIWORD(lParam) == VK_TBACK) {
                PostMessage(GetParent(hwnd), WM_BACK, 0, 0);
            }
            return true;
        case WM_VSCROLL:
            m_scroller.OnVScroll(hwnd, wParam);
            return true;
        case WM_PAN_SCROLL:
            m_scroller.OnPanAnimate(hwnd, wParam, lParam);
            return true;
        case WM_IMAGE_READY:
            if (m_header.m_hWnd) {
                // The header may not exist yet; the cover's row value is passed on unchanged.
                PostMessage(m_header, WM_IMAGE_READY, wParam, lParam);
            }
            return true;
        case WM_DOWNLOAD_STATUS:
            OnDownloadStatus(wParam, lParam);
            return true;
        case WM_COMMAND:
            if (OnCommand(hwnd, LOWORD(wParam))) {
                return true;
            }
            break;
        default:
            break;
    }
    // Commands that are not the view's own, and every other message, go to ReflectNotifications.
    return ReflectNotifications(hwnd, msg, wParam, lParam, &result);
}
