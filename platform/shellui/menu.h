#pragma once

// Menus: the soft-key bars' menus and their popups, addressed by handle as in Win32. A menu is
// a list of commands, separators and popups (sub-menus); destroying a menu destroys its
// popups. Handles of destroyed menus stay invalid. Any thread; the bars use them on the
// user-interface thread.

#include "platform/win/win_defs.h"

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Appends a command (id in `idOrPopup`), a separator, or with MF_POPUP the menu `idOrPopup`,
// which the new parent then owns.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCWSTR text);
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

int GetMenuItemCount(HMENU menu);  // -1 for a bad handle
// The command id at a position; 0xFFFFFFFF for a popup, a separator or a bad position.
UINT GetMenuItemID(HMENU menu, int position);
// The popup at a position, else null.
HMENU GetSubMenu(HMENU menu, int position);
// MF_GRAYED | MF_DISABLED | MF_POPUP | MF_SEPARATOR bits of an item; 0xFFFFFFFF when missing.
// MF_BYCOMMAND looks through the popups too, as Win32 does.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Sets MF_ENABLED, MF_GRAYED or MF_DISABLED; returns the item's previous state
// (MF_GRAYED | MF_DISABLED bits), or 0xFFFFFFFF when there is no such item.
DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags);
// The item's text into `buffer`; returns its length (0 for a missing item).
int GetMenuString(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags);
