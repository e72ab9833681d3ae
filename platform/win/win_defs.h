/*
 * Declares the handle, callback, record and constant vocabulary that the window, dialog, paint,
 * input and scroll code share. It also provides constexpr helpers that pack and unpack the 16-bit
 * halves carried in WPARAM and LPARAM. The records are plain aggregates: the window system fills
 * them, and window procedures read them through a message's lParam or through API calls. Constants
 * are grouped by the API that consumes them, and several alias one another where the phone's keys
 * or message-box icons share a value.
 */
#pragma once

// Types, records and constants of the window system, with the Win32 names and values the
// program's code is written against. Only what the program uses is here.

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/gdi/gdi_types.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using ATOM = WORD;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;

// Incomplete tag types give each handle kind its own pointer type, so a menu handle and a cursor
// handle cannot be passed for each other without a cast.
struct HMENU__;
struct HCURSOR__;
// Menu handles double as control ids in CreateWindowEx, as in Win32.
using HMENU = HMENU__*;
using HCURSOR = HCURSOR__*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// One message as read from the queue: the target window, the message id and its two parameters,
// plus a time stamp and a pointer position.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// RegisterClass copies the style, procedure, background brush and name from this record into its
// class table, and ignores cbClsExtra and cbWndExtra. The name is the key CreateWindowEx looks up,
// and a null name or procedure makes registration fail.
struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HBRUSH hbrBackground;  // erases the update area in DefWindowProc; null: nothing erased
    LPCWSTR lpszClassName;
};
using WNDCLASS = WNDCLASSW;

// Passed by pointer in lParam of WM_NCCREATE and WM_CREATE. CreateWindowEx fills it after
// resolving CW_USEDEFAULT, so x, y, cx and cy are the values actually used, except that a negative
// width or height appears here as passed while the window's rect clamps it to zero.
struct CREATESTRUCTW {
    void* lpCreateParams;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
using CREATESTRUCT = CREATESTRUCTW;

// The same record must go to BeginPaint and to the matching EndPaint, as DefWindowProc's WM_PAINT
// does.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// fMask says which fields a call reads or writes, using the SIF_ bits below; cbSize is the
// record's size in bytes.
struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};

// Leading header of a WM_NOTIFY payload: the sending control, its id and the notification code.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// Owner-drawn controls ask their parent for a row height and have it paint their rows.
struct MEASUREITEMSTRUCT {
    // ODT_LISTVIEW is the only owner-draw control type defined here; the parent answers by filling
    // itemHeight.
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};

// hDC and rcItem give the surface and the row's bounds to paint into, and itemData carries the
// row's own value.
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};

// itemAction takes the ODA_ flags and itemState the ODS_ flags; both are bit sets, so test them
// with & rather than ==.
inline constexpr UINT ODT_LISTVIEW = 102;
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODA_SELECT = 0x0002;
inline constexpr UINT ODA_FOCUS = 0x0004;
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_FOCUS = 0x0010;

// WM_GESTURE carries the gesture's id in wParam; DefWindowProc takes the begin and end of a
// gesture and hands every other gesture to the parent window.
inline constexpr WPARAM GID_BEGIN = 1;
inline constexpr WPARAM GID_END = 2;

// ---- word packing ---------------------------------------------------------------------------

constexpr WORD LOWORD(std::uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
// Only bits 16 to 31 are read, so on a 64-bit WPARAM the upper half is ignored: 0x000100020003
// gives 0x0002.
constexpr WORD HIWORD(std::uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
// Each half is cut to 16 bits and the pair is widened through DWORD, so the result is never
// sign-extended. For example, MAKELPARAM(-1, 2) is 0x0002FFFF, a positive LPARAM, and GET_X_LPARAM
// still recovers the -1.
constexpr LPARAM MAKELPARAM(int low, int high) {
    return static_cast<LPARAM>(static_cast<DWORD>((static_cast<DWORD>(low) & 0xFFFF) |
                                                  ((static_cast<DWORD>(high) & 0xFFFF) << 16)));
}
constexpr WPARAM MAKEWPARAM(int low, int high) {
    return static_cast<WPARAM>(static_cast<DWORD>(MAKELPARAM(low, high)));
}
// MapWindowPoints returns its x and y offset packed this way.
constexpr LONG MAKELONG(int low, int high) {
    return static_cast<LONG>(MAKELPARAM(low, high));
}
// Pointer coordinates are signed 16-bit words.
constexpr int GET_X_LPARAM(LPARAM lp) {
    // The short cast restores negatives, so a point left of or above a window, with a low word of
    // 0xFFF6, reads as -10.
    return static_cast<short>(LOWORD(lp));
}
constexpr int GET_Y_LPARAM(LPARAM lp) {
    return static_cast<short>(HIWORD(lp));
}

// ---- messages -------------------------------------------------------------------------------

inline constexpr UINT WM_NULL = 0x0000;
// CreateWindowEx sends WM_NCCREATE, then WM_CREATE, then WM_SIZE and WM_MOVE. A zero answer to
// WM_NCCREATE, or -1 to WM_CREATE, destroys the new window and fails the call.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
// The FIRST and LAST pairs bound ranges, so a filter can test msg >= WM_KEYFIRST && msg <=
// WM_KEYLAST to catch every key message.
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_KEYLAST = 0x0108;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_GESTURE = 0x0119;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_MOUSELAST = 0x020D;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_PASTE = 0x0302;
inline constexpr UINT WM_HOTKEY = 0x0312;
// Ids from WM_USER up are for a window class's private messages, and ids from WM_APP up are for
// the program's own.
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// ---- window styles --------------------------------------------------------------------------

inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
// CreateWindowEx requires an existing parent for a WS_CHILD window and takes its control id from
// the menu argument. Without this bit, the parent argument becomes the window's owner instead.
inline constexpr DWORD WS_CHILD = 0x40000000;
// CreateWindowEx strips this bit and then shows the window through ShowWindow, so WM_SHOWWINDOW
// and activation happen only after WM_CREATE.
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
// Shell bands (status band, soft-key bars, their menus): a tap never activates them and they
// never take the activation from a window that goes away.
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

// The most negative int. In CreateWindowEx, an x of this value resets both x and y, and a width of
// it resets both width and height: to the work area for a top-level window, or to zero for a
// child.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Negative indexes select the built-in fields in GetWindowLongPtr and SetWindowLongPtr. Any index
// of zero or more addresses the window's extra words, which is where the DWLP_ offsets below land.
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWL_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
// A dialog's extra word for its own object (after its dialog procedure).
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = 4;
inline constexpr int DWLP_USER = 8;

// GetWindow answers GW_CHILD and GW_OWNER directly, and the other four from the window's sibling
// list, whose front is the top of the z-order.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
// ShowWindow treats every value other than SW_HIDE as a show, and only SW_SHOWNA and
// SW_SHOWNOACTIVATE keep a top-level window from being activated.
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_SHOWMAXIMIZED = 12;  // the value of this platform

// SetWindowPos.
inline const HWND HWND_TOP = reinterpret_cast<HWND>(0);
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
// SWP_NOREDRAW only stops the repaint of a plain move; a change of client size, or showing the
// window, still invalidates it.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// The only size kind sent; WM_SIZE's lParam packs the client width and height with MAKELPARAM.
inline constexpr WPARAM SIZE_RESTORED = 0;

// WM_ACTIVATE.
inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;
inline constexpr WORD WA_CLICKACTIVE = 2;

// PeekMessage.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Mouse key state in wParam.
inline constexpr WPARAM MK_LBUTTON = 0x0001;

// ---- keys -----------------------------------------------------------------------------------

inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_LWIN = 0x5B;
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F2 = 0x71;
inline constexpr UINT VK_F6 = 0x75;
// The phone's keys: Back and the two soft keys.
inline constexpr UINT VK_TBACK = VK_ESCAPE;
// Aliases, so code that tests VK_TBACK also sees the Escape key, and the soft keys arrive as F1
// and F2.
inline constexpr UINT VK_TSOFT1 = VK_F1;
inline constexpr UINT VK_TSOFT2 = VK_F2;

// Modifier bits for hot keys; MOD_KEYUP asks for the release rather than the press.
inline constexpr UINT MOD_ALT = 0x0001;
inline constexpr UINT MOD_CONTROL = 0x0002;
inline constexpr UINT MOD_SHIFT = 0x0004;
inline constexpr UINT MOD_WIN = 0x0008;
inline constexpr UINT MOD_KEYUP = 0x1000;

// WM_GETDLGCODE answers.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
// Shares DLGC_WANTALLKEYS's bit, so the two answers cannot be told apart.
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;

// ---- scroll bars ----------------------------------------------------------------------------

inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_TOP = 6;
inline constexpr WORD SB_BOTTOM = 7;
inline constexpr WORD SB_ENDSCROLL = 8;
inline constexpr UINT SIF_RANGE = 0x0001;
inline constexpr UINT SIF_PAGE = 0x0002;
inline constexpr UINT SIF_POS = 0x0004;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
inline constexpr UINT SIF_TRACKPOS = 0x0010;
// SIF_ALL leaves out SIF_DISABLENOSCROLL, which changes how a bar reacts rather than naming a
// field.
inline constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// Flags for scrolling a window's contents; they share the SW_ prefix with the ShowWindow commands
// but are a separate set.
inline constexpr UINT SW_SCROLLCHILDREN = 0x0001;
inline constexpr UINT SW_INVALIDATE = 0x0002;
inline constexpr UINT SW_ERASE = 0x0004;

// ---- dialogs and message boxes -----------------------------------------------------------------

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// A message-box style holds the button set in its low nibble (MB_TYPEMASK) and the icon in the
// next nibble (MB_ICONMASK), so the two are read as separate fields.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_SETFOREGROUND = 0x00010000;
inline constexpr UINT MB_TOPMOST = 0x00040000;

// ---- cursors ----------------------------------------------------------------------------------

inline const LPCWSTR IDC_ARROW = reinterpret_cast<LPCWSTR>(32512);
inline const LPCWSTR IDC_WAIT = reinterpret_cast<LPCWSTR>(32514);

// ---- system parameters ----------------------------------------------------------------------

inline constexpr UINT SPI_GETWORKAREA = 0x0030;
// The platform's name ("PocketPC" on a touch screen) into a wide buffer of `param` bytes.
inline constexpr UINT SPI_GETPLATFORMTYPE = 257;
inline constexpr WPARAM SETTINGCHANGE_RESET = 0x3002;
