/*
 * Resets the window system, calls SetUiThread and creates a popup window that is never shown,
 * whose procedure is DefWindowProc, so posted notices wait in its queue until TakeNotices or
 * AwaitLayoutDone removes them. The destructor resets the window system again.
 */
#include "tests/host/notice_window.h"

#include "host/render_error_notice.h"
#include "platform/win/system.h"

namespace hosttest {

NoticeWindow::NoticeWindow() {
    platform::ResetWindowSystem();
    platform::SetUiThread();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = L"HostNotice";
    RegisterClass(&wc);
    hwnd_ = CreateWindowEx(0, L"HostNotice", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
}

NoticeWindow::~NoticeWindow() {
    platform::ResetWindowSystem();
}

int NoticeWindow::TakeNotices() {
    int count = 0;
    MSG msg;
    while (PeekMessage(&msg, hwnd_, WM_RENDER_ERROR, WM_RENDER_ERROR, PM_REMOVE)) {
        // Two plain notices give 2, while one notice carrying any parameter gives 1000.
        count += msg.wParam == 0 && msg.lParam == 0 ? 1 : 1000;
    }
    return count;
}

void NoticeWindow::AwaitLayoutDone() {
    MSG msg;
    // GetMessage blocks until such a message arrives, and its filter leaves every other message
    // queued.
    GetMessage(&msg, hwnd_, WM_LAYOUT_DONE, WM_LAYOUT_DONE);
}

}  // namespace hosttest
