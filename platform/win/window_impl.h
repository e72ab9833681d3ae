#pragma once

// A C++ object behind a window, as the program's window classes are written: the object
// creates its window, gets every message through ProcessWindowMessage, and destroys the
// window when it goes. Messages it does not handle go to DefWindowProc.

#include "platform/win/win_defs.h"

namespace platform {

class WindowImpl {
public:
    WindowImpl() = default;
    // Destroys the window when it still exists.
    virtual ~WindowImpl();
    WindowImpl(const WindowImpl&) = delete;
    WindowImpl& operator=(const WindowImpl&) = delete;

    HWND Create(HWND parent, const RECT& rect, LPCWSTR text, DWORD style, DWORD exStyle = 0,
                UINT id = 0);
    BOOL DestroyWindow();
    HWND hwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    HWND m_hWnd = nullptr;

protected:
    // The window class name (registered on first use). Each class of window has its own.
    virtual LPCWSTR WindowClassName() const = 0;
    // True when the message was handled, with its result in `result`.
    virtual bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) = 0;
    // After the last message (WM_NCDESTROY); m_hWnd is null then.
    virtual void OnFinalMessage(HWND) {}

private:
    static LRESULT StaticWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

}  // namespace platform
