/*
 * Builds and drives the sign-in dialog. OnInitDialog creates every control and hides one of two
 * sets depending on account mode. Layout stacks the controls in a scrollable column, and the erase
 * and paint handlers draw the field boxes and the footer text. Tapping a placeholder link swaps in
 * its edit. OK reads both edits, checks for a connection, logs in on this thread, then hands the
 * credentials to the replaceable login saver. Command ids end the dialog, and each id becomes the
 * result.
 */
#include "shell/sign_in_dlg.h"

#include <algorithm>
#include <vector>

#include "controls/drawing.h"
#include "controls/font_table.h"
#include "controls/res_string.h"
#include "controls/scaling.h"
#include "controls/text_drawing.h"
#include "foundation/platform_utils_connection.h"
#include "foundation/platform_utils_shell.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/crypt/crypt.h"
#include "platform/shellui/edit_control.h"
#include "platform/shellui/full_screen.h"
#include "platform/win/win.h"
#include "server/stored_login.h"
#include "server/tq_server.h"
#include "shell/resource_ids.h"

namespace {

constexpr COLORREF kFieldBorder = 0xC1CDD1;
constexpr COLORREF kLinkBlue = 0xC80000;
constexpr int kSmallFont = 7;
constexpr int kEditMargin = 5;  // unscaled pixels

// Shared by every dialog instance.
CSignInDlg::LoginSaver g_loginSaver = &SaveLoginCredentials;

HFONT SmallFont() {
    return FontTable::GetInstance()->GetFont(kSmallFont);
}

// Edits start at zero size and are placed by Layout. For a child window, the menu parameter
// carries the control id.
HWND CreateEdit(HWND parent, UINT id, DWORD style) {
    HWND edit =
        CreateWindowEx(0, WC_EDIT, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    SendMessage(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                MAKELPARAM(kEditMargin, kEditMargin));
    return edit;
}

// The rectangle of a child in its parent's client coordinates.
RECT ChildRect(HWND parent, HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    // A RECT is laid out as two POINTs, so a count of 2 maps both corners from screen coordinates.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

void CSignInDlg::SetLoginSaver(LoginSaver saver) {
    // Passing null restores the default saver.
    g_loginSaver = saver ? saver : &SaveLoginCredentials;
}

CSignInDlg::CSignInDlg() {
    m_helper.SetBackground(kPanelBackground);
}

CSignInDlg::~CSignInDlg() {
    // The early returns in OnOk leave the password held, so it is wiped here as well.
    platform::WipeSecret(m_password);
}

void CSignInDlg::OnInitDialog(HWND hwnd) {
    m_menuBar.Create(hwnd, m_bAccountMode ? IDR_MENUBAR_ACCOUNT : IDR_MENUBAR_SIGNIN, 0);
    const RECT none{0, 0, 0, 0};
    const DWORD visible = WS_CHILD | WS_VISIBLE;
    m_title.Create(hwnd, none, CResString(IDS_SIGNIN_TITLE), visible, 0, 0);
    m_hEmailEdit = CreateEdit(hwnd, kEmailEditId, ES_AUTOHSCROLL);
    m_hPasswordEdit = CreateEdit(hwnd, kPasswordEditId, ES_AUTOHSCROLL | ES_PASSWORD);
    m_forgotButton.Create(hwnd, none, CResString(IDS_SIGNIN_FORGOT), visible, 0, kForgotButtonId);
    m_okButton.Create(hwnd, none, CResString(IDS_SIGNIN_OK), visible, 0, IDC_SIGNIN_OK);
    m_footer.SetPainter(this);
    m_footer.Create(hwnd, none, L"", visible, 0, kFooterId);
    m_emailLink.Create(hwnd, none, CResString(IDS_SIGNIN_EMAIL_LABEL), visible, 0, kEmailLinkId);
    m_passwordLink.Create(hwnd, none, CResString(IDS_SIGNIN_PASSWORD_LABEL), visible, 0,
                          kPasswordLinkId);
    // Sign-in mode shows the placeholders and the forgot button; the edits and OK appear only
    // after a tap. Account mode shows the edits, filled with the stored login.
    if (!m_bAccountMode) {
        ShowWindow(m_hEmailEdit, SW_HIDE);
        ShowWindow(m_hPasswordEdit, SW_HIDE);
        ShowWindow(m_okButton, SW_HIDE);
    } else {
        ShowWindow(m_forgotButton, SW_HIDE);
        ShowWindow(m_emailLink, SW_HIDE);
        ShowWindow(m_passwordLink, SW_HIDE);
        std::wstring email, password;
        LoadLoginCredentials(email, password);
        SetWindowText(m_hEmailEdit, email.c_str());
        SetWindowText(m_hPasswordEdit, password.c_str());
        // The local copy is wiped once the edit holds the password.
        platform::WipeSecret(password);
        // When already logged in, OK is hidden, and only the menu bar commands remain.
        if (TQServer::GetInstance()->IsLoggedIn()) {
            ShowWindow(m_okButton, SW_HIDE);
        }
    }
    SHOrdinal69(hwnd, 4);
}

void CSignInDlg::Layout(const RECT& client) {
    ReleaseButtonCaches();
    const int x = ScaleX(2);
    const int w = client.right - ScaleX(4);
    const int row = ScaleY(30);
    // The edit is centred inside its 29-high link. At scale 1, e = 14 and the edit top is y1 + 7,
    // which leaves 7 pixels above the edit and 8 below it.
    const int e = ScaleY(30) - ScaleY(16);
    const auto place = [](HWND control, int left, int top, int width, int height) {
        SetWindowPos(control, nullptr, left, top, width, height, SWP_NOZORDER);
    };
    place(m_title, x, 0, w, ScaleY(20));
    const int y1 = ScaleY(22);
    place(m_emailLink, x + 1, y1, w - 2, ScaleY(29));
    place(m_hEmailEdit, x + 1, y1 + e / 2, w - 2, e);
    // At scale 1, y1 = 22, y2 = 22 + 30 + 2 = 54, and y3 = 54 + 5 + 30 = 89.
    const int y2 = y1 + row + ScaleY(2);
    place(m_passwordLink, x + 1, y2, w - 2, ScaleY(29));
    place(m_hPasswordEdit, x + 1, y2 + e / 2, w - 2, e);
    const int y3 = y2 + ScaleY(5) + row;
    place(m_forgotButton, x, y3, w, row);
    // Forgot and OK share one slot; OnInitDialog hides one of the two in either mode.
    place(m_okButton, x, y3, w, row);
    const int footerHeight = GetLineHeight(m_hWnd, SmallFont(), 2);
    // The footer sits near the bottom but never rises above the button row. At scale 1 with a
    // 24-high footer, a 200 bottom gives max(171, 119) = 171. A 120 bottom gives 119, which pushes
    // the footer past the client area and into the scroll range.
    const int footerTop = std::max(client.bottom - ScaleY(5) - footerHeight, y3 + row);
    place(m_footer, x, footerTop, w, footerHeight);
    // The column ends below the footer, so a short screen can scroll it into view.
    m_scroller.SetRange(m_hWnd, footerTop + footerHeight + ScaleY(5), client.bottom);
}

LRESULT CSignInDlg::OnEraseBkgnd(HDC dc) {
    m_helper.OnEraseBkgnd(dc);
    // Each field looks like a white box whether its placeholder or its edit shows.
    for (HWND link : {m_emailLink.hwnd(), m_passwordLink.hwnd()}) {
        RECT inner = ChildRect(m_hWnd, link);
        // The frame is filled first and the inner rectangle is overwritten with white, leaving a
        // one-pixel border.
        RECT frame{inner.left - 1, inner.top - 1, inner.right + 1, inner.bottom + 1};
        FillSolidRect(dc, frame, kFieldBorder);
        FillSolidRect(dc, inner, RGB(255, 255, 255));
    }
    // Nonzero tells Windows that the background has been erased.
    return 1;
}

// This is the footer's painter callback, registered through SetPainter(this), so `client` is the
// footer's own rectangle. The title is centred on the first line, and the text and blue link are
// joined from the second line down.
void CSignInDlg::Paint(HDC dc, const RECT& client, UINT) {
    FillSolidRect(dc, client, kPanelBackground);
    HGDIOBJ old = SelectObject(dc, SmallFont());
    const int lineHeight = JoinedTextLineHeight(m_hWnd, SmallFont());
    CResString title(IDS_SIGNIN_FOOTER_TITLE);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT top{client.left, client.top, client.right, client.top + lineHeight};
    DrawText(dc, title, -1, &top, DT_CENTER | DT_SINGLELINE);
    CResString text(IDS_SIGNIN_FOOTER_TEXT);
    CResString link(IDS_SIGNIN_FOOTER_LINK);
    DrawJoinedTexts(dc, client, lineHeight, text, RGB(0, 0, 0), link, kLinkBlue, lineHeight);
    // The previous font is restored into the DC.
    SelectObject(dc, old);
}

void CSignInDlg::RevealEdit(HWND edit, HWND link) {
    ShowWindow(edit, SW_SHOW);
    ShowWindow(link, SW_HIDE);
    SetFocus(edit);
    // The whole dialog is invalidated with erase, so the area the link covered is repainted and
    // the field box redrawn.
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CSignInDlg::OpenPage(UINT urlId) {
    // Before the page opens, the keyboard is forced down and the dialog is stretched back over its
    // parent's client area while keeping its position.
    SHSipPreference(m_hWnd, SIP_FORCEDOWN);
    if (HWND parent = GetParent(m_hWnd)) {
        RECT client;
        GetClientRect(parent, &client);
        SetWindowPos(m_hWnd, nullptr, 0, 0, client.right, client.bottom, SWP_NOMOVE | SWP_NOZORDER);
    }
    ShellOpen(CResString(urlId));
}

bool CSignInDlg::OnCommand(HWND, WORD id, WORD code) {
    switch (id) {
        case IDCANCEL:
        case IDM_SIGN_OUT:
        case IDM_CANCEL:
            // The command id itself becomes the dialog result.
            EndDialog(id);
            return true;
        case IDC_SIGNIN_OK:
            OnOk();
            return true;
        case kFooterId:
            OpenPage(IDS_URL_SIGNIN_FOOTER);
            return true;
        case kForgotButtonId:
            OpenPage(IDS_URL_SIGNIN_BUTTON);
            return true;
        case kEmailLinkId:
            RevealEdit(m_hEmailEdit, m_emailLink);
            return true;
        case kPasswordLinkId:
            RevealEdit(m_hPasswordEdit, m_passwordLink);
            return true;
        default:
            // Any edit gaining focus raises the keyboard, and WM_KILLFOCUS lowers it again.
            if (code == EN_SETFOCUS) {
                SHSipPreference(m_hWnd, SIP_UP);
                return true;
            }
            return false;
    }
}

bool CSignInDlg::OnOtherMessage(HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& result) {
    switch (msg) {
        case WM_KILLFOCUS:
            SHSipPreference(hwnd, SIP_DOWN);
            result = 0;
            return true;
        case WM_SETFOCUS:
            result = 0;
            return true;
        default:
            return false;
    }
}

std::wstring CSignInDlg::ReadEdit(HWND edit) const {
    // The buffer holds kMaxLoginChars plus a terminator, so longer text is cut at kMaxLoginChars.
    // A negative length is clamped to 0, and the buffer is zeroed before the vector frees it.
    std::vector<wchar_t> buffer(kMaxLoginChars + 1, L'\0');
    const int length = GetWindowText(edit, buffer.data(), static_cast<int>(buffer.size()));
    std::wstring text(buffer.data(), static_cast<size_t>(std::max(length, 0)));
    std::fill(buffer.begin(), buffer.end(), L'\0');
    return text;
}

void CSignInDlg::FailAndRetry(UINT textId) {
    ShowResStringBox(m_hWnd, textId, MB_ICONHAND);
    // The e-mail field may still show its placeholder: the edit must be there to take the
    // focus.
    if (!IsWindowVisible(m_hEmailEdit)) {
        RevealEdit(m_hEmailEdit, m_emailLink);
    } else {
        SetFocus(m_hEmailEdit);
    }
}

void CSignInDlg::OnOk() {
    m_email = ReadEdit(m_hEmailEdit);
    platform::WipeSecret(m_password);
    m_password = ReadEdit(m_hPasswordEdit);
    // An empty e-mail stops before any connection check; an empty password is allowed through.
    if (m_email.empty()) {
        FailAndRetry(IDS_ENTER_EMAIL);
        return;
    }
    // Any one of the three connection kinds is enough.
    if (!IsWifiConnected() && !IsDesktopConnected() && !IsCellularConnected()) {
        ShowResStringBox(m_hWnd, IDS_NO_CONNECTION, MB_OK);
        return;
    }
    // The wait cursor shows while LogIn blocks this thread; SetCursor(nullptr) removes it.
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const bool signedIn = TQServer::GetInstance()->LogIn(m_email, m_password);
    SetCursor(nullptr);
    if (!signedIn) {
        // On failure, m_password stays held until the next OnOk or destruction.
        FailAndRetry(IDS_SIGNIN_FAILED);
        return;
    }
    const LoginSaveResult saved = g_loginSaver(m_email, m_password);
    // The password is wiped right after saving, whatever the result.
    platform::WipeSecret(m_password);
    if (saved != LoginSaveResult::Saved) {
        // Signed in all the same: this run goes on, but the next start will ask again.
        CResString format(IDS_LOGIN_NOT_KEPT);
        // The saver's result text is converted from UTF-8 and inserted into the resource format
        // string.
        const std::wstring text =
            platform::FormatWide(format, platform::Utf8ToWide(LoginSaveResultText(saved)).c_str());
        MessageBox(m_hWnd, text.c_str(), L"", MB_ICONHAND);
    }
    // The dialog ends as signed in even when the login could not be kept.
    EndDialog(IDC_SIGNIN_OK);
}

void CSignInDlg::OnDestroyDialog() {
    ReleaseButtonCaches();
}
