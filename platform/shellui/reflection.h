#pragma once

// Message reflection: a parent sends what its controls report (commands, notifications,
// drawing, scrolling and colour questions) back to the control that sent it, as the message
// number plus OCM__BASE, so that a control class handles its own notifications.

#include "platform/win/win_defs.h"

inline constexpr UINT OCM__BASE = WM_USER + 0x1C00;  // 0x2000
inline constexpr UINT OCM_COMMAND = OCM__BASE + 0x0111;
inline constexpr UINT OCM_NOTIFY = OCM__BASE + 0x004E;
inline constexpr UINT OCM_DRAWITEM = OCM__BASE + 0x002B;
inline constexpr UINT OCM_MEASUREITEM = OCM__BASE + 0x002C;
inline constexpr UINT OCM_DELETEITEM = OCM__BASE + 0x002D;
inline constexpr UINT OCM_VKEYTOITEM = OCM__BASE + 0x002E;
inline constexpr UINT OCM_CHARTOITEM = OCM__BASE + 0x002F;
inline constexpr UINT OCM_COMPAREITEM = OCM__BASE + 0x0039;
inline constexpr UINT OCM_HSCROLL = OCM__BASE + 0x0114;
inline constexpr UINT OCM_VSCROLL = OCM__BASE + 0x0115;
inline constexpr UINT OCM_CTLCOLOREDIT = OCM__BASE + 0x0133;
inline constexpr UINT OCM_CTLCOLORLISTBOX = OCM__BASE + 0x0134;
inline constexpr UINT OCM_CTLCOLORBTN = OCM__BASE + 0x0135;
inline constexpr UINT OCM_CTLCOLORSTATIC = OCM__BASE + 0x0138;

// When `msg` is a control's report to `parent` (WM_COMMAND and WM_HSCROLL/WM_VSCROLL from a
// control in lParam, WM_NOTIFY from NMHDR::hwndFrom, the owner-draw messages by the control id
// in wParam, WM_CTLCOLOR* by the control in lParam), sends it to that control as
// msg + OCM__BASE and returns true with its answer in `result`. False (nothing sent) for
// other messages, menu commands and reports of windows that are not children of `parent`.
bool ReflectNotifications(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
