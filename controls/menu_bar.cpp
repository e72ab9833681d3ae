/*
 * Wraps the platform menu bar of one owner window and keeps a process-wide stack of the owners
 * whose bars use it. MakeBar replaces any earlier bar. Create adds the stack entry and the volume
 * hot key, while CreateEmpty builds an empty bar with neither. Destroy undoes all three. For a bar
 * that does not use the stack, the newest stacked owner is placed just behind that bar in z-order.
 */
#include "controls/menu_bar.h"

#include <algorithm>

#include "controls/globals.h"
#include "platform/win/win.h"

// Owners in the order their bars were created, newest at the back. All CMenuBar objects share it.
std::vector<HWND> g_menuOwnerStack;

bool CMenuBar::MakeBar(HWND owner, UINT id, DWORD flags) {
    // The earlier bar is destroyed first, together with its hot key and its stack entry.
    Destroy();
    SHMENUBARINFO info{};
    info.cbSize = sizeof(info);
    info.hwndParent = owner;
    info.dwFlags = flags;
    info.nToolBarId = id;
    // Resources come from the language module when one is loaded, else from the program's own
    // module.
    info.hInstRes = g_hLanguageModule ? g_hLanguageModule : GetProgramModule();
    if (!SHCreateMenuBar(&info)) {
        return false;
    }
    m_hWndMB = info.hwndMB;
    m_hMenu = reinterpret_cast<HMENU>(SendMessage(m_hWndMB, SHCMBM_GETMENU, 0, 0));
    // The Back key gets no default handling and is reported to the owner instead.
    SendMessage(m_hWndMB, SHCMBM_OVERRIDEKEY, VK_TBACK,
                MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY));
    return true;
}

bool CMenuBar::Create(HWND owner, UINT id, DWORD extraFlags) {
    // The owner goes on the stack and the hot key is registered only for a bar that exists, so
    // a failed bar leaves neither behind.
    if (!MakeBar(owner, id, extraFlags | SHCMBF_HMENU)) {
        return false;
    }
    if (m_bUsesOwnerStack) {
        g_menuOwnerStack.push_back(owner);
        m_hStackedOwner = owner;
    }
    // m_hWndOwner is set only on success, so Destroy unregisters only a key that was registered.
    if (RegisterHotKey(owner, kVolumeUpHotKey, MOD_KEYUP, VK_F6)) {
        m_hWndOwner = owner;
    }
    if (!m_bUsesOwnerStack && !g_menuOwnerStack.empty()) {
        SetWindowPos(g_menuOwnerStack.back(), m_hWndMB, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    return true;
}

bool CMenuBar::CreateEmpty(HWND owner) {
    if (!MakeBar(owner, 0, SHCMBF_EMPTYBAR | SHCMBF_HIDESIPBUTTON)) {
        return false;
    }
    if (!m_bUsesOwnerStack && !g_menuOwnerStack.empty()) {
        SetWindowPos(g_menuOwnerStack.back(), m_hWndMB, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    return true;
}

void CMenuBar::Destroy() {
    if (m_hWndOwner) {
        UnregisterHotKey(m_hWndOwner, kVolumeUpHotKey);
        m_hWndOwner = nullptr;
    }
    if (m_hWndMB) {
        DestroyWindow(m_hWndMB);
        m_hWndMB = nullptr;
        m_hMenu = nullptr;
    }
    if (m_hStackedOwner) {
        // This bar's own entry, wherever it stands: dialogs need not close innermost first.
        auto it = std::find(g_menuOwnerStack.rbegin(), g_menuOwnerStack.rend(), m_hStackedOwner);
        if (it != g_menuOwnerStack.rend()) {
            g_menuOwnerStack.erase(std::next(it).base());
        }
        m_hStackedOwner = nullptr;
    }
}

HMENU CMenuBar::GetPopupMenu(int index) const {
    if (!m_hWndMB) {
        return nullptr;
    }
    TBBUTTONINFO info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_BYINDEX | TBIF_LPARAM;
    // A negative result means there is no button at that index.
    if (SendMessage(m_hWndMB, TB_GETBUTTONINFO, static_cast<WPARAM>(index),
                    reinterpret_cast<LPARAM>(&info)) < 0) {
        return nullptr;
    }
    // The button's lParam holds its popup menu.
    return reinterpret_cast<HMENU>(info.lParam);
}

void CMenuBar::EnableButton(int index) const {
    SetButtonState(index, TBSTATE_ENABLED);
}

void CMenuBar::DisableButton(int index) const {
    SetButtonState(index, TBSTATE_INDETERMINATE);
}

void CMenuBar::SetButtonState(int index, BYTE state) const {
    if (!m_hWndMB) {
        return;
    }
    TBBUTTONINFO info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_BYINDEX | TBIF_STATE;
    // With TBIF_STATE the value replaces the whole state, so enabling or disabling also clears any
    // other state flags.
    info.fsState = state;
    SendMessage(m_hWndMB, TB_SETBUTTONINFO, static_cast<WPARAM>(index),
                reinterpret_cast<LPARAM>(&info));
}
