/*
 * Hosts the settings panel under a Back soft key. WM_CREATE builds the menu bar and the panel, and
 * WM_SIZE stretches the panel over the whole client area. WM_PAINT only validates the window and
 * draws nothing of its own. Back asks the main frame to switch to the view returned by BackTarget.
 */
#include "shell/settings_view.h"

#include "platform/win/win.h"
#include "shell/app_state.h"
#include "shell/frame_messages.h"
#include "shell/main_frame.h"
#include "shell/resource_ids.h"

namespace {

// The view shown before; the library when there was none, or when the settings tab was tapped
// again and the view before is this one.
int BackTarget() {
    // Any value outside the VIEW_BLANK..VIEW_WEB range falls back to the library, whatever
    // previousViewId happens to hold.
    const int previous = AppState::GetInstance()->previousViewId;
    return previous >= VIEW_BLANK && previous <= VIEW_WEB && previous != VIEW_SETTINGS
               ? previous
               : VIEW_LIBRARY;
}

}  // namespace

CViewSettings::CViewSettings() = default;

CViewSettings::~CViewSettings() {
    // The panel's window is destroyed explicitly before the object that owns it is freed.
    if (m_pPanel) {
        m_pPanel->DestroyWindow();
        m_pPanel.reset();
    }
}

void CViewSettings::OnCreate(HWND hwnd) {
    m_menuBar.Create(hwnd, IDR_MENUBAR_BACK, SHCMBF_HIDESIPBUTTON);
    m_pPanel = std::make_unique<CSettingsPanel>();
    // The panel starts with an empty rectangle; its real size comes from the first WM_SIZE through
    // OnSize.
    m_pPanel->Create(hwnd, RECT{0, 0, 0, 0}, L"", WS_CHILD | WS_VISIBLE);
}

void CViewSettings::OnSize(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    // An empty client rectangle is skipped, and so is a panel whose window was never created.
    if (!IsRectEmpty(&client) && m_pPanel && m_pPanel->hwnd()) {
        MoveWindow(*m_pPanel, 0, 0, client.right, client.bottom, TRUE);
    }
}

bool CViewSettings::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM,
                                         LRESULT& result) {
    result = 0;
    switch (msg) {
        case WM_CREATE:
            OnCreate(hwnd);
            return true;
        case WM_SIZE:
            OnSize(hwnd);
            return true;
        case WM_SETFOCUS:
            return true;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint validate the update region; without them WM_PAINT would keep
            // arriving.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return true;
        }
        case WM_VIEW_CREATED:
            OnViewCreated();
            return true;
        case WM_ERASEBKGND:
            result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
            return true;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDM_BACK) {
                // The message is posted, so the main frame performs the switch only after this
                // handler has returned.
                PostMessage(g_hMainFrame, WM_SWITCH_VIEW, static_cast<WPARAM>(BackTarget()), 0);
                return true;
            }
            return false;
        default:
            return false;
    }
}
