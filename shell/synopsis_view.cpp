/*
 * Shows the selected book's synopsis in an HTML viewer child window. WM_CREATE builds the Back
 * menu bar and the viewer, looks up the product by the EAN stored in AppState, and streams its
 * synopsis into the viewer. WM_SIZE keeps the viewer filling the client area. Back posts WM_BACK
 * to the parent window rather than naming a target view.
 */
#include "shell/synopsis_view.h"

#include <memory>

#include "controls/html_viewer.h"
#include "foundation/conversions.h"
#include "platform/shellui/menu_bar.h"
#include "platform/win/win.h"
#include "shell/app_state.h"
#include "shell/frame_messages.h"
#include "shell/resource_ids.h"
#include "store/product.h"

namespace {

// The viewer's own style bit that the synopsis asks for.
constexpr DWORD kViewerStyle = 0x0200;

}  // namespace

CViewSynopsis::~CViewSynopsis() {
    // IsWindow guards against a viewer handle that no longer names a window, such as one destroyed
    // along with this view's window.
    if (m_hWndViewer && IsWindow(m_hWndViewer)) {
        ::DestroyWindow(m_hWndViewer);
    }
    m_hWndViewer = nullptr;
    DestroyWindow();
}

void CViewSynopsis::OnCreate(HWND hwnd) {
    m_menuBar.Create(hwnd, IDR_MENUBAR_BACK, SHCMBF_HIDESIPBUTTON);
    // The viewer is created at zero size, and WM_SIZE gives it its size. If creation fails, the
    // view shows only the menu bar.
    m_hWndViewer =
        CreateWindowEx(0, kHtmlViewerClassName, L"", WS_CHILD | WS_VISIBLE | kViewerStyle, 0, 0, 0,
                       0, hwnd, nullptr, nullptr, nullptr);
    if (!m_hWndViewer) {
        return;
    }
    std::unique_ptr<Product> product = Product::findByEan(AppState::GetInstance()->selectedEan);
    // An unknown EAN leaves the viewer empty.
    if (!product) {
        return;
    }
    const AnsiToWide synopsis(product->synopsis());
    // The viewer's text is cleared first; the converted synopsis is then added, and
    // DTM_ENDOFSOURCE marks the end of the source.
    SendMessage(m_hWndViewer, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    SendMessage(m_hWndViewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(synopsis.c_str()));
    SendMessage(m_hWndViewer, DTM_ENDOFSOURCE, 0, 0);
}

bool CViewSynopsis::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM,
                                         LRESULT& result) {
    result = 0;
    switch (msg) {
        case WM_CREATE:
            OnCreate(hwnd);
            return true;
        case WM_SIZE: {
            RECT client;
            GetClientRect(hwnd, &client);
            // When the viewer was never created, WM_SIZE does nothing beyond returning handled.
            if (m_hWndViewer) {
                MoveWindow(m_hWndViewer, 0, 0, client.right, client.bottom, TRUE);
            }
            return true;
        }
        case WM_VIEW_CREATED:
            return true;
        case WM_ERASEBKGND:
            result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
            return true;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDM_BACK) {
                PostMessage(GetParent(hwnd), WM_BACK, 0, 0);
                return true;
            }
            return false;
        default:
            return false;
    }
}
