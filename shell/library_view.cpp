/*
 * Builds and runs the library list: FillList asks the store for product summaries in the saved
 * sort order, turns each listed product into a LibraryItem, adds a placeholder row while no
 * account email is set, and gives the owner-data list only the row count, after which the list
 * asks DrawItem for each visible row. Taps arrive as LVN_ITEMACTIVATE and are resolved against the
 * download and chevron rectangles left by the last drawn book row. Download and sync status
 * messages update one row or the sync key, and WM_IMAGE_READY redraws the row whose index went to
 * the cover manager. The selected index, selected EAN and sort order live in AppState, so they
 * outlast a refill.
 */
#include "shell/library_view.h"

#include "controls/cover_image_manager.h"
#include "controls/image.h"
#include "controls/res_string.h"
#include "controls/scaling.h"
#include "foundation/conversions.h"
#include "foundation/platform_utils_text.h"
#include "foundation/trace_log.h"
#include "platform/shellui/list_view.h"
#include "platform/shellui/menu_bar.h"
#include "platform/shellui/reflection.h"
#include "platform/win/win.h"
#include "server/account_service.h"
#include "server/tq_server.h"
#include "shell/app_state.h"
#include "shell/frame_messages.h"
#include "shell/main_frame.h"
#include "shell/resource_ids.h"
#include "shell/welcome_dlg.h"
#include "store/library_query.h"

namespace {

// With owner data the list keeps only a count; m_items holds all row data and rows are drawn by
// index.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LVS_REPORT | LVS_SINGLESEL |
                             LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED | LVS_OWNERDATA |
                             LVS_NOCOLUMNHEADER;
// The sync soft key is the bar's first button.
constexpr int kSyncButton = 0;
constexpr UINT kRowChevronImage = 3016;

// The sort orders of the selector's three segments.
constexpr int kSegmentSortOrders[] = {SORT_CREATED_DESC, SORT_CONTRIBUTOR_ASC, SORT_TITLE_ASC};

// Returns -1 for an order none of the three segments uses.
int SegmentForSortOrder(int sortOrder) {
    for (int segment = 0; segment < 3; ++segment) {
        if (kSegmentSortOrders[segment] == sortOrder) {
            return segment;
        }
    }
    return -1;
}

// Empty fields reach DrawListItem as nullptr.
const wchar_t* NullIfEmpty(const std::wstring& text) {
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace

CViewMyLibrary::CViewMyLibrary() = default;

CViewMyLibrary::~CViewMyLibrary() {
    // Rows are cleared while the list window still exists for LVM_DELETEALLITEMS.
    ClearItems();
    m_list.DestroyWindow();
    DestroyWindow();
    m_sortSelector.DestroyWindow();
}

LRESULT CViewMyLibrary::OnCreate(HWND hwnd) {
    m_menuBar.Create(hwnd, IDR_MENUBAR_LIBRARY, SHCMBF_HIDESIPBUTTON);
    // The scaled height is handed to the list at creation as its fixed row height.
    m_nItemHeight = ScaleY(70);
    m_downloadingText = CResString(IDS_DOWNLOADING);
    m_missingText = CResString(IDS_BOOK_MISSING);

    m_list.Create(hwnd, IDC_BOOK_LIST, kListStyle, this, m_nItemHeight);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.pszText = const_cast<LPWSTR>(L"");
    // The column starts as the width of an empty string plus 15; SetColumnWidth later widens it to
    // the client width.
    column.cx = static_cast<int>(
                    SendMessage(m_list, LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(L""))) +
                15;
    SendMessage(m_list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
    SendMessage(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_ONECLICKACTIVATE,
                LVS_EX_ONECLICKACTIVATE);

    // The selector starts hidden with an empty rectangle; FillList shows it and Layout sizes it.
    m_sortSelector.Create(hwnd, RECT{0, 0, 0, 0}, L"", WS_CHILD);
    m_sortSelector.LoadImages();
    SetFocus(m_sortSelector);
    // A saved order unknown to the selector leaves no segment selected, though the store query
    // still uses it.
    const int segment = SegmentForSortOrder(AppState::GetInstance()->sortOrder);
    if (segment >= 0) {
        m_sortSelector.Select(segment, false);
    }

    TQServer* server = TQServer::GetInstance();
    // Sync is off while one is queued or nobody is signed in; WM_SYNC_STATUS changes it later.
    if (server->IsSyncQueued() || !server->IsLoggedIn()) {
        m_menuBar.DisableButton(kSyncButton);
    }
    return 0;
}

void CViewMyLibrary::Layout() {
    RECT client;
    GetClientRect(m_hWnd, &client);
    if (IsRectEmpty(&client)) {
        return;
    }
    int top = 0;
    if (IsWindowVisible(m_sortSelector)) {
        m_sortSelector.Layout(false);
        const int height = m_sortSelector.GetBarHeight();
        SetWindowPos(m_sortSelector, nullptr, 0, 0, client.right, height,
                     SWP_NOZORDER | SWP_NOREDRAW);
        top = height;
    }
    SetWindowPos(m_list, nullptr, 0, top, client.right, client.bottom - top, SWP_NOZORDER);
    // The list's own height, not the client's, decides whether room is kept for a scroll bar.
    SetColumnWidth(client.bottom - top);
}

void CViewMyLibrary::SetColumnWidth(int availableHeight) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    int width = client.right;
    // Example: 5 rows of 70 need 350 pixels; with 300 available the column loses the width of a
    // vertical scroll bar.
    if (static_cast<int>(m_items.size()) * m_nItemHeight > availableHeight) {
        width -= GetSystemMetrics(SM_CXVSCROLL);
    }
    SendMessage(m_list, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(width, 0));
}

void CViewMyLibrary::ClearItems() {
    // The list may not exist yet, as when the view is destroyed before creation.
    if (m_list.m_hWnd) {
        SendMessage(m_list, LVM_DELETEALLITEMS, 0, 0);
    }
    m_items.clear();
}

void CViewMyLibrary::FillList() {
    TQServer* server = TQServer::GetInstance();
    // A refill during a sync is only logged; it still goes ahead.
    if (server->IsSyncing()) {
        traceLog << "CViewMyLibrary::FillList() syncing ";
        traceLog.endLine();
    }
    ClearItems();
    AppState* state = AppState::GetInstance();
    // Every filter is set to any; LibraryRowKindOf decides what is listed.
    ProductVector products = LibraryQuery::getProductSummaries(
        LOCKER_STATUS_ANY, PRODUCT_TYPE_ANY, state->sortOrder, SIDELOADED_ANY, SUBSCRIPTIONS_ANY);
    BuildItems(products);
    if (AccountService::getEmail().empty()) {
        AppendPlaceholderRow();
        // One request at a time: refills in quick succession ask for one welcome, not several.
        if (!m_bWelcomePosted) {
            // The flag is set only when the post succeeds, so a failed post lets the next refill
            // try again; WM_SHOW_WELCOME clears it.
            m_bWelcomePosted = PostMessage(m_hWnd, WM_SHOW_WELCOME, 0, 0) != FALSE;
        }
    }
    const int count = static_cast<int>(m_items.size());
    SendMessage(m_list, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOINVALIDATEALL);

    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    // The saved index is checked against the new count, since the library may have shrunk, and
    // scrolled into view only if the state was set.
    const WPARAM selected = static_cast<WPARAM>(state->selectedIndex);
    if (state->selectedIndex >= 0 && state->selectedIndex < count &&
        SendMessage(m_list, LVM_SETITEMSTATE, selected, reinterpret_cast<LPARAM>(&item))) {
        SendMessage(m_list, LVM_ENSUREVISIBLE, selected, FALSE);
    }
    RECT client;
    GetClientRect(m_hWnd, &client);
    // Here the whole client height goes to the scroll-bar test; Layout below repeats it with the
    // list's height.
    SetColumnWidth(client.bottom);
    InvalidateRect(m_list, nullptr, TRUE);
    // With fewer than two rows the selector is hidden, and Layout then gives its space to the
    // list.
    ShowWindow(m_sortSelector, count >= 2 ? SW_SHOW : SW_HIDE);
    Layout();
}

void CViewMyLibrary::BuildItems(ProductVector& products) {
    TQServer* server = TQServer::GetInstance();
    // Each product is released once its row is built or it is skipped, so the vector ends holding
    // only empty pointers.
    for (std::unique_ptr<Product>& product : products) {
        const int kind = LibraryRowKindOf(*product);
        if (kind == ROW_HIDDEN) {
            product.reset();
            continue;
        }
        auto row = std::make_unique<LibraryItem>();
        // A product without a thumbnail URL keeps an empty url, which GetCover then receives.
        if (const ProductImage* thumb = product->thumbImage(); thumb && !thumb->url().empty()) {
            row->url = AnsiToWide(thumb->url()).str();
        }
        if (!product->titles().empty()) {
            // Only the first title and the first contributor are shown.
            row->title = AnsiToWideEscaped(product->titles().front());
        }
        if (!product->contributors().empty()) {
            row->authorLine = std::wstring(CResString(IDS_BY_AUTHOR)) +
                              AnsiToWideEscaped(product->contributors().front()->displayName());
        }
        row->kindLabel = CResString(TQServer::GetProductTypeStringId(product->getType()));
        row->rowKind = kind;
        // Downloads are queued and files named by this EAN, which for a sample is not the
        // product's own.
        row->ean = TQServer::GetBookEan(product.get());
        // A queued or running download wins over the file check; otherwise the file decides
        // present or missing.
        if (server->IsDownloadingOrQueued(row->ean)) {
            row->downloadState = DOWNLOAD_PENDING;
        } else {
            row->downloadState =
                server->IsBookFilePresent(product.get()) ? DOWNLOAD_PRESENT : DOWNLOAD_MISSING;
        }
        // Only sample locker items get a badge; 0 means none.
        const bool sample = product->lockerItem() && product->lockerItem()->isSample();
        row->badgeImageId = sample ? IDB_SAMPLE_BADGE : 0;
        m_items.push_back(std::move(row));
        product.reset();
    }
}

void CViewMyLibrary::AppendPlaceholderRow() {
    auto row = std::make_unique<LibraryItem>();
    row->rowKind = ROW_PLACEHOLDER;
    // The placeholder's url holds a resource string, given to GetCover as its picture's address.
    row->url = CResString(IDS_NO_ACCOUNT_ITEM);
    m_items.push_back(std::move(row));
}

void CViewMyLibrary::DrawItem(HDC dc, const RECT& item, int index, bool) {
    // Indexes outside m_items draw nothing.
    if (index < 0 || index >= static_cast<int>(m_items.size())) {
        return;
    }
    LibraryItem& row = *m_items[index];
    switch (row.rowKind) {
        case ROW_PLACEHOLDER:
            DrawPlaceholderRow(dc, item, index, row);
            break;
        case ROW_BOOK:
        case ROW_PERIODICAL_D8:
        case ROW_PERIODICAL_DX:
            DrawBookRow(dc, item, index, row);
            break;
        default:
            break;
    }
}

void CViewMyLibrary::DrawPlaceholderRow(HDC dc, const RECT& item, int index, LibraryItem& row) {
    // Until the picture came from a file it is asked for again; the buffer is lent to GetCover as
    // a raw pointer and row.image takes back whatever is left there.
    if (!row.image || !row.loaded) {
        CBitmapBuffer* picture = row.image.release();
        row.loaded = CoverImageManager::GetInstance()->GetCover(
            row.url.c_str(), m_hWnd, static_cast<WPARAM>(index), COVER_PLAIN_THUMB, &picture);
        row.image.reset(picture);
    }
    if (row.image) {
        const int width = item.right - item.left;
        const int height = item.bottom - item.top;
        // Example: a 200-pixel picture in a 240-pixel row is drawn at x 20.
        row.image->Draw(dc, (width - row.image->GetWidth()) / 2,
                        item.top + (height - row.image->GetHeight()) / 2);
    }
}

void CViewMyLibrary::DrawBookRow(HDC dc, const RECT& item, int index, LibraryItem& row) {
    CoverImageManager* covers = CoverImageManager::GetInstance();
    // The framed thumbnail comes in the manager's shared bitmap, which the next row reuses:
    // it is drawn at once and not kept.
    CBitmapBuffer* cover = nullptr;
    // loaded records whether the cover was at hand; the index lets a later WM_IMAGE_READY name
    // this row.
    row.loaded = covers->GetCover(row.url.c_str(), m_hWnd, static_cast<WPARAM>(index),
                                  COVER_FRAMED_THUMB, &cover);
    // A present book shows no state text.
    const wchar_t* state = nullptr;
    if (row.downloadState == DOWNLOAD_PENDING) {
        state = m_downloadingText.c_str();
    } else if (row.downloadState == DOWNLOAD_MISSING) {
        state = m_missingText.c_str();
    }
    // DrawListItem stores where it drew the download button and chevron; taps are tested against
    // these, whichever row was drawn last.
    DrawListItem(dc, item, cover, NullIfEmpty(row.title), NullIfEmpty(row.authorLine),
                 NullIfEmpty(row.kindLabel), state, &m_downloadRect, &m_chevronRect);
    // The badge sits centred on the framed-thumbnail width at its bottom: a 60x80 cover and a
    // 20x10 badge put it at item.left + 20, item.top + 70.
    if (row.badgeImageId != 0 && cover) {
        const CImage* badge = covers->GetImage(row.badgeImageId);
        const SIZE size = covers->GetCoverSize(COVER_FRAMED_THUMB);
        badge->DrawAt(dc, item.left + (size.cx - badge->GetWidth()) / 2,
                      item.top + size.cy - badge->GetHeight());
    }
}

void CViewMyLibrary::RedrawRow(int index) {
    // First and last index are the same, so exactly one row redraws.
    SendMessage(m_list, LVM_REDRAWITEMS, static_cast<WPARAM>(index), index);
}

void CViewMyLibrary::OnItemActivate(const NMITEMACTIVATE& activation) {
    const int index = activation.iItem;
    if (index < 0 || index >= static_cast<int>(m_items.size())) {
        return;
    }
    RECT bounds{};
    // LVM_GETITEMRECT reads the wanted part of the row from left before filling the rectangle.
    bounds.left = LVIR_BOUNDS;
    SendMessage(m_list, LVM_GETITEMRECT, static_cast<WPARAM>(index),
                reinterpret_cast<LPARAM>(&bounds));
    AppState* state = AppState::GetInstance();
    // The index is saved even for the placeholder, so the next refill reselects it.
    state->selectedIndex = index;
    LibraryItem& row = *m_items[index];
    if (row.rowKind == ROW_PLACEHOLDER) {
        ShowWelcome();
        return;
    }
    state->selectedEan = row.ean;
    // The tap is made relative to the row's top to match the stored download rectangle.
    const POINT inRow{activation.ptAction.x, activation.ptAction.y - bounds.top};
    if (row.downloadState == DOWNLOAD_MISSING && PtInRect(&m_downloadRect, inRow)) {
        DownloadRow(index, row);
    } else if (activation.ptAction.x <= m_chevronRect.left - ScaleX(10)) {
        OpenRow(row);
    } else {
        PostMessage(g_hMainFrame, WM_SWITCH_VIEW, VIEW_BOOK_DETAILS, 0);
    }
}

void CViewMyLibrary::DownloadRow(int index, LibraryItem& row) {
    // On success the row shows as downloading at once, before any status message; a refused queue
    // is reported as no connection.
    if (TQServer::GetInstance()->QueueDownload(row.ean, g_hMainFrame)) {
        row.downloadState = DOWNLOAD_PENDING;
        RedrawRow(index);
        return;
    }
    MessageBox(m_hWnd, CResString(IDS_NO_CONNECTION), L"", MB_OK);
}

void CViewMyLibrary::OpenRow(const LibraryItem& row) {
    // The row keeps no product, so it is looked up again by the row's EAN.
    std::unique_ptr<Product> product = Product::findByEan(row.ean);
    // A row whose book file is missing opens nothing: only its button downloads it.
    if (product && TQServer::GetInstance()->IsBookFilePresent(product.get())) {
        AppState::GetInstance()->SetReadingEan(TQServer::GetBookEan(product.get()));
        PostMessage(g_hMainFrame, WM_SWITCH_VIEW, VIEW_READER, 0);
    }
}

void CViewMyLibrary::OnDownloadStatus(WPARAM wParam, LPARAM lParam) {
    std::string ean;
    // A download id that no longer maps to an EAN is ignored.
    if (!TQServer::GetInstance()->GetDownloadEan(static_cast<int>(lParam), ean)) {
        return;
    }
    // Only the first row with that EAN is updated.
    for (size_t index = 0; index < m_items.size(); ++index) {
        LibraryItem& row = *m_items[index];
        if (row.ean != ean) {
            continue;
        }
        if (LOWORD(wParam) == 1) {
            row.downloadState = DOWNLOAD_PENDING;
        } else {
            // Whatever the end, the row is no longer downloading: a product that left the
            // library meanwhile shows as missing rather than downloading for ever.
            std::unique_ptr<Product> product = Product::findByEan(ean);
            row.downloadState = product && TQServer::GetInstance()->IsBookFilePresent(product.get())
                                    ? DOWNLOAD_PRESENT
                                    : DOWNLOAD_MISSING;
        }
        RedrawRow(static_cast<int>(index));
        return;
    }
}

void CViewMyLibrary::OnSyncStatus(WPARAM wParam) {
    // Status 1 disables the sync key; any other value enables it.
    if (static_cast<int>(wParam) == 1) {
        m_menuBar.DisableButton(kSyncButton);
    } else {
        m_menuBar.EnableButton(kSyncButton);
    }
}

void CViewMyLibrary::ShowWelcome() {
    // The dialogs run their own message loops, in which a refill may ask again.
    if (m_bWelcomeShowing || SendMessage(g_hMainFrame, WM_QUERY_BUSY, 0, 0) != 0) {
        return;
    }
    m_bWelcomeShowing = true;
    // RunWelcome is modal and returns the dialog's end code.
    const INT_PTR result = RunWelcome(GetActiveWindow());
    m_bWelcomeShowing = false;
    // Signed in: the books come with the synchronisation, but the placeholder row goes now,
    // whether or not the synchronisation ever reports.
    if (result == IDC_SIGNIN_OK) {
        FillList();
    }
}

void CViewMyLibrary::OnSortChanged(WPARAM segment) {
    // WPARAM is unsigned, so this one test keeps the index within the three-entry table.
    if (segment > 2) {
        return;
    }
    AppState::GetInstance()->sortOrder = kSegmentSortOrders[segment];
    FillList();
}

bool CViewMyLibrary::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result) {
    result = 0;
    switch (msg) {
        case WM_CREATE:
            result = OnCreate(hwnd);
            return true;
        case WM_SIZE:
            Layout();
            return true;
        case WM_SETFOCUS:
            SetFocus(m_list);
            return true;
        case WM_ERASEBKGND:
            result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
            return true;
        case WM_SELECTION_CHANGED:
            OnSortChanged(wParam);
            return true;
        case WM_VIEW_CREATED:
            OnViewCreated();
            return true;
        case WM_IMAGE_READY:
            RedrawRow(static_cast<int>(wParam));
            return true;
        case WM_DOWNLOAD_STATUS:
            OnDownloadStatus(wParam, lParam);
            return true;
        case WM_SYNC_STATUS:
            OnSyncStatus(wParam);
            return true;
        case WM_SHOW_WELCOME:
            // Cleared before showing, so a later refill can post again even when this request is
            // turned away as busy or already showing.
            m_bWelcomePosted = false;
            ShowWelcome();
            return true;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // Only activations from the book list are handled here; other notifications go on to
            // reflection.
            if (header && header->idFrom == IDC_BOOK_LIST && header->code == LVN_ITEMACTIVATE) {
                OnItemActivate(*reinterpret_cast<const NMITEMACTIVATE*>(lParam));
                return true;
            }
            break;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDM_SYNC_NOW) {
                // A refusal (not signed in, no connection) is not reported.
                TQServer::GetInstance()->QueueSync(g_hMainFrame);
                return true;
            }
            // Commands in this range are taken without any action.
            if (LOWORD(wParam) >= IDM_LIBRARY_IGNORED_FIRST &&
                LOWORD(wParam) <= IDM_LIBRARY_IGNORED) {
                return true;
            }
            break;
        default:
            break;
    }
    return ReflectNotifications(hwnd, msg, wParam, lParam, &result);
}
