/*
 * Keeps menus in a process-wide map from handle to a list of items, guarded by one recursive
 * mutex, and offers the Win32 menu calls on top of it. Items are commands, separators or popups. A
 * popup item refers to another menu in the same map, so a menu tree is a chain of handles, and
 * DestroyMenu walks it to remove the popups too. Lookups go through FindMenu and FindItem, which
 * expect the caller to hold the mutex.
 */
#include "platform/shellui/menu.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Flags keep only the popup, separator, grayed and disabled bits, so a plain command has 0 here
// until it is greyed or disabled; `id` is set only for commands and `popup` only for popups.
struct Item {
    UINT flags = 0;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_DISABLED
    UINT id = 0;
    HMENU popup = nullptr;
    std::wstring text;
};

struct Menu {
    std::vector<Item> items;
};

// Recursive because DestroyMenu locks and then calls itself for each popup.
std::recursive_mutex g_mutex;
std::map<HMENU, std::shared_ptr<Menu>> g_menus;
// Menu handles are never small integers (those are control ids in CreateWindowEx) and never
// repeat.
std::uintptr_t g_nextMenu = 0x6D000010;

// Handles step by 16 from a fixed base and are never reused, so a destroyed handle stays absent
// from the map.
HMENU NewMenu() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const HMENU handle = reinterpret_cast<HMENU>(g_nextMenu);
    g_nextMenu += 16;
    g_menus[handle] = std::make_shared<Menu>();
    return handle;
}

// Takes no lock; every caller holds g_mutex.
Menu* FindMenu(HMENU handle) {
    auto it = g_menus.find(handle);
    return it == g_menus.end() ? nullptr : it->second.get();
}

// The item `item` addresses, searched depth-first through popups by command.
Item* FindItem(HMENU handle, UINT item, UINT flags) {
    Menu* menu = FindMenu(handle);
    if (!menu) {
        return nullptr;
    }
    // By position it looks only at this menu's own items and does not descend into popups.
    if (flags & MF_BYPOSITION) {
        return item < menu->items.size() ? &menu->items[item] : nullptr;
    }
    for (Item& candidate : menu->items) {
        // Only commands match; a separator or popup with id 0 never answers a lookup for command
        // 0.
        if (!(candidate.flags & (MF_POPUP | MF_SEPARATOR)) && candidate.id == item) {
            return &candidate;
        }
        if (candidate.flags & MF_POPUP) {
            if (Item* inner = FindItem(candidate.popup, item, flags)) {
                return inner;
            }
        }
    }
    return nullptr;
}

}  // namespace

HMENU CreateMenu() {
    return NewMenu();
}

HMENU CreatePopupMenu() {
    return NewMenu();
}

BOOL AppendMenu(HMENU handle, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Menu* menu = FindMenu(handle);
    if (!menu) {
        return FALSE;
    }
    Item item;
    item.flags = flags & (MF_POPUP | MF_SEPARATOR | MF_GRAYED | MF_DISABLED);
    if (flags & MF_POPUP) {
        item.popup = reinterpret_cast<HMENU>(idOrPopup);
        // The popup must be a live menu other than this one; otherwise nothing is appended.
        if (!FindMenu(item.popup) || item.popup == handle) {
            return FALSE;
        }
    } else if (!(flags & MF_SEPARATOR)) {
        item.id = static_cast<UINT>(idOrPopup);
    }
    if (text && !(flags & MF_SEPARATOR)) {
        item.text = text;
    }
    menu->items.push_back(std::move(item));
    return TRUE;
}

BOOL DestroyMenu(HMENU handle) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto it = g_menus.find(handle);
    if (it == g_menus.end()) {
        return FALSE;
    }
    // The copy keeps the menu's items alive after the erase, while its popups are walked.
    const std::shared_ptr<Menu> menu = it->second;
    g_menus.erase(it);
    for (const Item& item : menu->items) {
        if (item.flags & MF_POPUP) {
            // Re-enters the recursive lock; a popup already gone makes this call return FALSE,
            // which is ignored.
            DestroyMenu(item.popup);
        }
    }
    return TRUE;
}

BOOL IsMenu(HMENU handle) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return FindMenu(handle) ? TRUE : FALSE;
}

int GetMenuItemCount(HMENU handle) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Menu* menu = FindMenu(handle);
    return menu ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU handle, int position) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Item* item =
        position < 0 ? nullptr : FindItem(handle, static_cast<UINT>(position), MF_BYPOSITION);
    if (!item || (item->flags & (MF_POPUP | MF_SEPARATOR))) {
        return 0xFFFFFFFF;
    }
    return item->id;
}

HMENU GetSubMenu(HMENU handle, int position) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Item* item =
        position < 0 ? nullptr : FindItem(handle, static_cast<UINT>(position), MF_BYPOSITION);
    return item && (item->flags & MF_POPUP) ? item->popup : nullptr;
}

UINT GetMenuState(HMENU handle, UINT id, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Item* item = FindItem(handle, id, flags);
    return item ? item->flags : 0xFFFFFFFF;
}

DWORD EnableMenuItem(HMENU handle, UINT id, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Item* item = FindItem(handle, id, flags);
    if (!item) {
        return 0xFFFFFFFF;
    }
    const DWORD previous = item->flags & (MF_GRAYED | MF_DISABLED);
    // For example, a grayed item (flags 0x0001) given MF_ENABLED | MF_BYCOMMAND ends with the bit
    // cleared and returns 0x0001; MF_BYPOSITION in `flags` steers the lookup only.
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

int GetMenuString(HMENU handle, UINT id, LPWSTR buffer, int maxCount, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Item* item = FindItem(handle, id, flags);
    if (!item) {
        return 0;
    }
    const int length = static_cast<int>(item->text.size());
    if (buffer && maxCount > 0) {
        // When the text does not fit, the copy is cut and the count copied is returned: "Open"
        // with maxCount 3 writes "Op" and returns 2; a null buffer returns the full length 4.
        const int n = std::min(length, maxCount - 1);
        std::wmemcpy(buffer, item->text.data(), n);
        buffer[n] = L'\0';
        return n;
    }
    return length;
}
