/*
 * Implements what the full-screen dialogs share: the helper sizes its dialog to the work area,
 * answers setting changes and activation, and paints the background, while the dialog base routes
 * each window message to the helper, to the derived dialog's hooks, to an optional scroller or
 * finally to reflection. On WM_INITDIALOG the base runs the dialog's OnInitDialog before the
 * helper's Init, so the controls exist when Init resizes the dialog and any WM_SIZE that follows
 * lays them out. The helper's methods rely on Init having stored the dialog handle. Two free
 * functions draw two coloured texts as one centred, wrapped line.
 */
#include "shell/full_screen_dlg_helper.h"

#include <algorithm>
#include <string>

#include "controls/drawing.h"
#include "controls/globals.h"
#include "controls/res_string.h"
#include "controls/text_drawing.h"
#include "platform/base/format.h"
#include "platform/shellui/full_screen.h"
#include "platform/shellui/reflection.h"
#include "platform/win/win.h"
#include "shell/frame_messages.h"
#include "shell/main_frame.h"
#include "shell/resource_ids.h"

namespace {

// The joined texts are measured as the one text they read as, at most this long.
constexpr size_t kMaxJoinedChars = 255;

// Returns the pixel width of the text in the DC's selected font; a failed measurement leaves the
// zeroed size, giving 0.
int TextWidth(HDC dc, const std::wstring& text) {
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

}  // namespace

CFullScreenDlgHelper::CFullScreenDlgHelper() {
    // The shell's settings handler reads cbSize, so it must hold the structure's size from
    // construction on.
    m_sai.cbSize = sizeof(m_sai);
}

void CFullScreenDlgHelper::Init(HWND dialog) {
    m_hDlg = dialog;
    CResString title(IDS_DIALOG_TITLE);
    SetWindowText(dialog, title);
    // Each Init starts from cleared activation info; cbSize is restored because the clear zeroes
    // it.
    m_sai = SHACTIVATEINFO{};
    m_sai.cbSize = sizeof(m_sai);
    // On touch screens the shell set-up adds the Done button and lowers the input panel; other
    // screens keep only the title.
    if (g_bTouchScreen) {
        SHINITDLGINFO info{SHIDIM_FLAGS, dialog, SHIDIF_DONEBUTTON | SHIDIF_SIPDOWN};
        SHInitDialog(&info);
    } else {
        SetWindowText(dialog, title);
    }
    Resize();
}

void CFullScreenDlgHelper::Resize() {
    if (!m_hDlg) {
        return;
    }
    RECT work{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    // Example: a 320-pixel work area with a 26-pixel bar gives 294; a bar taller than the work
    // area would give a negative height, passed on as 0.
    const int height = (work.bottom - work.top) - (g_bTouchScreen ? g_nMenuBarHeight : 0);
    SetWindowPos(m_hDlg, nullptr, 0, 0, work.right - work.left, std::max(height, 0),
                 SWP_NOMOVE | SWP_NOZORDER);
}

void CFullScreenDlgHelper::OnSettingChange(WPARAM wParam, LPARAM lParam) {
    // A reset notice is answered by resizing to the new work area; any other change goes to the
    // shell handler with the saved activation info.
    if (wParam == SETTINGCHANGE_RESET) {
        Resize();
    } else {
        SHHandleWMSettingChange(m_hDlg, wParam, lParam, &m_sai);
    }
}

LRESULT CFullScreenDlgHelper::OnNcActivate(WPARAM wParam) {
    // Only activation (non-zero wParam) raises the bar in the z-order without moving or sizing it;
    // TRUE is returned either way.
    if (wParam != 0 && m_hDlg) {
        if (HWND bar = SHFindMenuBar(m_hDlg)) {
            SetWindowPos(bar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        }
    }
    return TRUE;
}

LRESULT CFullScreenDlgHelper::OnEraseBkgnd(HDC dc) {
    RECT client;
    GetClientRect(m_hDlg, &client);
    FillSolidRect(dc, client, m_background);
    return 1;
}

CFullScreenDialog::CFullScreenDialog() {
    // Dialog bars stack over the view's bar beneath.
    m_menuBar.SetUsesOwnerStack(true);
}

INT_PTR CFullScreenDialog::DoModal(HWND parent) {
    return platform::DialogImpl::DoModal(parent, kEmptyDialogTemplate);
}

bool CFullScreenDialog::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                             LRESULT& result) {
    // Returning false leaves a message to default handling; result is what a handled message
    // returns.
    result = 0;
    switch (msg) {
        case WM_INITDIALOG:
            // The dialog creates its controls and bar first, then Init titles, sets up and resizes
            // the dialog.
            OnInitDialog(hwnd);
            m_helper.Init(hwnd);
            result = TRUE;
            return true;
        case WM_SIZE: {
            RECT client;
            GetClientRect(hwnd, &client);
            // An empty client area, as while minimised, is not laid out.
            if (!IsRectEmpty(&client)) {
                Layout(client);
            }
            return true;
        }
        case WM_SETTINGCHANGE:
            m_helper.OnSettingChange(wParam, lParam);
            return true;
        case WM_ERASEBKGND:
            result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
            return true;
        case WM_NCACTIVATE:
            result = m_helper.OnNcActivate(wParam);
            return true;
        case WM_HOTKEY:
            // Only Back counts, and only on its release: the volume-up key the bar also
            // registers must not close anything.
            if (HIWORD(lParam) == VK_TBACK && (LOWORD(lParam) & MOD_KEYUP)) {
                PostMessage(hwnd, WM_COMMAND, BackCommand(), 0);
            }
            return true;
        case WM_VSCROLL:
        case WM_PAN_SCROLL:
            // Without a scroller both scroll messages are left unhandled.
            if (CPanScroller* scroller = Scroller()) {
                if (msg == WM_VSCROLL) {
                    scroller->OnVScroll(hwnd, wParam);
                } else {
                    scroller->OnPanAnimate(hwnd, wParam, lParam);
                }
                return true;
            }
            return false;
        case WM_COMMAND:
            return OnCommand(hwnd, LOWORD(wParam), HIWORD(wParam));
        case WM_DESTROY:
            OnDestroyDialog();
            m_menuBar.Destroy();
            return true;
        default:
            if (OnOtherMessage(hwnd, msg, wParam, lParam, result)) {
                return true;
            }
            // Messages nobody here handled go to reflection, which reports whether it consumed
            // them.
            return ReflectNotifications(hwnd, msg, wParam, lParam, &result);
    }
}

void DrawJoinedTexts(HDC dc, const RECT& area, int top, const wchar_t* first, COLORREF firstColour,
                     const wchar_t* second, COLORREF secondColour, int lineHeight) {
    // The texts are joined only to measure them as one; each is drawn separately in its own
    // colour.
    std::wstring joined = platform::FormatWide(L"%s%s", first, second);
    if (joined.size() > kMaxJoinedChars) {
        joined.resize(kMaxJoinedChars);
    }
    const int spaceWidth = TextWidth(dc, L" ");
    const int width = area.right - area.left;
    // A text wider than the area starts at its left edge and wraps, rather than starting
    // outside it.
    int penX = std::max(0, (width - TextWidth(dc, joined)) / 2);
    int lineY = top;
    // The same pen position, line and counter serve both calls, so the second text carries on from
    // the first.
    int added = 0;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, firstColour);
    DrawWrappedText(dc, penX, lineY, added, first, area, lineHeight, spaceWidth);
    SetTextColor(dc, secondColour);
    DrawWrappedText(dc, penX, lineY, added, second, area, lineHeight, spaceWidth);
}

int JoinedTextLineHeight(HWND window, HFONT font) {
    // The 2 extra pixels apply only when the screen is not high resolution.
    return GetLineHeight(window, font, 1) + (g_bHighResolution ? 0 : 2);
}

