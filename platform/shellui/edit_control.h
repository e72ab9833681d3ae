#pragma once

// The single-line "EDIT" control: a line of text with a caret that the user types into.
// Typing inserts at the caret; Left, Right, Home and End move it; Backspace (the character
// 0x08) and Delete remove a character; Ctrl+V (the character 0x16) or WM_PASTE inserts the
// clipboard's text up to its first line break. ES_PASSWORD shows every character as the
// password character ('*'), while WM_GETTEXT answers the real text. Without ES_AUTOHSCROLL
// the text never grows wider than the control; with it the text scrolls to keep the caret in
// view. The parent hears WM_COMMAND with EN_SETFOCUS, EN_KILLFOCUS, EN_CHANGE and EN_MAXTEXT
// in the high word of wParam and the control in lParam.

#include "platform/win/win_defs.h"

inline constexpr wchar_t WC_EDIT[] = L"EDIT";

inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;

// EM_GETSEL and EM_SETSEL read and place the caret (this control keeps no selection: both
// ends are the caret; EM_SETSEL puts it at the end given, -1 for the end of the text).
inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
inline constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
inline constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
inline constexpr UINT EM_SETMARGINS = 0x00D3;  // pixels, left in the low word of lParam
inline constexpr UINT EM_GETMARGINS = 0x00D4;
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;

inline constexpr WPARAM EC_LEFTMARGIN = 0x0001;
inline constexpr WPARAM EC_RIGHTMARGIN = 0x0002;

inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_MAXTEXT = 0x0501;

namespace platform {

// Registers the "EDIT" window class (again after ResetWindowSystem). True when it exists.
bool RegisterEditControl();

}  // namespace platform
