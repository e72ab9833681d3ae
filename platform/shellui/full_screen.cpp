/*
 * Implements the shell calls for the status band, dialog sizing and the input-panel wish, and
 * turns the screen a quarter. SHFullScreen and SHInitDialog both call EnsureStatusBand.
 * SHFullScreen passes a hide or show request to HideStatusBandFor for the window's top-level
 * ancestor. SHInitDialog sizes the dialog from the work area. The input-panel wish is kept in one
 * file-wide value, written by SHInitDialog and SHSipPreference and read by LastSipPreference.
 * RotateScreen swaps the screen's dimensions, then sends WM_SETTINGCHANGE to each top-level window
 * and repaints it.
 */
#include "platform/shellui/full_screen.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/screen.h"
#include "platform/shellui/menu_bar.h"
#include "platform/shellui/shell_internal.h"
#include "platform/win/system.h"
#include "platform/win/win.h"

namespace {

// Starts as SIP_UNCHANGED until a call records a wish.
SIPSTATE g_sip = SIP_UNCHANGED;

// Climbs the parents while WS_CHILD is set, so a control inside a dialog asks for the band on
// behalf of the top-level window that holds it.
HWND TopLevelOf(HWND hwnd) {
    while (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) {
        hwnd = GetParent(hwnd);
    }
    return hwnd;
}

}  // namespace

BOOL SHFullScreen(HWND hwnd, DWORD flags) {
    if (!IsWindow(hwnd)) {
        return FALSE;
    }
    // Only the taskbar flags matter here. When both are given, the band is hidden, because only
    // SHFS_HIDETASKBAR is tested.
    if (flags & (SHFS_HIDETASKBAR | SHFS_SHOWTASKBAR)) {
        platform::shellui_internal::HideStatusBandFor(TopLevelOf(hwnd),
                                                      (flags & SHFS_HIDETASKBAR) != 0);
    }
    platform::shellui_internal::EnsureStatusBand();
    return TRUE;
}

BOOL SHInitDialog(SHINITDLGINFO* info) {
    if (!info || !(info->dwMask & SHIDIM_FLAGS) || !IsWindow(info->hDlg)) {
        return FALSE;
    }
    platform::shellui_internal::EnsureStatusBand();
    RECT work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    const DWORD flags = info->dwFlags;
    if (flags & (SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR)) {
        // SHIDIF_SIZEDLG alone leaves room for the soft-key bar; either full-screen flag overrides
        // it. Example: a work area 588 high with a 52-pixel bar gives a dialog 536 high.
        const bool leaveBar = (flags & SHIDIF_SIZEDLG) &&
                              !(flags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR));
        const int height = work.bottom - work.top - (leaveBar ? platform::MenuBarHeight() : 0);
        SetWindowPos(info->hDlg, nullptr, work.left, work.top, work.right - work.left, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // This can only lower the panel; other flags leave the recorded wish as it was.
    if (flags & SHIDIF_SIPDOWN) {
        g_sip = SIP_DOWN;
    }
    return TRUE;
}

BOOL SHSipPreference(HWND hwnd, SIPSTATE state) {
    // A null window is accepted; only a non-null handle that is no longer a window fails.
    if (hwnd && !IsWindow(hwnd)) {
        return FALSE;
    }
    // SIP_UNCHANGED is accepted but records nothing.
    if (state != SIP_UNCHANGED) {
        g_sip = state;
    }
    return TRUE;
}

namespace platform {

bool StatusBandVisible() {
    return IsWindowVisible(StatusBandWindow()) != FALSE;
}

SIPSTATE LastSipPreference() {
    return g_sip;
}

void RotateScreen() {
    ScreenConfig screen = GetScreenConfig();
    std::swap(screen.width, screen.height);
    std::swap(screen.dpiX, screen.dpiY);
    SetScreenConfig(screen);
    // Every window's picture must be drawn again on the new screen.
    std::vector<HWND> topLevel;
    // Depth 0 in the snapshot marks a top-level window; children are reached through their
    // top-level window's own handling.
    for (const WindowInfo& info : SnapshotWindowTree()) {
        if (info.depth == 0) {
            topLevel.push_back(info.hwnd);
        }
    }
    for (HWND hwnd : topLevel) {
        SendMessage(hwnd, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

}  // namespace platform
