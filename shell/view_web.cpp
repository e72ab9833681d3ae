/*
 * Hosts a browser control in a child window that fills the view and points it at the store page
 * named in the string resources. The soft key's command opens the same page in the shell's
 * browser. The browser interface taken from the host on creation is held for the view's life and
 * released in the destructor.
 */
#include "shell/view_web.h"

#include "controls/browser_host.h"
#include "controls/res_string.h"
#include "foundation/platform_utils_shell.h"
#include "platform/win/win.h"
#include "shell/frame_messages.h"
#include "shell/resource_ids.h"

CViewWeb::CViewWeb() {
    // The host window class must be registered before WM_CREATE creates a window of that class.
    RegisterBrowserHostClasses();
}

CViewWeb::~CViewWeb() {
    if (m_pBrowser) {
        m_pBrowser->Release();
        m_pBrowser = nullptr;
    }
}

void CViewWeb::OnCreate(HWND hwnd) {
    m_menuBar.Create(hwnd, IDR_MENUBAR_WEB, SHCMBF_HIDESIPBUTTON);
    m_hWndHost = CreateWindowEx(0, kBrowserHostClassName, L"Microsoft.PIEDocView",
                                WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
    // If the host window or its browser interface cannot be obtained, navigation is skipped and
    // the view shows nothing.
    if (m_hWndHost && SUCCEEDED(AtlAxGetWebBrowser(m_hWndHost, &m_pBrowser)) && m_pBrowser) {
        m_pBrowser->Navigate(CResString(IDS_URL_STORE));
    }
}

bool CViewWeb::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
    result = 0;
    switch (msg) {
        case WM_CREATE:
            OnCreate(hwnd);
            return true;
        case WM_SIZE: {
            RECT client;
            GetClientRect(hwnd, &client);
            // An empty client rectangle leaves the host at its last size.
            if (!IsRectEmpty(&client) && m_hWndHost) {
                // GetClientRect's origin is always 0,0, so right and bottom are the width and
                // height.
                MoveWindow(m_hWndHost, 0, 0, client.right, client.bottom, TRUE);
            }
            return true;
        }
        case WM_VIEW_CREATED:
            return true;
        case WM_ERASEBKGND:
            result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
            return true;
        case WM_COMMAND:
            // Any other command goes back to the default handling.
            if (LOWORD(wParam) == IDM_OPEN_IN_BROWSER) {
                ShellOpen(CResString(IDS_URL_STORE));
                return true;
            }
            return false;
        default:
            return false;
    }
}
