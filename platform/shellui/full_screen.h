#pragma once

// The phone's screen furniture: the status band across the top (the work area,
// SystemParametersInfo SPI_GETWORKAREA, is the screen below it), full-screen mode, dialog
// initialisation and the input panel, and turning the screen between portrait and landscape.

#include "platform/win/win_defs.h"

// SHFullScreen flags.
inline constexpr DWORD SHFS_SHOWTASKBAR = 0x0001;
inline constexpr DWORD SHFS_HIDETASKBAR = 0x0002;
inline constexpr DWORD SHFS_SHOWSIPBUTTON = 0x0004;
inline constexpr DWORD SHFS_HIDESIPBUTTON = 0x0008;
inline constexpr DWORD SHFS_SHOWSTARTICON = 0x0010;
inline constexpr DWORD SHFS_HIDESTARTICON = 0x0020;

// Hides or shows the status band for a window: the band is hidden while any window that asked
// for it to be hidden is alive and has not asked for it back (looked at again on every shell
// call). The window's size is its own business. FALSE when `hwnd` is not a window.
BOOL SHFullScreen(HWND hwnd, DWORD flags);

struct SHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
};
inline constexpr DWORD SHIDIM_FLAGS = 0x0001;
inline constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
inline constexpr DWORD SHIDIF_SIZEDLG = 0x0002;            // the work area less a soft-key bar
inline constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;  // the work area
inline constexpr DWORD SHIDIF_SIPDOWN = 0x0008;
inline constexpr DWORD SHIDIF_FULLSCREENNOMENUBAR = 0x0010;  // the work area

// Sizes the dialog as its flags ask; SHIDIF_SIPDOWN lowers the input panel. FALSE when the
// dialog is not a window or the mask lacks SHIDIM_FLAGS.
BOOL SHInitDialog(SHINITDLGINFO* info);

enum SIPSTATE {
    SIP_UP = 0,
    SIP_DOWN = 1,
    SIP_FORCEDOWN = 2,
    SIP_UNCHANGED = 3,
    SIP_INPUTDIALOG = 4
};
// There is no on-screen keyboard (the desktop's keyboard types): the wish is only recorded.
BOOL SHSipPreference(HWND hwnd, SIPSTATE state);

namespace platform {

bool StatusBandVisible();
// The status band's window (class "HHTaskBar"), made on the first shell call; null before.
HWND StatusBandWindow();
// The last input-panel wish (SHSipPreference, or SHInitDialog with SHIDIF_SIPDOWN).
SIPSTATE LastSipPreference();

// Turns the screen a quarter: width and height (and the densities) swap, the shell's bands
// follow, and every top-level window is sent WM_SETTINGCHANGE with SETTINGCHANGE_RESET (sent,
// so it has been handled when this returns). User-interface thread.
void RotateScreen();

}  // namespace platform
