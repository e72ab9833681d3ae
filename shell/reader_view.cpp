/*
 * Shows one book a screen at a time. A load thread opens the book's file in the engine wrapper and
 * posts the outcome; after that, the user-interface thread alone paints pages into a screen-sized
 * surface and copies it to the window, under the toolbar or in full screen. Page turns come from
 * flicks, taps, the slider and links. They may slide the old screen off the new one through the
 * animator's timer, and they restart a dwell timer that stores the reading position once the
 * reader stays. A second thread counts down idle time and posts when full screen is due.
 */
#include "shell/reader_view.h"

#include <algorithm>
#include <filesystem>

#include "controls/drawing.h"
#include "controls/font_table.h"
#include "controls/res_string.h"
#include "controls/scaling.h"
#include "foundation/platform_utils_module.h"
#include "foundation/platform_utils_text.h"
#include "host/reader_settings.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/shellui/gesture.h"
#include "platform/shellui/shellui.h"
#include "platform/win/win.h"
#include "server/tq_server.h"
#include "shell/app_state.h"
#include "shell/frame_messages.h"
#include "shell/main_frame.h"
#include "shell/resource_ids.h"
#include "store/contributor.h"
#include "store/product.h"

namespace {

constexpr UINT IDM_READER_MENU_FIRST = 5008;
constexpr UINT IDM_READER_MENU_LAST = 5013;
constexpr wchar_t kRenderErrorText[] =
    L"There is has been a fatal error displaying this document. On selecting OK the "
    L"application will close and restart.";
constexpr wchar_t kRenderErrorCaption[] = L"Render Error";

// The system activity event, named under HKLM System\GWE "ActivityEvent".
platform::Event OpenActivityEvent() {
    wchar_t name[256] = {};
    RegistryGetString(HKEY_LOCAL_MACHINE, L"System\\GWE", L"ActivityEvent", name, 256);
    // A name left empty gives a default Event that was never opened.
    return name[0] ? platform::Event::OpenNamed(name) : platform::Event();
}

// When and how big the book's file was written: a new download replaces it.
std::int64_t FileStamp(const std::string& path) {
    // A missing file or an unreadable time gives 0. Otherwise the write time's tick count is mixed
    // with the size, so a change to either normally changes the stamp.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return 0;
    }
    const auto time = std::filesystem::last_write_time(path, error);
    if (error) {
        return 0;
    }
    return static_cast<std::int64_t>(time.time_since_epoch().count()) ^
           (static_cast<std::int64_t>(size) << 1);
}

int ScreenWidth() {
    return GetSystemMetrics(SM_CXSCREEN);
}

int ScreenHeight() {
    return GetSystemMetrics(SM_CYSCREEN);
}

class WaitCursor {
public:
    WaitCursor() : previous_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    // The previous cursor comes back when the scope ends, or the arrow if there was none.
    ~WaitCursor() { SetCursor(previous_ ? previous_ : LoadCursor(nullptr, IDC_ARROW)); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous_;
};

}  // namespace

// The last tick leaves the old page with a negative size and the new one larger than the
// screen: neither may reach the copy as it is.
bool CViewReader::ClampToScreen(SlideRect& r, int width, int height) {
    // Example for a slide to the left on a screen 480 wide: the new page's last rectangle has x
    // and sourceX at -60 and width 540, and becomes left 0, sourceX 0 and width 480. The old page,
    // at width -60, gives right below left and is not drawn.
    const int left = std::max({0, r.x, r.x - r.sourceX});
    const int top = std::max({0, r.y, r.y - r.sourceY});
    const int right = std::min({width, r.x + r.width, r.x + width - r.sourceX});
    const int bottom = std::min({height, r.y + r.height, r.y + height - r.sourceY});
    if (right <= left || bottom <= top) {
        return false;
    }
    // Source and destination shift by the same amount, so each pixel still comes from the place it
    // would have had unclipped.
    r.sourceX += left - r.x;
    r.sourceY += top - r.y;
    r.x = left;
    r.y = top;
    r.width = right - left;
    r.height = bottom - top;
    return true;
}

CViewReader::CViewReader()
    : m_messageText(CResString(IDS_READER_LOADING)),
      m_wakeEvent(platform::Event::Create(platform::Event::Mode::ManualReset)),
      m_activityEvent(OpenActivityEvent()) {
    // The countdown thread runs for the view's whole life, sleeping on m_wakeEvent between
    // countdowns.
    m_autoHideThread.Start([this](const platform::StopToken&) { AutoHideThreadProc(); });
}

CViewReader::~CViewReader() {
    // The load thread is joined first, so nothing else uses the wrapper during teardown. The
    // position is saved while the engine is still open, before m_wrapper.close().
    m_loadThread.Wait();
    // The countdown waits either for its wake or for input: both are signalled, so it sees
    // the flag whichever wait it is in.
    m_bStopAutoHide = true;
    m_wakeEvent.Set();
    m_activityEvent.Set();
    m_autoHideThread.Wait();
    m_activityEvent.Close();
    SavePositionIfMoved();
    m_animator.Stop();
    if (m_hWnd) {
        KillTimer(m_hWnd, kDwellTimer);
    }
    m_oldPage.reset();
    m_wakeEvent.Close();
    DestroyWindow();
    m_toolbar.SetSurface(nullptr);
    m_wrapper.close();
}

bool CViewReader::EngineReady() const {
    // True only once an opened book's load thread has finished; from then on the wrapper belongs
    // to this thread.
    return m_bDocumentOpen.load() && !m_loadThread.Running();
}

int CViewReader::PageOffset() const {
    if (m_bFullScreen) {
        return 0;
    }
    RECT client;
    GetClientRect(m_hWnd, &client);
    // Rows of the screen above the client, where the visible part of the screen-sized page begins.
    // Example: a screen 320 high, a menu bar of 26 and a client 268 high give 26. In full screen
    // the offset is taken as 0.
    return std::max(0, ScreenHeight() - client.bottom - g_nMenuBarHeight);
}

void CViewReader::OnCreate(HWND hwnd) {
    m_hWndPost = hwnd;
    m_menuBar.Create(hwnd, IDR_MENUBAR_READER, SHCMBF_HIDESIPBUTTON);
    m_toolbar.Create(hwnd, RECT{0, 0, 0, 0}, L"", WS_CHILD);
    if (HMENU menu = m_menuBar.GetPopupMenu(1)) {
        // The items from 5011 to IDM_READER_MENU_LAST of the second popup, and from
        // IDM_READER_MENU_FIRST to 5010 of its first submenu, start greyed; OnCommand still claims
        // their ids.
        for (UINT id = 5011; id <= IDM_READER_MENU_LAST; ++id) {
            EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED);
        }
        if (HMENU goTo = GetSubMenu(menu, 0)) {
            for (UINT id = IDM_READER_MENU_FIRST; id <= 5010; ++id) {
                EnableMenuItem(goTo, id, MF_BYCOMMAND | MF_GRAYED);
            }
        }
    }
    // The view takes the keys: Back reaches it here when its bar is hidden.
    SetFocus(hwnd);
}

void CViewReader::OnViewCreated() {
    const std::string ean = AppState::GetInstance()->readingEan();
    // With no book to read, only the message is shown and nothing is loaded.
    if (ean == AppState::kNoBook) {
        m_messageText = CResString(IDS_READER_NO_BOOK);
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return;
    }
    // A load already under way is left to finish.
    if (m_loadThread.Running()) {
        return;
    }
    // After a synchronisation: the page stays where the reader is unless the synchronisation
    // brought another position or a new file of the book. The place reached is stored first,
    // so that a reload for a new file comes back to it.
    if (m_bRestored && EngineReady() && ean == m_ean) {
        std::unique_ptr<Product> product(Product::findByEan(ean));
        const std::string stored =
            product ? TQServer::GetInstance()->GetReadingPosition(product.get()) : std::string();
        if (stored == m_savedPosition) {
            SavePositionIfMoved();
            if (!BookFileChanged()) {
                Relayout();
                return;
            }
        }
    }
    StartLoad();
}

void CViewReader::StartLoad() {
    m_ean = AppState::GetInstance()->readingEan();
    const std::string books = BooksFolderPath();
    // Without a books folder the path stays empty and LoadBook reports a failure at once.
    m_bookPath = books.empty() ? "" : platform::JoinPath(books, m_ean + ".epub");
    // The timer and the slide belong to the book being left. Clearing m_bRestored keeps a position
    // from being saved while the new book loads.
    KillTimer(m_hWnd, kDwellTimer);
    m_animator.Stop();
    m_bRestored = false;
    m_bDocumentOpen = false;
    m_messageText = CResString(IDS_READER_LOADING);
    InvalidateRect(m_hWnd, nullptr, TRUE);
    // Painted before the thread starts, so the loading text shows while the file is opened.
    UpdateWindow(m_hWnd);
    m_loadThread.Start([this](const platform::StopToken&) { LoadBook(); });
}

void CViewReader::LoadBook() {
    bool opened = false;
    // Runs on the load thread. Only an EAN that TQServer accepts with a non-empty path is opened,
    // and any exception from the engine counts as a failed open.
    if (TQServer::IsSafeEan(m_ean) && !m_bookPath.empty()) {
        m_fileStamp = FileStamp(m_bookPath);
        try {
            opened = m_wrapper.openFile(m_bookPath.c_str());
        } catch (...) {
            opened = false;
        }
    }
    // The user-interface thread draws the message text: it is only told here.
    m_bDocumentOpen = opened;
    // m_hWndPost is set on the user-interface thread, so this thread reads it atomically.
    PostMessage(m_hWndPost.load(), opened ? WM_DOCUMENT_LOADED : WM_DOCUMENT_LOAD_FAILED, 0, 0);
}

void CViewReader::OnDocumentLoadFailed() {
    // The thread has already posted; if it is still running, it is joined before the surface is
    // released.
    if (m_loadThread.Running()) {
        m_loadThread.Wait();
    }
    m_messageText = CResString(IDS_READER_OPEN_FAILED);
    // Released under its lock, because the toolbar's Render reads the surface under the same lock.
    m_surface.lock();
    m_surface.release();
    m_surface.unlock();
    ShowWindow(m_toolbar, SW_HIDE);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CViewReader::OnDocumentLoaded() {
    // The thread has posted its last word; joining it makes the engine this thread's alone.
    m_loadThread.Wait();
    if (!m_bDocumentOpen.load()) {
        return;
    }
    std::unique_ptr<Product> product(Product::findByEan(m_ean));
    if (!product) {
        // A book no longer in the store counts as a failed open. Clearing the document flag lets
        // OnEraseBkgnd draw the message again.
        m_bDocumentOpen = false;
        m_messageText = CResString(IDS_READER_OPEN_FAILED);
        InvalidateRect(m_hWnd, nullptr, TRUE);
        return;
    }
    const int w = ScreenWidth();
    const int h = ScreenHeight();
    ReaderSettings* settings = ReaderSettings::GetInstance();
    // The style sheet, viewport and surface are set up before the bookmark is applied, so the
    // screen it lands on is laid out at this size.
    m_wrapper.applyUserStyleSheet(m_hWnd);
    m_wrapper.setViewport(w, h);
    m_surface.lock();
    m_surface.create(w, h);
    m_surface.unlock();
    m_oldPage.reset();
    // A copy of the old screen is kept only when page turns are animated; PageTurn checks for it.
    if (settings->GetAnimatePageTurn()) {
        m_oldPage = std::make_unique<CBitmapBuffer>();
        m_oldPage->Create(w, h, nullptr);
    }
    m_wrapper.setFontSizeIndex(settings->GetFontSize());
    m_savedPosition = TQServer::GetInstance()->GetReadingPosition(product.get());
    m_wrapper.goToBookmark(m_savedPosition.c_str());
    // The stored text and the bookmark of the screen it opens on differ (a screen begins
    // before the place stored, or the text was empty): this screen counts as not moved.
    m_savedShownAs = m_wrapper.getBookmark();
    m_bRestored = true;

    std::wstring title;
    if (!product->titles().empty()) {
        title = AnsiToWideEscaped(product->titles().front());
    }
    m_toolbar.SetTitle(title);
    std::wstring author = CResString(IDS_BY_AUTHOR).operator const wchar_t*();
    if (!product->contributors().empty() && product->contributors().front()) {
        author += AnsiToWideEscaped(product->contributors().front()->displayName());
    }
    m_toolbar.SetAuthor(author);
    RefreshSlider();
    // The toolbar borrows the surface only once it exists for this book.
    m_toolbar.SetSurface(&m_surface);

    RenderPage();
    InvalidateRect(m_hWnd, nullptr, FALSE);
    if (!m_bFullScreen) {
        ShowWindow(m_toolbar, SW_SHOW);
        InvalidateRect(m_toolbar, nullptr, FALSE);
    }
    // Starts the idle countdown that leads to full screen.
    m_wakeEvent.Set();
}

void CViewReader::RenderPage() {
    // The wait cursor shows during the engine's paint and is restored on return.
    WaitCursor cursor;
    m_surface.lock();
    m_wrapper.paint(m_surface);
    m_surface.unlock();
}

void CViewReader::RefreshSlider() {
    CPageSlider& slider = m_toolbar.Slider();
    const int pages = m_wrapper.getPageCount();
    // No count yet while the book is laid out behind its first screen: WM_LAYOUT_DONE brings it.
    m_toolbar.SetPagesKnown(pages > 0);
    // The slider counts from 0 and the engine's pages from 1, so page 1 of 200 is slider 0 of 199.
    // With no count yet the range is 0 .. 0.
    slider.SetRange(0, std::max(0, pages - 1));
    slider.SetPos(m_wrapper.getCurrentPage() - 1);
}

void CViewReader::OnLayoutDone() {
    // A WM_LAYOUT_DONE for a book still loading, or not open, is ignored.
    if (!EngineReady()) {
        return;
    }
    RefreshSlider();
    InvalidateRect(m_toolbar, nullptr, FALSE);
}

void CViewReader::Relayout() {
    const int w = ScreenWidth();
    const int h = ScreenHeight();
    m_wrapper.setViewport(w, h);
    m_surface.lock();
    m_surface.create(w, h);
    m_surface.unlock();
    // The old-page copy follows the new size only if page turns were animated when the book
    // opened.
    if (m_oldPage) {
        m_oldPage->Create(w, h, nullptr);
    }
    RenderPage();
    // A rotation or another font size changes the number of pages.
    RefreshSlider();
    if (!m_bFullScreen) {
        ShowWindow(m_toolbar, SW_SHOW);
        InvalidateRect(m_toolbar, nullptr, FALSE);
    }
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CViewReader::OnSize() {
    RECT client;
    GetClientRect(m_hWnd, &client);
    if (IsRectEmpty(&client)) {
        return;
    }
    RECT bar;
    GetClientRect(m_toolbar, &bar);
    // The bar is moved only when the width changed, and always keeps the scaled kHeight.
    if (bar.right != client.right) {
        MoveWindow(m_toolbar, 0, 0, client.right, ScaleY(CReaderToolbar::kHeight), TRUE);
    }
    // A running slide uses rectangles of the old size, so it is stopped first.
    m_animator.Stop();
    // Before the book is open there is nothing to lay out; the message fills the window instead.
    if (!EngineReady() || !m_surface.bitmap()) {
        return;
    }
    Relayout();
}

void CViewReader::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (m_surface.bitmap()) {
        const int offset = PageOffset();
        m_surface.lock();
        // During a slide, the new page and the old copy are each clipped and drawn at their own
        // places. Otherwise the surface is copied from the row at offset, so the window shows what
        // lies under it on the screen.
        if (m_animator.IsRunning() && m_oldPage) {
            const int w = m_surface.width();
            const int h = m_surface.height();
            SlideRect fresh = m_newRect;
            if (ClampToScreen(fresh, w, h)) {
                BitBlt(dc, fresh.x, fresh.y - offset, fresh.width, fresh.height, m_surface.dc(),
                       fresh.sourceX, fresh.sourceY, SRCCOPY);
            }
            SlideRect old = m_oldRect;
            if (ClampToScreen(old, w, h)) {
                BitBlt(dc, old.x, old.y - offset, old.width, old.height, m_oldPage->m_hDC,
                       old.sourceX, old.sourceY, SRCCOPY);
            }
        } else {
            BitBlt(dc, 0, 0, m_surface.width(), m_surface.height() - offset, m_surface.dc(), 0,
                   offset, SRCCOPY);
        }
        m_surface.unlock();
    }
    EndPaint(m_hWnd, &ps);
}

LRESULT CViewReader::OnEraseBkgnd(HDC dc) {
    // With a book open, OnPaint covers the window and nothing is erased; otherwise the message is
    // drawn grey on white and centred.
    if (m_bDocumentOpen.load()) {
        return 1;
    }
    RECT client;
    GetClientRect(m_hWnd, &client);
    FillSolidRect(dc, client, RGB(255, 255, 255));
    RECT text = client;
    InflateRect(&text, -ScaleX(5), -ScaleY(5));
    HGDIOBJ oldFont = SelectObject(dc, FontTable::GetInstance()->GetFont(12));
    RECT measured = text;
    DrawText(dc, m_messageText.c_str(), -1, &measured, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
    // Centres the wrapped text measured by DT_CALCRECT: an area 310 rows high with 40 rows of text
    // gives a top of 135.
    text.top = (text.bottom - text.top - (measured.bottom - measured.top)) / 2;
    SetTextColor(dc, RGB(0xC8, 0xC8, 0xC8));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawText(dc, m_messageText.c_str(), -1, &text, DT_WORDBREAK | DT_CENTER);
    SelectObject(dc, oldFont);
    return 1;
}

void CViewReader::PageTurn(int d) {
    // Turns run from 1 to 4, and 1 and 4 go forward. No turn is made while a slide runs or before
    // the engine is ready.
    if (!EngineReady() || m_animator.IsRunning() || d < 1 || d > 4) {
        return;
    }
    // Turn 1 slides as 2, turn 2 as 3, turn 3 as 1 and turn 4 as 4, in the terms of AnimationTick.
    static constexpr int kSlideFor[] = {0, 2, 3, 1, 4};
    const bool forward = d == 1 || d == 4;
    const bool moved = forward ? m_wrapper.nextScreen() : m_wrapper.previousScreen();
    m_animator.SetDirection(kSlideFor[d]);
    // At either end of the book there is no new screen, and nothing more is done.
    if (!moved) {
        return;
    }
    const bool animate = m_oldPage && ReaderSettings::GetInstance()->GetAnimatePageTurn();
    if (animate) {
        m_animator.Start(m_hWnd, kSlideTimer);
        m_surface.lock();
        // The screen on show is copied before RenderPage draws the next one over the surface.
        BitBlt(m_oldPage->m_hDC, 0, 0, m_oldPage->GetWidth(), m_oldPage->GetHeight(),
               m_surface.dc(), 0, 0, SRCCOPY);
        m_surface.unlock();
        m_nSlideStep = ScaleX(20);
        // The old page starts whole and the new one empty; each tick grows one as it shrinks the
        // other.
        m_oldRect = SlideRect{0, 0, 0, 0, m_oldPage->GetWidth(), m_oldPage->GetHeight()};
        m_newRect = SlideRect{};
    }
    RenderPage();
    m_toolbar.Slider().SetPos(m_wrapper.getCurrentPage() - 1);
    InvalidateRect(m_toolbar, nullptr, FALSE);
    // Each page shown restarts the dwell before the position is saved.
    PageShown();
    if (animate) {
        // The first tick is set off only once the new page is in the surface.
        m_animator.Trigger();
    } else {
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }
}

// Each tick takes m_nSlideStep off the old page and grows the step by 10, scaled. In a sideways
// slide at a scale of 1 on a screen 480 wide, the old page loses 20, 30, 40 and so on, reaching
// -60 at the ninth tick, which ends the slide. Slide 1 pushes the old page down and 3 pushes it
// right, uncovering the new page above or to the left. Slide 2 and the rest cut the old page from
// its top or left, and the new page appears in place below or to the right.
bool CViewReader::AnimationTick() {
    const int s = ScreenWidth();
    const int h = ScreenHeight();
    SlideRect& o = m_oldRect;
    SlideRect& n = m_newRect;
    switch (m_animator.GetDirection()) {
        case 1:
            o.height -= m_nSlideStep;
            o.y += m_nSlideStep;
            n.width = s;
            n.height = h - o.height;
            break;
        case 2:
            o.height -= m_nSlideStep;
            o.sourceY += m_nSlideStep;
            n.y = n.sourceY = o.height;
            n.width = s;
            n.height = h - o.height;
            break;
        case 3:
            o.width -= m_nSlideStep;
            o.x += m_nSlideStep;
            n.width = s - o.width;
            n.height = h;
            break;
        default:
            o.width -= m_nSlideStep;
            o.sourceX += m_nSlideStep;
            n.x = n.sourceX = o.width;
            n.width = s - o.width;
            n.height = h;
            break;
    }
    m_nSlideStep += ScaleX(10);
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
    return o.width < 0 || o.height < 0;
}

void CViewReader::AnimationFinished() {
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
}

void CViewReader::GoToPage() {
    // The slider's released position is read here; before the page count is known there is no page
    // to go to.
    if (!EngineReady() || !m_toolbar.PagesKnown()) {
        return;
    }
    m_wrapper.goToPage(m_toolbar.Slider().GetPos());
    RenderPage();
    // The engine may land on another page than the one asked for, and the slider shows the page
    // reached.
    m_toolbar.Slider().SetPos(m_wrapper.getCurrentPage() - 1);
    PageShown();
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
    InvalidateRect(m_toolbar, nullptr, FALSE);
    UpdateWindow(m_toolbar);
}

void CViewReader::ShowMenuBar(bool show) {
    const HWND bar = m_menuBar.GetBar();
    if (!bar) {
        return;
    }
    // Shown without activation: the bar must not take the program's activation from the frame.
    ShowWindow(bar, show ? SW_SHOWNA : SW_HIDE);
    // A hidden bar would still take the Back key and then drop it, since no shown bar is there
    // to hand it to: while hidden it leaves the key to the view.
    const WORD flags = SHMBOF_NODEFAULT | SHMBOF_NOTIFY;
    SendMessage(bar, SHCMBM_OVERRIDEKEY, VK_TBACK, MAKELPARAM(flags, show ? flags : 0));
}

// Every switch runs on the user-interface thread (the countdown only posts that it is due), so
// a switch never waits for another: one asked for while a switch is under way (from the
// frame's resize that it causes) gives up whether it may wait or not.
bool CViewReader::SetFullScreen(bool on, [[maybe_unused]] bool tryOnly) {
    // Being already in the state asked for counts as success.
    if (m_bFullScreen == on) {
        return true;
    }
    // A hidden view or a running slide cannot switch now, and the caller is told false.
    if (!IsWindowVisible(m_hWnd) || m_animator.IsRunning()) {
        return false;
    }
    if (m_bSwitching) {
        return false;
    }
    m_bSwitching = true;
    m_bFullScreen = on;
    // Going full screen, the frame is told first and the view repainted before the bars are
    // hidden. Coming back, the menu bar returns before the frame is told, and the countdown starts
    // again.
    if (on) {
        SendMessage(g_hMainFrame, WM_FULLSCREEN, 1, 0);
        UpdateWindow(m_hWnd);
        ShowMenuBar(false);
        ShowWindow(m_toolbar, SW_HIDE);
    } else {
        ShowMenuBar(true);
        SendMessage(g_hMainFrame, WM_FULLSCREEN, 0, 0);
        m_wakeEvent.Set();
    }
    m_bSwitching = false;
    return true;
}

void CViewReader::ToggleFullScreen() {
    SetFullScreen(!m_bFullScreen, false);
}

void CViewReader::OnGesture(WPARAM wParam, LPARAM lParam) {
    GESTUREINFO info{};
    info.cbSize = sizeof(info);
    // A gesture whose details cannot be read is dropped; only flicks and taps are acted on.
    if (!GetGestureInfo(reinterpret_cast<HGESTUREINFO>(lParam), &info)) {
        return;
    }
    (void)wParam;
    switch (info.dwID) {
        case GID_SCROLL:
            OnFlick(GID_SCROLL_DIRECTION(info.ullArguments));
            break;
        case GID_SELECT: {
            POINT point{info.ptsLocation.x, info.ptsLocation.y};
            ScreenToClient(m_hWnd, &point);
            OnTap(point.x, point.y);
            break;
        }
        default:
            break;
    }
}

void CViewReader::OnFlick(DWORD direction) {
    const int gesture = ReaderSettings::GetInstance()->GetPageTurnGesture();
    const bool horizontal = direction == ARG_SCROLL_RIGHT || direction == ARG_SCROLL_LEFT;
    const bool vertical = direction == ARG_SCROLL_UP || direction == ARG_SCROLL_DOWN;
    // Setting 0 turns pages by sideways flicks and setting 1 by vertical ones, going full screen
    // first. Every other flick toggles full screen.
    if ((gesture == 0 && horizontal) || (gesture == 1 && vertical)) {
        SetFullScreen(true, false);
        PageTurn(static_cast<int>(direction));
        return;
    }
    ToggleFullScreen();
}

void CViewReader::OnTap(int x, int y) {
    // While the toolbar shows, taps within its height are left to it. In full screen the top-right
    // corner, ScaleX(30) wide and half the bar high, is ignored too.
    if (!m_bFullScreen && y < ScaleY(CReaderToolbar::kHeight)) {
        return;
    }
    if (m_bFullScreen && y < ScaleY(CReaderToolbar::kHalf) && x > m_surface.width() - ScaleX(30)) {
        return;
    }
    // Links are followed only in full screen, and a jump is shown like a page turn but without a
    // slide.
    if (m_bFullScreen && EngineReady() && m_wrapper.followLinkAt(x, y)) {
        RenderPage();
        m_toolbar.Slider().SetPos(m_wrapper.getCurrentPage() - 1);
        PageShown();
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return;
    }
    const int gesture = ReaderSettings::GetInstance()->GetPageTurnGesture();
    // When pages turn by flicks, a tap only toggles full screen.
    if (gesture == 0 || gesture == 1) {
        ToggleFullScreen();
        return;
    }
    RECT client;
    GetClientRect(m_hWnd, &client);
    int d = 0;
    // Setting 2 turns by the left and right halves (2 back, 4 forward) and setting 3 by the top
    // and bottom halves (3 back, 1 forward). Any other setting only goes full screen.
    if (gesture == 2) {
        d = x < client.right / 2 ? 2 : 4;
    } else if (gesture == 3) {
        d = y < client.bottom / 2 ? 3 : 1;
    }
    SetFullScreen(true, false);
    if (d != 0) {
        PageTurn(d);
    }
}

void CViewReader::OnBackKey() {
    SetFullScreen(false, false);
    // Back leaves full screen and hands the foreground to the desktop window.
    SetForegroundWindow(GetDesktopWindow());
}

void CViewReader::OnRenderError() {
    // The modal box waits for OK before the frame is asked to restart.
    MessageBox(m_hWnd, kRenderErrorText, kRenderErrorCaption, MB_OK);
    PostMessage(g_hMainFrame, WM_RESTART, 0, 0);
}

bool CViewReader::OnCommand(UINT id) {
    switch (id) {
        case IDC_TOOLBAR_DETAILS:
            // The details show the selection, which may still name the library row tapped
            // last: make it the book on screen, so that they (and a delete there) are this
            // book's.
            AppState::GetInstance()->selectedEan = m_ean;
            PostMessage(g_hMainFrame, WM_PUSH_VIEW, VIEW_BOOK_DETAILS, 0);
            return true;
        case IDC_TOOLBAR_FULLSCREEN:
            SetFullScreen(true, false);
            return true;
        case IDC_TOOLBAR_SLIDER:
            GoToPage();
            return true;
        case IDM_BACK: {
            // A reader opened first (or from itself) has no view to go back to: the library.
            const int previous = AppState::GetInstance()->previousViewId;
            const bool usable =
                previous >= VIEW_BLANK && previous <= VIEW_WEB && previous != VIEW_READER;
            // Only views from VIEW_BLANK to VIEW_WEB, other than the reader, are returned to.
            PostMessage(g_hMainFrame, WM_SWITCH_VIEW, usable ? previous : VIEW_LIBRARY, 0);
            return true;
        }
        case IDM_READER_SETTINGS:
            PostMessage(g_hMainFrame, WM_SWITCH_VIEW, VIEW_SETTINGS, 0);
            return true;
        default:
            // Other ids in the reader's menu range are claimed so that they go no further.
            return id >= IDM_READER_MENU_FIRST && id <= IDM_READER_MENU_LAST;
    }
}

void CViewReader::PageShown() {
    // SetTimer with the same id restarts the wait, so the position is stored only after
    // kPositionDwellMs pass without another page being shown.
    SetTimer(m_hWnd, kDwellTimer, kPositionDwellMs, nullptr);
}

// Only a position the reader reached is stored: never one from before the restore (the
// beginning, or nothing), and not the stored one again.
void CViewReader::SavePositionIfMoved() {
    if (!m_bRestored || !EngineReady()) {
        return;
    }
    const std::string position = m_wrapper.getBookmark();
    // An empty bookmark, or the one shown on restore, is skipped. After a save, the saved text
    // becomes the one compared against.
    if (position.empty() || position == m_savedShownAs) {
        return;
    }
    std::unique_ptr<Product> product(Product::findByEan(m_ean));
    if (product && TQServer::GetInstance()->SaveReadingPosition(product.get(), position)) {
        m_savedPosition = position;
        m_savedShownAs = position;
    }
}

bool CViewReader::BookFileChanged() const {
    // A file removed since loading gives a stamp of 0, which differs from the stamp of a readable
    // file.
    return FileStamp(m_bookPath) != m_fileStamp;
}

void CViewReader::AutoHideThreadProc() {
    for (;;) {
        // Sleeps until a book loads, full screen is left or an open menu puts off the countdown.
        m_wakeEvent.Wait();
        if (m_bStopAutoHide.load()) {
            return;
        }
        for (;;) {
            // Input since the last look restarts the countdown now, as input during it does.
            while (m_activityEvent.Wait(0) == WAIT_OBJECT_0) {
            }
            const std::int64_t deadline = platform::GetClock().MonotonicMs() + kAutoHideMs;
            // m_nAutoHideArms counts each countdown, and m_bAutoHideArmed is set only while its
            // wait lasts.
            ++m_nAutoHideArms;
            m_bAutoHideArmed = true;
            const std::int64_t left = deadline - platform::GetClock().MonotonicMs();
            // Input before the deadline signals m_activityEvent and starts the countdown over; a
            // timeout leaves the loop.
            const DWORD result =
                m_activityEvent.Wait(static_cast<DWORD>(std::max<std::int64_t>(0, left)));
            m_bAutoHideArmed = false;
            if (m_bStopAutoHide.load()) {
                return;
            }
            if (result != WAIT_OBJECT_0) {
                break;
            }
        }
        // The wake is reset before posting, so the thread then sleeps until woken again instead of
        // counting down at once.
        m_wakeEvent.Reset();
        PostMessage(m_hWndPost.load(), WM_AUTO_HIDE_DUE, 0, 0);
    }
}

bool CViewReader::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result) {
    result = 0;
    switch (msg) {
        case WM_CREATE:
            OnCreate(hwnd);
            return true;
        case WM_SIZE:
            OnSize();
            return true;
        case WM_SETFOCUS:
            return true;
        case WM_PAINT:
            OnPaint();
            return true;
        case WM_GESTURE:
            // Begin and end go to default handling; the other gestures belong to this view.
            if (wParam == GID_BEGIN || wParam == GID_END) {
                return false;
            }
            OnGesture(wParam, lParam);
            return true;
        case WM_ERASEBKGND:
            result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
            return true;
        case WM_VIEW_CREATED:
            OnViewCreated();
            return true;
        case WM_KEYDOWN:
            // Return, Escape and the left Windows key act as Back; every other key is taken and
            // dropped.
            if (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_LWIN) {
                OnBackKey();
            }
            return true;
        case WM_HOTKEY:
            // The soft-key bar hands the Back key over: act on its press.
            if (HIWORD(lParam) == VK_TBACK && !(LOWORD(lParam) & MOD_KEYUP)) {
                OnBackKey();
                return true;
            }
            return false;
        case WM_DOCUMENT_LOADED:
            OnDocumentLoaded();
            return true;
        case WM_DOCUMENT_LOAD_FAILED:
            OnDocumentLoadFailed();
            return true;
        case WM_RENDER_ERROR:
            OnRenderError();
            return true;
        case WM_LAYOUT_DONE:
            OnLayoutDone();
            return true;
        case WM_AUTO_HIDE_DUE:
            // The switch runs here, on this thread, and gives up rather than wait. A menu the
            // user is reading would be left floating without its bar: the count starts again.
            if (platform::MenuBarHasOpenPopup(m_menuBar.GetBar())) {
                m_wakeEvent.Set();
            } else if (g_bAppActive) {
                // Full screen comes only while the program is active.
                SetFullScreen(true, true);
            }
            return true;
        case WM_TIMER:
            // The dwell timer saves the position; any other timer belongs to the animator.
            if (wParam == kDwellTimer) {
                KillTimer(hwnd, kDwellTimer);
                SavePositionIfMoved();
                return true;
            }
            return m_animator.OnTimer(wParam);
        case WM_COMMAND:
            return OnCommand(LOWORD(wParam));
        default:
            return false;
    }
}
