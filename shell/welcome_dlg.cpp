/*
 * Builds the full-screen welcome dialog: a title, a word-wrapped text and two framed buttons,
 * stacked in a column whose height follows the measured text. The dialog ends with the id of the
 * chosen command. RunWelcome acts on that id: it opens the account page, or it runs the sign-in
 * dialog and, when sign-in succeeds, queues a synchronisation for the main frame.
 */
#include "shell/welcome_dlg.h"

#include "controls/drawing.h"
#include "controls/frame_cache.h"
#include "controls/res_string.h"
#include "controls/scaling.h"
#include "controls/text_drawing.h"
#include "foundation/platform_utils_shell.h"
#include "platform/win/win.h"
#include "server/tq_server.h"
#include "shell/main_frame.h"
#include "shell/resource_ids.h"
#include "shell/sign_in_dlg.h"

CWelcomeDlg::CWelcomeDlg() {
    m_helper.SetBackground(kPanelBackground);
}

CWelcomeDlg::~CWelcomeDlg() = default;

void CWelcomeDlg::OnInitDialog(HWND hwnd) {
    m_menuBar.Create(hwnd, IDR_MENUBAR_WELCOME, SHCMBF_HIDESIPBUTTON);
    // Controls are created with an empty rectangle; Layout later gives them their places.
    const RECT none{0, 0, 0, 0};
    const DWORD visible = WS_CHILD | WS_VISIBLE;
    m_title.Create(hwnd, none, CResString(IDS_WELCOME_TITLE), visible, 0, 0);
    m_text.Create(hwnd, none, CResString(IDS_WELCOME_TEXT), visible, 0, 0);
    m_createButton.SetTextFormat(DT_VCENTER);
    m_createButton.SetFrameStyle(FRAME_TOP);
    m_createButton.Create(hwnd, none, CResString(IDS_WELCOME_CREATE_ACCOUNT), visible, 0,
                          IDC_WELCOME_CREATE_ACCOUNT);
    m_signInButton.SetFrameStyle(FRAME_BOTTOM);
    m_signInButton.Create(hwnd, none, CResString(IDS_WELCOME_SIGN_IN), visible, 0,
                          IDC_WELCOME_SIGN_IN);
    SHOrdinal69(hwnd, 4);
}

void CWelcomeDlg::Layout(const RECT& client) {
    // The labels' and buttons' caches are released before the controls change size.
    ReleaseLabelCaches();
    ReleaseButtonCaches();
    const int x = ScaleX(2);
    const int w = client.right - ScaleX(4);
    const auto place = [](HWND control, int left, int top, int width, int height) {
        SetWindowPos(control, nullptr, left, top, width, height, SWP_NOZORDER);
    };
    place(m_title, x, 0, w, ScaleY(20));
    HFONT labelFont = reinterpret_cast<HFONT>(SendMessage(m_text, WM_GETFONT, 0, 0));
    // The text is measured 10 scaled units narrower than its label, and 10 units of height are
    // added below it. At a scale of one, a text 45 high puts the buttons at y = 20 + 45 + 10 + 5 =
    // 80.
    const int h = MeasureTextHeight(m_text, w - ScaleX(10), CResString(IDS_WELCOME_TEXT), labelFont,
                                    DT_WORDBREAK);
    place(m_text, x, ScaleY(20), w, h + ScaleY(10));
    const int y = ScaleY(20) + h + ScaleY(10) + ScaleY(5);
    place(m_createButton, x, y, w, ScaleY(30));
    // The sign-in button starts 29 units below the create button, which is 30 high, so their
    // framed edges overlap by one unit.
    place(m_signInButton, x, y + ScaleY(29), w, ScaleY(30));
    // The content height given to the scroller is y plus two 29-unit steps: 138 in the example
    // above.
    m_scroller.SetRange(m_hWnd, y + 2 * ScaleY(29), client.bottom);
}

bool CWelcomeDlg::OnCommand(HWND, WORD id, WORD) {
    switch (id) {
        // Each of these ends the dialog with its own id as the result, which RunWelcome then
        // interprets.
        case IDCANCEL:
        case IDC_WELCOME_CREATE_ACCOUNT:
        case IDC_WELCOME_SIGN_IN:
        case IDM_CANCEL:
            EndDialog(id);
            return true;
        default:
            return false;
    }
}

INT_PTR RunWelcome(HWND parent) {
    CWelcomeDlg welcome;
    const INT_PTR choice = welcome.DoModal(parent);
    if (choice == IDC_WELCOME_CREATE_ACCOUNT) {
        ShellOpen(CResString(IDS_URL_CREATE_ACCOUNT));
        return choice;
    }
    // Back, cancel and any other result are returned unchanged.
    if (choice != IDC_WELCOME_SIGN_IN) {
        return choice;
    }
    CSignInDlg signIn;
    const INT_PTR result = signIn.DoModal(parent);
    // A failed or cancelled sign-in returns the welcome choice, IDC_WELCOME_SIGN_IN, rather than
    // the sign-in result.
    if (result != IDC_SIGNIN_OK) {
        return choice;
    }
    // A synchronisation is queued only after a successful sign-in, and it reports to the main
    // frame window.
    TQServer::GetInstance()->QueueSync(g_hMainFrame);
    return result;
}
