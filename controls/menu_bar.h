#pragma once

// The soft-key menu bar of a view or a full-screen dialog, made from a menu-bar resource of the
// language module. The bar takes the Back key for its owner (WM_HOTKEY with wParam and
// HIWORD(lParam) VK_TBACK, MOD_KEYUP in the low word on the release) and, for a bar made from
// a resource, the release of the volume-up key (WM_HOTKEY id 0x75, HIWORD(lParam) VK_F6).
// Owners that act on Back check HIWORD(lParam) == VK_TBACK, so the volume-up key never counts
// as Back.
//
// Dialog bars keep their owners on g_menuOwnerStack, innermost on top; a view bar made while a
// dialog is open has the top dialog placed directly behind it.

#include <vector>

#include "platform/shellui/menu_bar.h"
#include "platform/win/win_defs.h"

// The owners of the live dialog bars, innermost last.
extern std::vector<HWND> g_menuOwnerStack;

// The hot key id (and key) of the volume-up key the owner hears released.
inline constexpr int kVolumeUpHotKey = 0x75;

class CMenuBar {
public:
    CMenuBar() = default;
    ~CMenuBar() { Destroy(); }
    CMenuBar(const CMenuBar&) = delete;
    CMenuBar& operator=(const CMenuBar&) = delete;

    // Dialogs use the owner stack; views do not.
    void SetUsesOwnerStack(bool uses) { m_bUsesOwnerStack = uses; }

    // The bar of menu-bar resource `id` with SHCMBF_HMENU and `extraFlags` (SHCMBF_HIDESIPBUTTON
    // for all but the sign-in dialog). False, with nothing recorded or registered, when the
    // shell makes no bar.
    bool Create(HWND owner, UINT id, DWORD extraFlags);
    // An empty bar without input-panel button; it takes the Back key but records no owner and
    // registers no volume-up key.
    bool CreateEmpty(HWND owner);
    // Removes the bar, this owner's hot key and this owner's own entry of the owner stack.
    void Destroy();

    // The menu of soft key `index` (null when that key is a command or there is no bar).
    HMENU GetPopupMenu(int index) const;
    void EnableButton(int index) const;
    // Greys the soft key and makes it inert.
    void DisableButton(int index) const;

    HWND GetBar() const { return m_hWndMB; }
    HMENU GetMenu() const { return m_hMenu; }

private:
    bool MakeBar(HWND owner, UINT id, DWORD flags);
    void SetButtonState(int index, BYTE state) const;

    HWND m_hWndMB = nullptr;
    HWND m_hWndOwner = nullptr;  // recorded only with the volume-up hot key registered on it
    HMENU m_hMenu = nullptr;
    bool m_bUsesOwnerStack = false;
    HWND m_hStackedOwner = nullptr;  // the entry this bar put on the owner stack
};
