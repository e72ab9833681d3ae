/*
 * Paints the About dialog itself in WM_PAINT: a white client, the logo placed by LogoRect so that
 * it stays clear of the update link, and a grey version line near the bottom. The link is a touch
 * area whose face this dialog paints through the second Paint overload. Tapping the link queues an
 * update check addressed to the dialog's window and turns on the wait cursor. The server's
 * WM_UPDATE_CHECK_RESULT comes back through OnOtherMessage, which clears the wait cursor and picks
 * one of three message boxes. m_bWaiting is the state that ShowWait, the result handler,
 * OnDestroyDialog and the destructor share.
 */
#include "shell/about_dlg.h"

#include <algorithm>
#include <string>

#include "controls/drawing.h"
#include "controls/font_table.h"
#include "controls/globals.h"
#include "controls/res_string.h"
#include "controls/scaling.h"
#include "controls/text_drawing.h"
#include "foundation/platform_utils_module.h"
#include "foundation/platform_utils_shell.h"
#include "platform/base/format.h"
#include "platform/win/win.h"
#include "server/tq_server.h"
#include "shell/frame_messages.h"
#include "shell/resource_ids.h"

namespace {

constexpr COLORREF kGrey = 0xA0A0A0;
constexpr COLORREF kLinkBlue = 0xC80000;
constexpr int kSmallFont = 7;
// The version line is formatted into at most this many characters.
constexpr size_t kMaxVersionChars = 511;

// The update link's top edge.
int LinkTop(const RECT& client) {
    return client.bottom - ScaleY(130);
}

HFONT SmallFont() {
    return FontTable::GetInstance()->GetFont(kSmallFont);
}

}  // namespace

CAboutDlg::~CAboutDlg() {
    ShowWait(false);
}

void CAboutDlg::OnInitDialog(HWND hwnd) {
    m_menuBar.Create(hwnd, IDR_MENUBAR_BACK, SHCMBF_HIDESIPBUTTON);
    m_link.SetPainter(this);
    m_link.Create(hwnd, RECT{0, 0, 0, 0}, L"", WS_CHILD | WS_VISIBLE, 0, kLinkId);
    SHOrdinal69(hwnd, 4);
    m_logo.LoadFromResource(IDB_LOGO, L"PNG", g_hGraphicsModule);
    // Multiplying by 1/1024 turns kilobytes into megabytes, so 2048 KB gives 2.0. The size is read
    // only here, so the version line shows it as it was when the dialog opened.
    m_fBookMegabytes =
        static_cast<float>(TQServer::GetInstance()->GetTotalBookSizeKB()) * 0.0009765625f;
}

void CAboutDlg::Layout(const RECT& client) {
    const int lineHeight = GetLineHeight(m_hWnd, SmallFont(), 1);
    // The link spans the client width less ScaleX(10) on each side, starts at LinkTop, and is one
    // line of the small font plus ScaleY(10) high.
    SetWindowPos(m_link, nullptr, ScaleX(10), LinkTop(client), client.right - ScaleX(20),
                 lineHeight + ScaleY(10), SWP_NOZORDER);
}

RECT CAboutDlg::LogoRect(const RECT& client) const {
    const int width = m_logo.GetWidth();
    const int height = m_logo.GetHeight();
    // Centred on the screen where that leaves the update link free; on a short screen (turned,
    // or small) it rises to end above the link, and shrinks only when even that is too little.
    const int roomBottom = LinkTop(client) - ScaleY(5);
    const int room = roomBottom - client.top;
    if (width <= 0 || height <= 0 || room <= 0) {
        return RECT{0, 0, 0, 0};
    }
    int shownWidth = width;
    int shownHeight = height;
    if (shownHeight > room) {
        // The width shrinks by the same factor as the height so the aspect ratio holds; std::max
        // keeps at least one pixel.
        shownWidth = std::max(1, width * room / height);
        shownHeight = room;
    }
    int top = (client.bottom - shownHeight) / 2;
    // Example with the scaling at one: a 320-high client puts the link at 190 and roomBottom at
    // 185. An 80-high logo centred would start at 120, but it is lifted to 105 so that it ends at
    // 185. A 200-high logo shrinks to 185 and starts at 0.
    top = std::max(static_cast<int>(client.top), std::min(top, roomBottom - shownHeight));
    const int left = (client.right - shownWidth) / 2;
    return RECT{left, top, left + shownWidth, top + shownHeight};
}

void CAboutDlg::Paint(HWND hwnd, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    FillSolidRect(dc, client, RGB(255, 255, 255));
    if (m_logo.IsLoaded()) {
        const RECT logo = LogoRect(client);
        m_logo.Draw(dc, &logo, nullptr);
    }
    CResString format(IDS_ABOUT_VERSION);
    std::wstring line = platform::FormatWide(format, GetProductVersionString().c_str(),
                                             static_cast<double>(m_fBookMegabytes));
    if (line.size() > kMaxVersionChars) {
        line.resize(kMaxVersionChars);
    }
    HGDIOBJ old = SelectObject(dc, SmallFont());
    SetTextColor(dc, kGrey);
    SetBkMode(dc, TRANSPARENT);
    // The band is 80 scaled units high and ends ScaleY(10) above the bottom; the centred line
    // wraps onto more rows when it is too wide.
    RECT band{0, client.bottom - ScaleY(10) - ScaleY(80), client.right, client.bottom - ScaleY(10)};
    DrawText(dc, line.c_str(), -1, &band, DT_CENTER | DT_WORDBREAK);
    SelectObject(dc, old);
}

// This is the link's face, called through ITouchAreaPainter. The grey text and the blue link are
// drawn as one run, centred vertically: a 30-high link with 14-high lines starts them at 8.
void CAboutDlg::Paint(HDC dc, const RECT& client, UINT) {
    FillSolidRect(dc, client, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, SmallFont());
    SetBkColor(dc, RGB(255, 255, 255));
    const int lineHeight = JoinedTextLineHeight(m_hWnd, SmallFont());
    CResString text(IDS_ABOUT_LINK_TEXT);
    CResString link(IDS_ABOUT_LINK);
    DrawJoinedTexts(dc, client, (client.bottom - lineHeight) / 2, text, kGrey, link, kLinkBlue,
                    lineHeight);
    SelectObject(dc, old);
}

bool CAboutDlg::OnCommand(HWND, WORD id, WORD) {
    switch (id) {
        case IDCANCEL:
        case IDM_BACK:
            EndDialog(id);
            return true;
        case kLinkId:
            // The check is queued for this dialog's window, so its answer arrives as
            // WM_UPDATE_CHECK_RESULT. A refusal gets the no-connection box at once and no wait
            // cursor.
            if (!TQServer::GetInstance()->QueueUpdateCheck(m_hWnd)) {
                ShowResStringBox(m_hWnd, IDS_NO_CONNECTION, MB_OK);
            } else {
                ShowWait(true);
            }
            return true;
        default:
            return false;
    }
}

void CAboutDlg::OnUpdateCheckResult(HWND hwnd, WPARAM result) {
    ShowWait(false);
    // A result of 1 means a newer version is required: after the box, the update page opens and
    // PostQuitMessage ends the message loop. Any value other than 1 and REQUEST_GAVE_UP reads as
    // up to date.
    if (result == 1) {
        ShowResStringBox(hwnd, IDS_UPDATE_REQUIRED, MB_OK);
        ShellOpen(TQServer::GetInstance()->GetUpdateUrl().c_str());
        PostQuitMessage(0);
    } else if (result == REQUEST_GAVE_UP) {
        ShowResStringBox(hwnd, IDS_NO_CONNECTION, MB_OK);
    } else {
        ShowResStringBox(hwnd, IDS_UP_TO_DATE, MB_OK);
    }
}

bool CAboutDlg::OnOtherMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            Paint(hwnd, dc);
            EndPaint(hwnd, &ps);
            result = 0;
            return true;
        }
        case WM_UPDATE_CHECK_RESULT:
            OnUpdateCheckResult(hwnd, wParam);
            result = 0;
            return true;
        default:
            return false;
    }
}

void CAboutDlg::OnDestroyDialog() {
    ShowWait(false);
}

void CAboutDlg::ShowWait(bool on) {
    // A call with the current value does nothing, so the result handler, OnDestroyDialog and the
    // destructor can each clear the cursor.
    if (on == m_bWaiting) {
        return;
    }
    m_bWaiting = on;
    SetCursor(on ? LoadCursor(nullptr, IDC_WAIT) : nullptr);
}
