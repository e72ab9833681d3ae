/*
 * Paints through a back buffer and turns a button-down and button-up pair into a tap. Render
 * recreates the buffer at the client size, fills it white and lets the painter draw. WM_SIZE
 * releases the buffer so the next paint builds it again. m_bDown marks a press that is held under
 * capture.
 */
#include "controls/touch_area.h"

#include "controls/buffered_paint.h"
#include "controls/drawing.h"
#include "controls/tap_command.h"

CTouchArea::~CTouchArea() {
    DestroyWindow();
}

bool CTouchArea::Render() {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    if (!m_buffer.Create(client.right, client.bottom, nullptr)) {
        return false;
    }
    FillSolidRect(m_buffer.m_hDC, client, RGB(255, 255, 255));
    if (m_pPainter) {
        m_pPainter->Paint(m_buffer.m_hDC, client, static_cast<UINT>(GetDlgCtrlID(m_hWnd)));
    }
    return true;
}

void CTouchArea::OnButtonUp(HWND hwnd) {
    // Capture must still be held: a button-up after the capture moved elsewhere is not a tap.
    const bool tapped = m_bDown && GetCapture() == hwnd;
    m_bDown = false;
    if (GetCapture() == hwnd) {
        ReleaseCapture();
    }
    if (tapped) {
        SendTapCommand(hwnd);  // last: the handler may destroy the area
    }
}

bool CTouchArea::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
    if (HandleBufferedPaintMessage(hwnd, msg, m_buffer, result, [this] { return Render(); })) {
        return true;
    }
    result = 0;
    switch (msg) {
        case WM_LBUTTONDOWN:
            SetCapture(hwnd);
            m_bDown = true;
            return true;
        case WM_LBUTTONUP:
            OnButtonUp(hwnd);
            return true;
        case WM_CAPTURECHANGED:
            // lParam names the window that gains capture; losing it to another window cancels the
            // press.
            if (reinterpret_cast<HWND>(lParam) != hwnd) {
                m_bDown = false;
            }
            return true;
        case WM_SIZE:
            m_buffer.Release();
            return true;
        default:
            return false;
    }
}
