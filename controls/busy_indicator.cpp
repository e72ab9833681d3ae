/*
 * A status band window with a spinner. Show loads the spinner strip once and takes the frame count
 * from its width over its height, and it starts the window's timer when asked to spin and a window
 * exists. Each WM_TIMER calls Tick, which moves to the next frame and invalidates the window, or
 * stops the timer once spinning is off. Paint draws everything into a fresh back buffer the size
 * of the client area and copies that to the window. Hide and the destructor stop the timer and
 * release the strip, so the next Show loads it again.
 */
#include "controls/busy_indicator.h"

#include <cmath>

#include "controls/bitmap_buffer.h"
#include "controls/drawing.h"
#include "controls/font_table.h"
#include "controls/globals.h"
#include "controls/scaling.h"
#include "platform/win/win.h"

namespace {

constexpr UINT kSpinnerStrip = 3023;

}  // namespace

// The timer is killed while the window still exists, then the window is destroyed, and only then
// is the strip released.
CBusyIndicator::~CBusyIndicator() {
    StopTimer();
    m_bSpinning = false;
    DestroyWindow();
    m_spinner.Release();
}

void CBusyIndicator::Show(const wchar_t* text, bool spin) {
    m_bSpinning = spin;
    m_text = text ? text : L"";
    if (!m_spinner.IsLoaded()) {
        m_spinner.LoadFromResource(kSpinnerStrip, L"PNG", g_hGraphicsModule);
        const int height = m_spinner.GetHeight();
        // The frames are squares as tall as the strip: a 480×48 strip gives 10 frames, and a strip
        // of zero height gives 0.
        m_nFrameCount = height > 0 ? m_spinner.GetWidth() / height : 0;
    }
    // SetTimer needs the window, so a Show with no window sets spinning but starts no timer;
    // m_bTimer prevents a second timer on repeated Shows.
    if (spin && !m_bTimer && m_hWnd) {
        m_bTimer = SetTimer(m_hWnd, kSpinTimer, kFrameIntervalMs, nullptr) != 0;
    }
    if (!IsWindowVisible(m_hWnd)) {
        ShowWindow(m_hWnd, SW_SHOW);
    }
}

void CBusyIndicator::Hide() {
    m_bSpinning = false;
    StopTimer();
    m_spinner.Release();
    ShowWindow(m_hWnd, SW_HIDE);
}

void CBusyIndicator::StopTimer() {
    if (m_bTimer && m_hWnd) {
        KillTimer(m_hWnd, kSpinTimer);
    }
    m_bTimer = false;
}

void CBusyIndicator::Tick() {
    // Show with spin false does not kill a running timer; the next tick does.
    if (!m_bSpinning) {
        StopTimer();
        return;
    }
    // ">=" keeps the index in range even for a strip without frames.
    ++m_nFrame;
    if (m_nFrame >= m_nFrameCount) {
        m_nFrame = 0;
    }
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CBusyIndicator::Paint(HDC target) {
    RECT r;
    GetClientRect(m_hWnd, &r);
    CBitmapBuffer buffer;
    // An empty client area gives no buffer, and nothing is drawn.
    if (!buffer.Create(r.right - r.left, r.bottom - r.top, nullptr)) {
        return;
    }
    HDC dc = buffer.m_hDC;
    FillSolidRect(dc, r, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    HGDIOBJ oldFont = SelectObject(dc, FontTable::GetInstance()->GetFont(7));
    if (m_bSpinning) {
        const int s = m_spinner.GetHeight();
        if (m_spinner.IsLoaded() && m_nFrameCount > 0) {
            // Centres the square frame of side `s` vertically: half the gap between the client
            // height and `s`.
            const int y = (r.bottom - s - r.top) >> 1;
            const RECT dest{ScaleX(5), y, ScaleX(5) + s, y + s};
            const ImageInfo& info = m_spinner.GetInfo();
            // An image without a resolution is taken at 96 dpi.
            const double xdpi = info.Xdpi > 0 ? info.Xdpi : 96.0;
            const double ydpi = info.Ydpi > 0 ? info.Ydpi : 96.0;
            // Frame columns are converted from pixels by 2540 per inch of the image's resolution.
            // With s = 48 at 96 dpi one frame spans 1270, so frame 2 takes 2540 to 3810 across and
            // 1270 down.
            const RECT source{
                static_cast<LONG>(std::trunc(m_nFrame * static_cast<double>(s) * 2540 / xdpi)), 0,
                static_cast<LONG>(
                    std::trunc((m_nFrame + 1) * static_cast<double>(s) * 2540 / xdpi)),
                static_cast<LONG>(std::trunc(static_cast<double>(s) * 2540 / ydpi))};
            m_spinner.Draw(dc, &dest, &source);
        }
        // While spinning, the text moves past the spinner's width plus a gap, whether or not the
        // spinner could be drawn.
        r.left += s + ScaleX(5);
    }
    r.left += ScaleX(5);
    DrawText(dc, m_text.c_str(), -1, &r, DT_VCENTER | DT_SINGLELINE);
    if (oldFont) {
        SelectObject(dc, oldFont);
    }
    buffer.Draw(target, 0, 0);
}

bool CBusyIndicator::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM,
                                          LRESULT& result) {
    // Every handled message answers 0 unless it sets another value.
    result = 0;
    switch (msg) {
        case WM_CREATE:
            return true;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            Paint(dc);
            EndPaint(hwnd, &ps);
            return true;
        }
        case WM_ERASEBKGND:
            result = 1;
            return true;
        case WM_TIMER:
            if (wParam == kSpinTimer) {
                Tick();
            }
            return true;
        case WM_DESTROY:
            m_bTimer = false;  // the window's timers die with it
            // False, so the window's default handling still runs after the flag is cleared.
            return false;
        default:
            return false;
    }
}
