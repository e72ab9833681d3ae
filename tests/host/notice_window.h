#pragma once

// A real window of a fresh window system that collects the WM_RENDER_ERROR notices posted to
// it, and the WM_LAYOUT_DONE that tells it a book's page count is known.

#include "platform/win/win.h"

namespace hosttest {

class NoticeWindow {
public:
    NoticeWindow();
    ~NoticeWindow();
    NoticeWindow(const NoticeWindow&) = delete;
    NoticeWindow& operator=(const NoticeWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    // Removes the notices queued for the window and answers how many there were; a notice with
    // parameters other than (0, 0) counts as 1000.
    int TakeNotices();
    // Waits for the next WM_LAYOUT_DONE and takes it off the queue.
    void AwaitLayoutDone();

private:
    HWND hwnd_ = nullptr;
};

}  // namespace hosttest
