/*
 * Answers the messages shared by back-buffer controls; the short form passes no render step, so
 * its WM_PAINT always copies the buffer.
 */
#include "controls/buffered_paint.h"

bool HandleBufferedPaintMessage(HWND hwnd, UINT msg, const CBitmapBuffer& buffer, LRESULT& result) {
    return HandleBufferedPaintMessage(hwnd, msg, buffer, result, nullptr);
}

bool HandleBufferedPaintMessage(HWND hwnd, UINT msg, const CBitmapBuffer& buffer, LRESULT& result,
                                const std::function<bool()>& render) {
    switch (msg) {
        case WM_CREATE:
            result = 0;
            return true;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            // Without a render step the buffer counts as ready.
            const bool ready = !render || render();
            if (ready) {
                buffer.Draw(dc, 0, 0);
            }
            EndPaint(hwnd, &ps);
            RECT client{};
            GetClientRect(hwnd, &client);
            // The window is invalidated again after EndPaint, which has validated it. An empty
            // client area is skipped, since otherwise the window would be repainted without end.
            if (!ready && client.right > 0 && client.bottom > 0) {
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            result = 0;
            return true;
        }
        case WM_ERASEBKGND:
            result = 1;
            return true;
        default:
            return false;
    }
}
