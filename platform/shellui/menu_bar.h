#pragma once

// Soft-key menu bars: a band across the bottom of the screen with one or two soft keys, made
// from a menu-bar resource of a module. A soft key is a command (a tap or its key sends
// WM_COMMAND with the id to the owner) or a popup menu, opened by a tap or the key, navigated
// with the arrows, chosen by a tap or Enter, closed by Escape (one level) or a tap outside.
// F1 and F2 are the left and right soft keys. The bar on top (the newest, or the one raised
// with SetWindowPos) whose owner is enabled takes the keys; a bar whose owner is disabled
// (under a modal dialog) is inert. A greyed soft key (TBSTATE_INDETERMINATE) is inert too.
//
// The bar is a window of its own (class "menu_worker"), owned by its owner, which destroys it
// with itself. Its height is MenuBarHeight(); its client rectangle says so too, which is how a
// program measures it.

#include "platform/resources/resources.h"
#include "platform/win/win_defs.h"

struct SHMENUBARINFO {
    DWORD cbSize;  // sizeof(SHMENUBARINFO)
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;
    HINSTANCE hInstRes;  // null: the program's own module
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;  // out: the bar
    COLORREF clrBk;
};

inline constexpr DWORD SHCMBF_EMPTYBAR = 0x0001;
inline constexpr DWORD SHCMBF_HIDDEN = 0x0002;
inline constexpr DWORD SHCMBF_HIDESIPBUTTON = 0x0004;
inline constexpr DWORD SHCMBF_COLORBK = 0x0008;
inline constexpr DWORD SHCMBF_HMENU = 0x0010;

// Messages to the bar.
inline constexpr UINT SHCMBM_GETSUBMENU = 0x0591;  // lParam: a soft key's command id -> HMENU
inline constexpr UINT SHCMBM_GETMENU = 0x0592;     // -> the bar's HMENU (one item a soft key)
// wParam: the key (VK_TBACK); lParam: MAKELPARAM(mask, values) of SHMBOF_ flags. With
// SHMBOF_NOTIFY the owner hears the key as WM_HOTKEY: wParam VK_TBACK, lParam
// MAKELPARAM(modifiers, VK_TBACK), with MOD_KEYUP in the modifiers for the release.
inline constexpr UINT SHCMBM_OVERRIDEKEY = 0x0593;
inline constexpr WORD SHMBOF_NODEFAULT = 0x0001;
inline constexpr WORD SHMBOF_NOTIFY = 0x0002;

// The soft keys as tool-bar buttons (wParam: the index with TBIF_BYINDEX, else the command).
inline constexpr UINT TB_GETBUTTONINFO = 0x043F;  // -> the index, or -1
inline constexpr UINT TB_SETBUTTONINFO = 0x0440;  // -> TRUE or FALSE
inline constexpr DWORD TBIF_STATE = 0x00000004;
inline constexpr DWORD TBIF_TEXT = 0x00000002;
inline constexpr DWORD TBIF_LPARAM = 0x00000010;
inline constexpr DWORD TBIF_COMMAND = 0x00000020;
inline constexpr DWORD TBIF_BYINDEX = 0x80000000;
inline constexpr BYTE TBSTATE_ENABLED = 0x04;
inline constexpr BYTE TBSTATE_INDETERMINATE = 0x10;

struct TBBUTTONINFO {
    UINT cbSize;
    DWORD dwMask;
    int idCommand;
    int iImage;
    BYTE fsState;
    BYTE fsStyle;
    WORD cx;
    UINT_PTR lParam;  // a soft key that opens a menu: that menu (HMENU)
    LPWSTR pszText;
    int cchText;
};

// Creates the bar and puts it in `info->hwndMB`. FALSE (and no bar) when the owner is not a
// window, the size is wrong, or the resource is missing from the module.
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
// The bar of an owner, or null.
HWND SHFindMenuBar(HWND owner);

namespace platform {

// The height of a soft-key bar on the current screen (26 pixels at 96 dpi, scaled).
int MenuBarHeight();
// Whether a bar has a popup menu open (for tests and the display).
bool MenuBarHasOpenPopup(HWND bar);

}  // namespace platform
