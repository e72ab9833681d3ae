#include "controls/buffered_paint.h"

bool HandleBufferedPaintMessage(HWND hwnd, UINT msg, const CBitmapBuffer& buffer, LRESULT& result) {
    switch (msg) {
        case WM_CREATE:
            result = 0;
            return true;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            buffer.Draw(dc, 0, 0);
            EndPaint(hwnd, &ps);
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
