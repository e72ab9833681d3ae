/*
 * Links each WindowImpl object to its own window. Create registers the class and passes the object
 * as the creation parameter. StaticWindowProc stores that object in the window's user data on
 * WM_NCCREATE, then routes each message to ProcessWindowMessage, falling back to DefWindowProc,
 * until WM_NCDESTROY unlinks it.
 */
#include "platform/win/window_impl.h"

#include "platform/win/window.h"

namespace platform {

WindowImpl::~WindowImpl() {
    // Clearing the user data first sends the destroy messages to DefWindowProc instead of this
    // object, and OnFinalMessage is not called on this path.
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        // The object is going: no message may reach it any more.
        ::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
        ::DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
}

HWND WindowImpl::Create(HWND parent, const RECT& rect, LPCWSTR text, DWORD style, DWORD exStyle,
                        UINT id) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = StaticWindowProc;
    wc.lpszClassName = WindowClassName();
    ::RegisterClass(&wc);  // fails harmlessly when it exists
    return ::CreateWindowEx(exStyle, WindowClassName(), text, style, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, parent,
                            reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, this);
}

BOOL WindowImpl::DestroyWindow() {
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

LRESULT WindowImpl::StaticWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // When there is no creation parameter, null is stored and every message goes to DefWindowProc.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<WindowImpl*>(cs->lpCreateParams);
        ::SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if (self) {
            self->m_hWnd = hwnd;
        }
    }
    auto* self = reinterpret_cast<WindowImpl*>(::GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!self) {
        return ::DefWindowProc(hwnd, msg, wParam, lParam);
    }
    LRESULT result = 0;
    if (!self->ProcessWindowMessage(hwnd, msg, wParam, lParam, result)) {
        result = ::DefWindowProc(hwnd, msg, wParam, lParam);
    }
    // The link is cut after the handler runs, so OnFinalMessage sees m_hWnd null, and any later
    // message for this handle finds no object.
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        self->m_hWnd = nullptr;
        self->OnFinalMessage(hwnd);
    }
    return result;
}

}  // namespace platform
