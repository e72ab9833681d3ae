/*
 * Message handling for a view with no content: it creates an empty soft-key bar and paints
 * nothing. It accepts sizing, focus and the frame's creation notice without doing anything.
 */
#include "shell/view_blank.h"

#include "platform/win/win.h"
#include "shell/frame_messages.h"

bool CViewBlank::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
    result = 0;
    switch (msg) {
        case WM_CREATE:
            m_menuBar.CreateEmpty(hwnd);
            return true;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint validate the update region; without them the window would
            // keep receiving WM_PAINT.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return true;
        }
        case WM_SIZE:
        case WM_SETFOCUS:
        case WM_VIEW_CREATED:
            return true;
        case WM_ERASEBKGND:
            result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
            return true;
        default:
            return false;
    }
}
