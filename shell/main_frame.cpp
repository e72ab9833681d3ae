/*
 * Implements the top-level frame window. ProcessWindowMessage hands each message to a handler, and
 * those handlers drive the splash, the view switching and the busy band. OnCreate starts the
 * start-up thread and posts the splash. The splash timer then shows the library view with its tab
 * and queues the update check. The start-up thread only posts WM_SHOW_STATUS and calls the session
 * server, while the frame owns the current view, the back stack and the per-activity flags that
 * ApplyStatus folds into one status. Sync and download results arrive as messages, are passed to
 * the view, and end in a message box when they failed.
 */
#include "shell/main_frame.h"

#include <utility>

#include "controls/drawing.h"
#include "controls/globals.h"
#include "controls/image.h"
#include "controls/menu_bar.h"
#include "controls/res_string.h"
#include "controls/scaling.h"
#include "foundation/conversions.h"
#include "foundation/platform_utils_shell.h"
#include "foundation/platform_utils_text.h"
#include "foundation/trace_log.h"
#include "platform/base/format.h"
#include "platform/shellui/shellui.h"
#include "platform/win/system.h"
#include "platform/win/win.h"
#include "server/stored_login.h"
#include "server/tq_server.h"
#include "shell/app_state.h"
#include "shell/res_string_box.h"
#include "shell/resource_ids.h"
#include "shell/view_base.h"
#include "store/product.h"

// Set in OnCreate. The destructor clears it only when it no longer names a live window.
HWND g_hMainFrame = nullptr;
// Subtracted from the screen height when the frame leaves full screen.
int g_nMenuBarHeight = 0;
// Written only from WM_ACTIVATE.
bool g_bAppActive = false;
// Chooses the short splash timeout in OnStartSplash.
extern bool g_bQuickStart;
// Set by WM_RESTART just before the message loop is told to quit.
extern bool g_bRestartRequested;

namespace {

// Loaded as a PNG from the graphics module, and only while the splash shows.
constexpr UINT kLogoImage = IDB_LOGO;

// The frame measures a soft-key bar once by making an empty one and letting it go.
int MeasureMenuBarHeight(HWND frame) {
    // The bar is a local and is destroyed within this call, so only its client height survives. If
    // creation gave no bar, rect stays zeroed and the result is 0.
    CMenuBar bar;
    bar.CreateEmpty(frame);
    RECT rect{};
    if (bar.GetBar()) {
        GetClientRect(bar.GetBar(), &rect);
    }
    bar.Destroy();
    return rect.bottom - rect.top;
}

}  // namespace

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
    m_pView.reset();
    DestroyWindow();
    // The start-up thread posts to the frame and may still be signing in: have the session
    // server give the sign-in up, then wait for the thread, bounded.
    if (m_startupThread.Running()) {
        // Stop only asks. The thread checks its token before its first server call and before
        // showing the sign-in failure box, so a stopped thread shows no error.
        m_startupThread.Stop();
        // The thread made the session server first; asking for it here waits for that.
        TQServer::GetInstance()->AbortSignIn();
        // The wait is bounded by kStartupJoinMs, and its result is not checked. A sign-in that
        // outlasts it leaves the destructor going on regardless.
        m_startupThread.Wait(kStartupJoinMs);
    }
    m_backStack.clear();
    m_statusText.clear();
    // A handle that still names a live window is kept. Only a stale one is cleared.
    if (g_hMainFrame && !IsWindow(g_hMainFrame)) {
        g_hMainFrame = nullptr;
    }
}

LPCWSTR CMainFrame::WindowClassName() const {
    // Built once per process in a function-local static. The class name is the application title
    // string, cut to at most 259 characters plus the terminator.
    static const std::wstring name = [] {
        wchar_t title[260] = {};
        LoadString(GetProgramModule(), IDS_APP_TITLE, title, 260);
        return std::wstring(title);
    }();
    return name.c_str();
}

HWND CMainFrame::CreateFrame() {
    wchar_t title[260] = {};
    LoadString(GetProgramModule(), IDS_APP_TITLE, title, 260);
    // The frame starts out covering the work area. SetFullScreen resizes it later.
    const RECT work = platform::WorkArea();
    return Create(nullptr, work, title, WS_POPUP | WS_VISIBLE);
}

int CMainFrame::GetViewId() const {
    return m_pView ? m_pView->GetViewId() : 0;
}

bool CMainFrame::WaitForStartup(DWORD ms) {
    // True when no thread runs or when it ended within ms. A timeout or a failed wait gives false.
    return !m_startupThread.Running() || m_startupThread.Wait(ms) == WAIT_OBJECT_0;
}

LRESULT CMainFrame::OnCreate() {
    // Set before the start-up thread begins, so whatever it posts through the global reaches this
    // window.
    g_hMainFrame = m_hWnd;
    g_nMenuBarHeight = MeasureMenuBarHeight(m_hWnd);
    SHOrdinal69(m_hWnd, 4);
    // Created hidden with an empty rectangle. The splash timer shows it and UpdateLayout sizes it.
    m_tabBar.Create(m_hWnd, RECT{0, 0, 0, 0}, L"", WS_CHILD);
    SetFocus(m_tabBar);
    // The lambda captures this. The destructor stops the thread and waits for it before the
    // frame's members go.
    m_startupThread.Start([this](const platform::StopToken& token) { StartupThreadProc(token); });
    // Posted, so the splash begins only after WM_CREATE has returned.
    PostMessage(m_hWnd, WM_START_SPLASH, 0, 0);
    return 0;
}

void CMainFrame::OnStartSplash() {
    // While m_bSplash is set, OnEraseBkgnd draws the logo over the white background.
    SetFullScreen(true);
    m_bSplash = true;
    // The splash lasts 4000 ms normally, or 500 ms when g_bQuickStart is set.
    SetTimer(m_hWnd, kSplashTimer, g_bQuickStart ? kQuickSplashMs : kSplashMs, nullptr);
}

void CMainFrame::OnTimer(UINT_PTR id) {
    // Only the splash timer is handled. Any other id is ignored.
    if (id != kSplashTimer) {
        return;
    }
    // The timer is killed at its first tick, so the switch below runs once.
    KillTimer(m_hWnd, kSplashTimer);
    m_bSplash = false;
    // Full screen is left before the library view is made. SwitchView then finds m_bFullScreen off
    // and does not toggle it again.
    SetFullScreen(false);
    SwitchView(VIEW_LIBRARY);
    m_tabBar.Select(ID_TAB_LIBRARY, false);
    ShowWindow(m_tabBar, SW_SHOW);
    UpdateLayout(false);
    InvalidateRect(m_hWnd, nullptr, TRUE);
    // Queued only after the splash, with the frame's handle passed in.
    TQServer::GetInstance()->QueueUpdateCheck(m_hWnd);
}

void CMainFrame::OnEraseBkgnd(HDC dc) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    // The whole client area is filled white on every erase. The logo is added only during the
    // splash.
    FillSolidRect(dc, client, RGB(255, 255, 255));
    if (!m_bSplash) {
        return;
    }
    CImage logo;
    if (logo.LoadFromResource(kLogoImage, L"PNG", g_hGraphicsModule)) {
        // The logo is centred horizontally and bottom-aligned. On a 480-wide client, a 200-wide
        // logo goes at x = (480 - 200) >> 1 = 140.
        const int x = (client.right - logo.GetWidth()) >> 1;
        logo.DrawAt(dc, x, client.bottom - logo.GetHeight());
    }
}

void CMainFrame::StartupThreadProc(const platform::StopToken& token) {
    TQServer* server = TQServer::GetInstance();
    // A stop requested before the thread got going ends it without touching the store result or
    // the sign-in.
    if (token.StopRequested()) {
        return;
    }
    // The store result is reported here, on the start-up thread, before any sign-in is tried.
    ReportStoreOpenResult(server->GetStoreOpenResult());
    // A registered device signs in with no arguments. Otherwise stored e-mail and password are
    // needed, and without them nothing is tried.
    if (server->IsDeviceRegistered()) {
        PostMessage(m_hWnd, WM_SHOW_STATUS, BUSY_SIGNING_IN, 0);
        const bool signedIn = server->LogIn();
        // The sign-in has ended either way: nothing else would clear its status when the
        // synchronisation that follows never reports progress.
        PostMessage(m_hWnd, WM_SHOW_STATUS, BUSY_NONE, 0);
        if (signedIn) {
            // The sync is queued with the frame's handle, whose WM_SYNC_STATUS handling then takes
            // over the band.
            server->QueueSync(m_hWnd);
        } else if (!token.StopRequested()) {
            CResString text(IDS_STARTUP_SIGNIN_FAILED);
            MessageBox(m_hWnd, text, L"", MB_ICONERROR);
        }
        return;
    }
    std::wstring email;
    std::wstring password;
    // With no stored credentials, the thread ends with no status posted and no sync queued.
    if (!LoadLoginCredentials(email, password)) {
        return;
    }
    PostMessage(m_hWnd, WM_SHOW_STATUS, BUSY_SIGNING_IN, 0);
    const bool signedIn = server->LogIn(email, password);
    // Posted whatever the outcome, as on the registered path, so the signing-in flag never
    // outlives the attempt.
    PostMessage(m_hWnd, WM_SHOW_STATUS, BUSY_NONE, 0);
    if (signedIn) {
        server->QueueSync(m_hWnd);
    }
}

void CMainFrame::ReportStoreOpenResult(StoreOpenStatus status) {
    // Every case that reaches the box sets this. Only the early return leaves it 0.
    UINT text = 0;
    switch (status) {
        case StoreOpenStatus::Damaged:
            text = IDS_LIBRARY_DAMAGED;
            break;
        case StoreOpenStatus::ReadOnly:
            text = IDS_LIBRARY_READ_ONLY;
            break;
        case StoreOpenStatus::Locked:
            text = IDS_LIBRARY_LOCKED;
            break;
        case StoreOpenStatus::CannotOpen:
            text = IDS_LIBRARY_CANNOT_OPEN;
            break;
        // A store that was not opened, or opened healthy, is not reported.
        case StoreOpenStatus::NotOpened:
        case StoreOpenStatus::Healthy:
            return;
    }
    // The trace names the start-up thread's method because this is called from there.
    traceLog << "CMainFrame::StartupThreadProc() " << DescribeStoreOpenStatus(status);
    traceLog.endLine();
    ShowResStringBox(m_hWnd, text, MB_ICONERROR);
}

void CMainFrame::SwitchView(int viewId) {
    // Switching to the view already shown does nothing: no busy change, no previousViewId update
    // and no full-screen exit.
    if (m_pView && m_pView->GetViewId() == viewId) {
        return;
    }
    // The band lives only on the library view. Switching elsewhere tears it down, and switching to
    // the library restores the current status.
    ShowBusy(viewId == VIEW_LIBRARY ? m_status : BUSY_NONE);
    AppState* state = AppState::GetInstance();
    // Read before m_pView changes, so this is the id of the view being left, or 0 when there was
    // none.
    state->previousViewId = GetViewId();
    // The old view is kept alive until the new one exists, so its window is still there while its
    // pending mouse and key messages are flushed.
    std::unique_ptr<CViewBase> old = std::move(m_pView);
    m_pView = CreateViewForId(viewId);
    if (old) {
        FlushMouseMessages(old->m_hWnd);
        FlushKeyMessages(old->m_hWnd);
    }
    // An id with no view leaves m_pView null. GetViewId then returns 0 and UpdateLayout does
    // nothing.
    if (m_pView) {
        m_pView->Create(m_hWnd, RECT{0, 0, 0, 0}, L"", WS_CHILD | WS_VISIBLE);
        UpdateLayout(false);
        // Posted, so the view handles WM_VIEW_CREATED after UpdateLayout has sized it.
        PostMessage(m_pView->m_hWnd, WM_VIEW_CREATED, 0, 0);
    }
    // The old view goes only after the new one is in place.
    old.reset();
    // Any real switch leaves full screen, and SetFullScreen shows the tabs again unless the new
    // view is the reader.
    if (m_bFullScreen) {
        SetFullScreen(false);
    }
}

void CMainFrame::SelectTabForView(int viewId) {
    // Maps each view to the tab it belongs under. Ids with no tab leave the selection as it is.
    switch (viewId) {
        case VIEW_LIBRARY:
        case VIEW_BOOK_DETAILS:
        case VIEW_SYNOPSIS:
            m_tabBar.Select(ID_TAB_LIBRARY, false);
            break;
        case VIEW_READER:
            m_tabBar.Select(ID_TAB_READER, false);
            break;
        case VIEW_SETTINGS:
            m_tabBar.Select(ID_TAB_SETTINGS, false);
            break;
        case VIEW_WEB:
            m_tabBar.Select(ID_TAB_STORE, false);
            break;
        default:
            break;
    }
}

void CMainFrame::OnSwitchView(int viewId) {
    // A top-level switch forgets the history, so Back after it goes to the library.
    m_backStack.clear();
    SelectTabForView(viewId);
    SwitchView(viewId);
}

void CMainFrame::OnPushView(int viewId) {
    // With no current view nothing is pushed, so Back from the new view goes to the library.
    if (m_pView) {
        m_backStack.push_back(m_pView->GetViewId());
    }
    SelectTabForView(viewId);
    SwitchView(viewId);
}

void CMainFrame::OnBack() {
    // With no history, Back goes to the library through OnSwitchView, which also clears the stack.
    if (m_backStack.empty()) {
        OnSwitchView(VIEW_LIBRARY);
        return;
    }
    const int viewId = m_backStack.back();
    SelectTabForView(viewId);
    SwitchView(viewId);
    // Popped after the switch. For example, stack [1, 3]: Back switches to 3 and leaves [1].
    m_backStack.pop_back();
}

void CMainFrame::UpdateLayout(bool force) {
    if (!m_pView) {
        return;
    }
    RECT client;
    GetClientRect(m_hWnd, &client);
    // The tab bar's own layout runs once, then again only when forced, which WM_SIZE does for a
    // non-empty client.
    if (force || !m_bTabsLaidOut) {
        m_tabBar.Layout(true);
        m_bTabsLaidOut = true;
    }
    // The tabs are hidden in full screen and on the reader view.
    const bool tabsVisible = !m_bFullScreen && m_pView->GetViewId() != VIEW_READER;
    ShowWindow(m_tabBar, tabsVisible ? SW_SHOW : SW_HIDE);
    int top = 0;
    if (tabsVisible) {
        const int height = m_tabBar.GetBarHeight();
        // SWP_NOREDRAW: the move itself does not repaint the tab bar.
        SetWindowPos(m_tabBar, nullptr, 0, 0, client.right, height, SWP_NOZORDER | SWP_NOREDRAW);
        top = height;
    }
    int bottom = client.bottom;
    // The band is placed only when it exists and is visible. Its height comes from its current
    // window rectangle, which ShowBusy creates 15 scaled pixels tall.
    if (m_busy.m_hWnd && IsWindowVisible(m_busy)) {
        RECT busy;
        GetWindowRect(m_busy, &busy);
        const int height = busy.bottom - busy.top;
        SetWindowPos(m_busy, nullptr, 0, client.bottom - height, client.right, height,
                     SWP_NOZORDER);
        bottom = client.bottom - height;
    }
    // The view takes the space in between. For example, a 320-tall client with a 26 tab bar and a
    // 15 band gives the view y = 26 and height 320 - 15 - 26 = 279.
    SetWindowPos(m_pView->m_hWnd, nullptr, 0, top, client.right, bottom - top, SWP_NOZORDER);
}

void CMainFrame::SetFullScreen(bool on) {
    m_bFullScreen = on;
    if (on) {
        ShowWindow(m_tabBar, SW_HIDE);
        // Hides the taskbar, the SIP button and the start icon, then covers the whole screen.
        SHFullScreen(m_hWnd, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON);
        MoveWindow(m_hWnd, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                   TRUE);
    } else {
        if (m_pView && m_pView->GetViewId() != VIEW_READER) {
            ShowWindow(m_tabBar, SW_SHOW);
        }
        SHFullScreen(m_hWnd, SHFS_SHOWTASKBAR | SHFS_SHOWSTARTICON);
        RECT work{};
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        // The height runs from the work area's top to the screen bottom, less the measured menu
        // bar. For example, a 320 screen, a top of 26 and a bar of 26 give 268.
        MoveWindow(m_hWnd, work.left, work.top, work.right - work.left,
                   GetSystemMetrics(SM_CYSCREEN) - g_nMenuBarHeight - work.top, TRUE);
    }
    UpdateLayout(false);
}

void CMainFrame::ShowBusy(int status) {
    // The band window is destroyed, not only hidden. The next status recreates it, and
    // UpdateLayout stops reserving its space meanwhile.
    if (status == BUSY_NONE) {
        if (m_busy.m_hWnd) {
            m_busy.Hide();
            m_busy.DestroyWindow();
        }
        return;
    }
    if (!m_busy.m_hWnd) {
        // Created without WS_VISIBLE, 15 scaled pixels tall. The width is set by UpdateLayout.
        m_busy.Create(m_hWnd, RECT{0, 0, 0, ScaleY(15)}, L"", WS_CHILD);
    }
    switch (status) {
        case BUSY_SIGNING_IN: {
            CResString text(IDS_STATUS_SIGNING_IN);
            m_busy.Show(text, true);
            break;
        }
        case BUSY_SYNCING: {
            CResString text(IDS_STATUS_SYNCING);
            m_busy.Show(text, true);
            break;
        }
        case BUSY_DOWNLOADING:
            // The download text is m_statusText, which OnDownloadStatus fills from the book's
            // title.
            m_busy.Show(m_statusText.c_str(), true);
            break;
        default:
            break;
    }
    InvalidateRect(m_busy, nullptr, TRUE);
}

void CMainFrame::SetActivity(Activity activity, bool on) {
    // The flags are independent, so turning one off leaves the others as they were.
    m_activities[activity] = on;
    ApplyStatus();
}

void CMainFrame::ApplyStatus() {
    int status = BUSY_NONE;
    // Downloading outranks syncing, which outranks signing in. With a sync and a download both on,
    // the download shows.
    if (m_activities[kDownloading]) {
        status = BUSY_DOWNLOADING;
    } else if (m_activities[kSyncing]) {
        status = BUSY_SYNCING;
    } else if (m_activities[kSigningIn]) {
        status = BUSY_SIGNING_IN;
    }
    const bool changed = status != m_status;
    m_status = status;
    if (status == BUSY_NONE) {
        ShowBusy(BUSY_NONE);
    } else if (GetViewId() == VIEW_LIBRARY &&
               (changed || !m_busy.m_hWnd || status == BUSY_DOWNLOADING)) {
        ShowBusy(status);
    }
    UpdateLayout(false);
}

void CMainFrame::OnStatus(int status) {
    // The start-up thread reports its sign-in with this message: BUSY_NONE ends it. The other
    // values turn their own activity on.
    switch (status) {
        case BUSY_NONE:
            SetActivity(kSigningIn, false);
            break;
        case BUSY_SIGNING_IN:
            SetActivity(kSigningIn, true);
            break;
        case BUSY_SYNCING:
            SetActivity(kSyncing, true);
            break;
        case BUSY_DOWNLOADING:
            SetActivity(kDownloading, true);
            break;
        default:
            break;
    }
}

void CMainFrame::OnSyncStatus(WPARAM wParam, LPARAM lParam) {
    // The library view gets every sync report first, synchronously.
    if (GetViewId() == VIEW_LIBRARY) {
        SendMessage(m_pView->m_hWnd, WM_SYNC_STATUS, wParam, lParam);
    }
    const int value = static_cast<int>(wParam);
    // 1 marks progress: the sign-in is over and syncing is on.
    if (value == 1) {
        m_activities[kSigningIn] = false;
        SetActivity(kSyncing, true);
        return;
    }
    // Any final value ends the synchronisation, and with it a sign-in that led to it. While a
    // download runs, its band and the view stay as they are.
    m_activities[kSigningIn] = false;
    SetActivity(kSyncing, false);
    // The view's refresh waits for the download to end. OnDownloadStatus does it once no download
    // is left.
    if (m_activities[kDownloading]) {
        m_bRefreshAfterDownload = true;
    } else if (m_pView) {
        m_pView->OnViewCreated();
    }
    // Every final value goes on to the failure report, which stays silent for results that need no
    // message.
    ReportFailedSync(wParam, lParam);
}

void CMainFrame::ReportFailedSync(WPARAM wParam, LPARAM lParam) {
    const int value = static_cast<int>(wParam);
    const ResultCode result = static_cast<ResultCode>(lParam);
    // A give-up is reported as no connection, whatever result it carried.
    if (value == static_cast<int>(REQUEST_GAVE_UP)) {
        ShowResStringBox(m_hWnd, IDS_NO_CONNECTION, MB_OK);
        return;
    }
    // The synchronisation signs in again first, and an end without progress (-1) carries that
    // sign-in's result: the cause is told by the result, whichever way the end came.
    switch (result) {
        case 0:
        case RC_OK:
        case RC_SYNC_BUSY:
            // An end that carried no result, or a second synchronisation already running.
            return;
        case RC_NOT_REGISTERED:
            // No registered device to sign in with: the user has to sign in. A reported end
            // (2) with it has nothing for the user to do.
            if (value == -1) {
                ShowResStringBox(m_hWnd, IDS_STARTUP_SIGNIN_FAILED, MB_ICONERROR);
            }
            return;
        case RC_NETWORK_ERROR:
            ShowResStringBox(m_hWnd, IDS_NO_CONNECTION, MB_OK);
            return;
        case RC_AUTH_FAILED:
            ShowResStringBox(m_hWnd, IDS_SYNC_SIGN_IN_REFUSED, MB_ICONERROR);
            return;
        case RC_NO_SPACE:
            ShowResStringBox(m_hWnd, IDS_NO_SPACE_LEFT, MB_OK);
            return;
        case RC_HTTP_REDIRECTION:
        case RC_HTTP_CLIENT_ERROR:
        case RC_HTTP_SERVER_ERROR:
            ShowResStringBox(m_hWnd, IDS_SYNC_SERVICE_FAILED, MB_OK);
            return;
        default:
            ShowResStringBox(m_hWnd, IDS_SYNC_FAILED, MB_OK);
            return;
    }
}

void CMainFrame::OnDownloadStatus(WPARAM wParam, LPARAM lParam) {
    if (m_pView) {
        SendMessage(m_pView->m_hWnd, WM_DOWNLOAD_STATUS, wParam, lParam);
    }
    TQServer* server = TQServer::GetInstance();
    // lParam carries the record id. The EAN looked up from it finds the product for the band's
    // text.
    const int recordId = static_cast<int>(lParam);
    std::string ean;
    server->GetDownloadEan(recordId, ean);
    // The product only feeds the text: a download whose book left the library still ends.
    std::unique_ptr<Product> product(ean.empty() ? nullptr : Product::findByEan(ean));
    if (product) {
        // With no title, the generic downloading text is used. With no product, m_statusText keeps
        // the previous download's text.
        if (!product->titles().empty()) {
            m_statusText =
                platform::FormatWide(CResString(IDS_STATUS_DOWNLOADING_TITLE),
                                     AnsiToWideEscaped(product->titles().front()).c_str());
        } else {
            m_statusText = CResString(IDS_DOWNLOADING);
        }
    }
    // Low word 1 marks progress. The band turns on, or its text is refreshed, and nothing else
    // happens.
    if (LOWORD(wParam) == 1) {
        SetActivity(kDownloading, true);
        return;
    }
    // The error is taken before the activity and the boxes are handled, whether or not it will be
    // shown.
    const std::string error = server->TakeDownloadError(recordId);
    // Only downloads keep the band: a cover job or a synchronisation still queued would keep it
    // for ever, since their ends do not end it.
    if (!server->IsAnyDownloadQueuedOrRunning()) {
        SetActivity(kDownloading, false);
        // exchange clears the pending refresh as it reads it, so a refresh from a sync end happens
        // once.
        if (std::exchange(m_bRefreshAfterDownload, false) && m_pView) {
            m_pView->OnViewCreated();
        }
    }
    // The whole wParam is compared with REQUEST_GAVE_UP here, not its low word.
    if (wParam == REQUEST_GAVE_UP) {
        ShowResStringBox(nullptr, IDS_NO_CONNECTION, MB_OK);
        return;
    }
    // The high word is the result code. No space gets its own text, and any other result that is
    // not OK shows the server's error string.
    if (HIWORD(wParam) == RC_NO_SPACE) {
        ShowResStringBox(nullptr, IDS_NO_SPACE_LEFT, MB_OK);
    } else if (HIWORD(wParam) != RC_OK) {
        MessageBox(nullptr, AnsiToWide(error), L"", MB_OK);
    }
}

void CMainFrame::OnUpdateCheckResult(WPARAM wParam) {
    // Only 1 means an update is required. The program then shows the notice, opens the update URL
    // and quits.
    if (wParam != 1) {
        return;
    }
    ShowResStringBox(m_hWnd, IDS_UPDATE_REQUIRED, MB_OK);
    ShellOpen(TQServer::GetInstance()->GetUpdateUrl().c_str());
    PostQuitMessage(0);
}

void CMainFrame::OnTabCommand(UINT command) {
    switch (command) {
        case ID_TAB_LIBRARY:
            SwitchView(VIEW_LIBRARY);
            break;
        case ID_TAB_READER:
            SwitchView(VIEW_READER);
            break;
        // The store tab opens a browser instead of a view. When signed in, the URL carries the
        // session and inactivity cookies.
        case ID_TAB_STORE: {
            TQServer* server = TQServer::GetInstance();
            if (!server->IsLoggedIn()) {
                ShellOpen(CResString(IDS_URL_STORE));
            } else {
                const std::wstring url = platform::FormatWide(
                    CResString(IDS_URL_STORE_SIGNED_IN), server->GetSessionCookie().c_str(),
                    server->GetInactivityCookie().c_str());
                ShellOpen(url.c_str());
            }
            // The view stays, so its tab must show again.
            SelectTabForView(GetViewId());
            break;
        }
        case ID_TAB_SETTINGS:
            SwitchView(VIEW_SETTINGS);
            break;
        default:
            break;
    }
}

// Focus given to the frame is passed on to the view, and the view's tab is selected again.
void CMainFrame::OnSetFocus() {
    if (m_pView) {
        SetFocus(m_pView->m_hWnd);
        SelectTabForView(m_pView->GetViewId());
    }
}

void CMainFrame::OnActivate(WPARAM wParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        g_bAppActive = false;
    } else {
        g_bAppActive = true;
        ShowWindow(m_hWnd, SW_SHOW);
    }
}

bool CMainFrame::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) {
    // result stays 0 unless a handler sets it. Returning false passes the message on.
    result = 0;
    switch (msg) {
        case WM_CREATE:
            result = OnCreate();
            return true;
        case WM_START_SPLASH:
            OnStartSplash();
            return true;
        case WM_TIMER:
            OnTimer(wParam);
            return true;
        case WM_ERASEBKGND:
            OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
            // Returning 1 tells the system the background has been erased.
            result = 1;
            return true;
        case WM_SIZE: {
            RECT client;
            GetClientRect(hwnd, &client);
            // A size with an empty client area does not lay anything out.
            if (!IsRectEmpty(&client)) {
                UpdateLayout(true);
            }
            return true;
        }
        case WM_SETTINGCHANGE:
            // A settings reset reapplies the current mode, which measures the screen and work area
            // again.
            if (wParam == SETTINGCHANGE_RESET) {
                SetFullScreen(m_bFullScreen);
            }
            return true;
        case WM_FULLSCREEN:
            SetFullScreen(wParam != 0);
            return true;
        case WM_SWITCH_VIEW:
            OnSwitchView(static_cast<int>(wParam));
            return true;
        case WM_PUSH_VIEW:
            OnPushView(static_cast<int>(wParam));
            return true;
        case WM_BACK:
            OnBack();
            return true;
        case WM_SELECTION_CHANGED:
            OnTabCommand(static_cast<UINT>(wParam));
            return true;
        case WM_SHOW_STATUS:
            OnStatus(static_cast<int>(wParam));
            return true;
        case WM_QUERY_BUSY:
            // Lets a view ask for the band's status synchronously.
            result = m_status;
            return true;
        case WM_SYNC_STATUS:
            OnSyncStatus(wParam, lParam);
            return true;
        case WM_DOWNLOAD_STATUS:
            OnDownloadStatus(wParam, lParam);
            return true;
        case WM_UPDATE_CHECK_RESULT:
            OnUpdateCheckResult(wParam);
            return true;
        case WM_SETFOCUS:
            OnSetFocus();
            return true;
        case WM_ACTIVATE:
            OnActivate(wParam);
            return true;
        case WM_COMMAND:
            // Cancel, and Return, Escape or the left Windows key below, all end the message loop.
            if (LOWORD(wParam) == IDCANCEL) {
                PostQuitMessage(0);
            }
            return true;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_LWIN) {
                PostQuitMessage(0);
            }
            return true;
        case WM_DESTROY:
            PostQuitMessage(0);
            return true;
        case WM_RESTART:
            // The flag is set before quitting, so it is already set when the message loop ends.
            g_bRestartRequested = true;
            PostQuitMessage(0);
            return true;
        default:
            return false;
    }
}
