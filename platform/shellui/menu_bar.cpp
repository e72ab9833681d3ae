/*
 * Shows the soft-key bar: a two-key band along the bottom of the screen whose left and right keys
 * either send a command to the owning window or open a popup menu. SHCreateMenuBar builds the keys
 * and their menus from a resource, then creates the bar window, which takes over the state at
 * WM_NCCREATE and frees it at WM_NCDESTROY. Input reaches the keys two ways: taps through mouse
 * capture on the bar itself, and soft-key and Back hot keys, which any bar may receive but which
 * are handed to the topmost visible bar whose owner takes input. Toolbar button-info messages let
 * the owner read and change a key's text and state afterwards.
 */
#include "platform/shellui/menu_bar.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/shellui/menu.h"
#include "platform/shellui/shell_internal.h"
#include "platform/win/win.h"

using namespace platform::shellui_internal;

namespace {

constexpr wchar_t kBarClass[] = L"menu_worker";
// Hot-key ids of a bar (each bar registers its own; any of them serves the bar on top).
constexpr int kHotBack = 0xB000;
constexpr int kHotSoftKey1 = 0xB001;
constexpr int kHotSoftKey2 = 0xB002;

// A key is either a command (`id`) or a popup (`popup`); TBSTATE_INDETERMINATE in `state` greys it
// and makes taps and soft keys ignore it.
struct SoftKey {
    std::wstring text;
    UINT id = 0;
    HMENU popup = nullptr;
    BYTE state = TBSTATE_ENABLED;
};

// `pressed` is the index of the key held down by the mouse, -1 when none; `menu` holds every
// popup, so destroying it frees them all. Only the first two keys are drawn or hit.
struct Bar {
    HWND hwnd = nullptr;
    HWND owner = nullptr;  // the window that hears the commands (a view may be a child)
    HMENU menu = nullptr;
    std::vector<SoftKey> keys;
    bool sipButton = false;
    bool notifyBack = false;
    int pressed = -1;
};

// Filled at WM_NCCREATE and emptied at WM_NCDESTROY, so it holds exactly the live bar windows.
std::map<HWND, Bar*> g_bars;
// Set when a new bar's window takes its state over (from then on the window frees it).
bool g_adopted = false;
// One-shot: the next Back hot key is dropped and the flag cleared.
bool g_swallowBackRelease = false;

Bar* BarOf(HWND hwnd) {
    auto it = g_bars.find(hwnd);
    return it == g_bars.end() ? nullptr : it->second;
}

// A bar under a modal dialog takes no input: its owner, or a window above it, is disabled.
bool OwnerTakesInput(const Bar& bar) {
    // Climbs from the owner through parents while the window is a child; a top-level window ends
    // the climb, so a disabled dialog parent of a child view blocks the bar.
    for (HWND h = bar.owner; h;
         h = (GetWindowLong(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr) {
        if (!IsWindowEnabled(h)) {
            return false;
        }
    }
    // A destroyed owner makes the loop end at once; this check then refuses input.
    return IsWindow(bar.owner);
}

// The bar that takes the soft keys and Back: the highest in the z-order that is shown and
// whose owner takes input.
Bar* ActiveBar() {
    if (g_bars.empty()) {
        return nullptr;
    }
    // Starts from the first window of the bars' z-order list and walks down, so the first bar
    // found is the one on top.
    for (HWND h = GetWindow(g_bars.begin()->first, GW_HWNDFIRST); h;
         h = GetWindow(h, GW_HWNDNEXT)) {
        Bar* bar = BarOf(h);
        if (bar && IsWindowVisible(h) && OwnerTakesInput(*bar)) {
            return bar;
        }
    }
    return nullptr;
}

// A key that no bar takes (a message box is up, or the bar on top leaves Back alone) goes on
// to the focus as the key it is.
void PassKeyOn(UINT vk, bool up) {
    HWND target = GetFocus();
    if (!target) {
        target = GetActiveWindow();
    }
    if (target && target != GetDesktopWindow()) {
        // A repeat count of 1 for key down; for key up the previous-state and transition bits are
        // set as well, as WM_KEYUP expects.
        PostMessage(target, up ? WM_KEYUP : WM_KEYDOWN, vk,
                    up ? static_cast<LPARAM>(0xC0000001u) : 1);
    }
}

// Splits the client in half, leaving a gap for the input-panel button: a 240-pixel bar with
// Scale(30) at 30 gives a gap of 15 each side, so keys 0..105 and 135..240.
RECT KeyRect(const Bar& bar, int index) {
    RECT client;
    GetClientRect(bar.hwnd, &client);
    const int middle = client.right / 2;
    const int gap = bar.sipButton ? Scale(30) / 2 : 0;
    return index == 0 ? RECT{0, 0, middle - gap, client.bottom}
                      : RECT{middle + gap, 0, client.right, client.bottom};
}

// The space between the two keys; zero width when there is no input-panel button.
RECT SipRect(const Bar& bar) {
    const RECT left = KeyRect(bar, 0), right = KeyRect(bar, 1);
    return RECT{left.right, 0, right.left, left.bottom};
}

int HitKey(const Bar& bar, int x, int y) {
    for (int i = 0; i < static_cast<int>(bar.keys.size()) && i < 2; ++i) {
        const RECT r = KeyRect(bar, i);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            return i;
        }
    }
    return -1;
}

void PlaceAtBottom(HWND hwnd) {
    const platform::ScreenConfig screen = platform::GetScreenConfig();
    const int height = platform::MenuBarHeight();
    SetWindowPos(hwnd, nullptr, 0, screen.height - height, screen.width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Greyed keys and bars whose owner is blocked do nothing. A popup key toggles: a second activation
// closes its open popup. The anchor is the key's rectangle in screen coordinates.
void ActivateKey(Bar& bar, int index) {
    if (index < 0 || index >= static_cast<int>(bar.keys.size()) ||
        (bar.keys[index].state & TBSTATE_INDETERMINATE) || !OwnerTakesInput(bar)) {
        return;
    }
    const SoftKey& key = bar.keys[index];
    if (key.popup) {
        if (OpenPopupKey(bar.hwnd) == index) {
            ClosePopups(bar.hwnd);
            return;
        }
        RECT anchor = KeyRect(bar, index);
        MapWindowPoints(bar.hwnd, nullptr, reinterpret_cast<POINT*>(&anchor), 2);
        OpenPopup(bar.hwnd, key.popup, anchor, index == 1, index);
    } else {
        ClosePopups(nullptr);
        // Sent, not posted, so the owner may destroy the bar before it returns; the IsWindow check
        // below covers that.
        SendMessage(bar.owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(key.id), 0), 0);
    }
    if (IsWindow(bar.hwnd)) {
        InvalidateRect(bar.hwnd, nullptr, FALSE);
    }
}

// Builds and frees its font on every paint, and lights the key that is pressed or whose popup is
// open.
void Paint(Bar& bar, HDC dc) {
    RECT client;
    GetClientRect(bar.hwnd, &client);
    FillBand(dc, client);
    HFONT font = CreateBandFont(11);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const int open = OpenPopupKey(bar.hwnd);
    for (int i = 0; i < static_cast<int>(bar.keys.size()) && i < 2; ++i) {
        RECT r = KeyRect(bar, i);
        if (i == bar.pressed || i == open) {
            HBRUSH lit = CreateSolidBrush(kBandTop);
            FillRect(dc, &r, lit);
            DeleteObject(lit);
        }
        const bool grey = bar.keys[i].state & TBSTATE_INDETERMINATE;
        SetTextColor(dc, grey ? kBandGreyText : kBandText);
        DrawText(dc, bar.keys[i].text.c_str(), -1, &r,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    HBRUSH line = CreateSolidBrush(kBandGreyText);
    if (bar.sipButton) {
        // The input-panel button: a small keyboard.
        const RECT sip = SipRect(bar);
        const int w = Scale(18), h = Scale(11);
        const int x = (sip.left + sip.right - w) / 2, y = (sip.top + sip.bottom - h) / 2;
        const RECT frame{x, y, x + w, y + h};
        FrameRect(dc, &frame, line);
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 5; ++col) {
                // The fifteen keys sit on an integer grid: with w 18 and Scale(2) 2, col * 14 / 5
                // gives offsets 0, 2, 5, 8 and 11 past x + 2.
                const int kx = x + Scale(2) + col * (w - Scale(4)) / 5;
                const int ky = y + Scale(2) + row * (h - Scale(4)) / 3;
                const RECT k{kx, ky, kx + std::max(1, Scale(2)), ky + std::max(1, Scale(2))};
                FillRect(dc, &k, line);
            }
        }
    } else if (bar.keys.size() == 2) {
        const int middle = client.right / 2;
        const RECT divider{middle, client.bottom / 4, middle + 1, client.bottom * 3 / 4};
        FillRect(dc, &divider, line);
    }
    DeleteObject(line);
    SelectObject(dc, old);
    DeleteObject(font);
}

// Returns the key's index or -1. By command, popup keys are skipped and the last key with that id
// wins. Text is cut to cchText - 1 characters plus a terminator; TBIF_LPARAM reports the popup
// handle.
LRESULT FillButtonInfo(const Bar& bar, WPARAM wParam, TBBUTTONINFO* info) {
    if (!info || info->cbSize != sizeof(TBBUTTONINFO)) {
        return -1;
    }
    int index = -1;
    if (info->dwMask & TBIF_BYINDEX) {
        index = static_cast<int>(wParam) < static_cast<int>(bar.keys.size())
                    ? static_cast<int>(wParam)
                    : -1;
    } else {
        for (int i = 0; i < static_cast<int>(bar.keys.size()); ++i) {
            if (!bar.keys[i].popup && bar.keys[i].id == wParam) {
                index = i;
            }
        }
    }
    if (index < 0) {
        return -1;
    }
    const SoftKey& key = bar.keys[index];
    if (info->dwMask & TBIF_STATE) {
        info->fsState = key.state;
    }
    if (info->dwMask & TBIF_COMMAND) {
        info->idCommand = static_cast<int>(key.id);
    }
    if (info->dwMask & TBIF_LPARAM) {
        info->lParam = reinterpret_cast<UINT_PTR>(key.popup);
    }
    if ((info->dwMask & TBIF_TEXT) && info->pszText && info->cchText > 0) {
        const int n = std::min<int>(static_cast<int>(key.text.size()), info->cchText - 1);
        std::wmemcpy(info->pszText, key.text.data(), n);
        info->pszText[n] = L'\0';
    }
    return index;
}

// Finds the key through FillButtonInfo with a probe that carries only TBIF_BYINDEX, so both calls
// locate keys the same way; only state and text can change.
LRESULT SetButtonInfo(Bar& bar, WPARAM wParam, const TBBUTTONINFO* info) {
    if (!info || info->cbSize != sizeof(TBBUTTONINFO)) {
        return FALSE;
    }
    TBBUTTONINFO probe{};
    probe.cbSize = sizeof(probe);
    probe.dwMask = info->dwMask & TBIF_BYINDEX;
    const LRESULT index = FillButtonInfo(bar, wParam, &probe);
    if (index < 0) {
        return FALSE;
    }
    SoftKey& key = bar.keys[index];
    if (info->dwMask & TBIF_STATE) {
        key.state = info->fsState;
        // Greying a key whose popup is open closes that popup.
        if ((key.state & TBSTATE_INDETERMINATE) && OpenPopupKey(bar.hwnd) == index) {
            ClosePopups(bar.hwnd);
        }
    }
    if ((info->dwMask & TBIF_TEXT) && info->pszText) {
        key.text = info->pszText;
    }
    InvalidateRect(bar.hwnd, nullptr, FALSE);
    return TRUE;
}

// Only Back is handled. LOWORD of `flags` says which bits to change, HIWORD their values;
// notifyBack changes only when its bit is in the mask. MOD_KEYUP makes the hot key fire on
// release.
LRESULT OverrideKey(Bar& bar, WPARAM key, LPARAM flags) {
    if (key != VK_TBACK) {
        return FALSE;
    }
    const WORD mask = LOWORD(flags), values = HIWORD(flags);
    if (mask & SHMBOF_NOTIFY) {
        bar.notifyBack = values & SHMBOF_NOTIFY;
    }
    // Without the default action and without a note the key would vanish; either way the
    // bar must hear it first.
    const bool take = bar.notifyBack || ((mask & SHMBOF_NODEFAULT) && (values & SHMBOF_NODEFAULT));
    if (take) {
        RegisterHotKey(bar.hwnd, kHotBack, MOD_KEYUP, VK_TBACK);
    } else {
        UnregisterHotKey(bar.hwnd, kHotBack);
    }
    return TRUE;
}

LRESULT CALLBACK_BarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Adopts the state passed to CreateWindowEx; g_adopted tells SHCreateMenuBar the window now
    // owns it.
    if (msg == WM_NCCREATE) {
        auto* bar = static_cast<Bar*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        bar->hwnd = hwnd;
        g_bars[hwnd] = bar;
        g_adopted = true;
        return TRUE;
    }
    Bar* bar = BarOf(hwnd);
    // Messages before WM_NCCREATE or after WM_NCDESTROY find no state.
    if (!bar) {
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            Paint(*bar, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Paint fills the whole client with the band, so there is nothing to erase.
            return 1;
        case WM_LBUTTONDOWN: {
            const int key = HitKey(*bar, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if (key >= 0 && !(bar->keys[key].state & TBSTATE_INDETERMINATE) &&
                OwnerTakesInput(*bar)) {
                bar->pressed = key;
                // Capture makes the release arrive here even off the bar.
                SetCapture(hwnd);
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            const int pressed = bar->pressed;
            if (pressed < 0) {
                return 0;
            }
            bar->pressed = -1;
            ReleaseCapture();
            InvalidateRect(hwnd, nullptr, FALSE);
            // Only a release over the same key activates it; sliding off cancels.
            if (HitKey(*bar, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) == pressed) {
                ActivateKey(*bar, pressed);
            }
            return 0;
        }
        case WM_CAPTURECHANGED:
            // `pressed` is cleared before ReleaseCapture above, so the capture change that causes
            // is a no-op; only capture lost to another window cancels a press here.
            if (bar->pressed >= 0 && reinterpret_cast<HWND>(lParam) != hwnd) {
                bar->pressed = -1;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_HOTKEY: {
            // Any bar may receive the hot key, but it acts on the active bar. LOWORD of lParam
            // holds the modifiers and HIWORD the virtual key; a soft key with no active bar falls
            // to the last branch.
            Bar* target = ActiveBar();
            const bool softKey = wParam == kHotSoftKey1 || wParam == kHotSoftKey2;
            if (wParam == kHotBack && g_swallowBackRelease) {
                g_swallowBackRelease = false;
            } else if (softKey && target) {
                ActivateKey(*target, wParam == kHotSoftKey1 ? 0 : 1);
            } else if (wParam == kHotBack && target && target->notifyBack) {
                SendMessage(target->owner, WM_HOTKEY, VK_TBACK,
                            MAKELPARAM(LOWORD(lParam), static_cast<int>(VK_TBACK)));
            } else {
                PassKeyOn(HIWORD(lParam), LOWORD(lParam) & MOD_KEYUP);
            }
            return 0;
        }
        case SHCMBM_GETMENU:
            return reinterpret_cast<LRESULT>(bar->menu);
        case SHCMBM_GETSUBMENU:
            for (const SoftKey& key : bar->keys) {
                // Only popup keys are searched, matched on their id.
                if (key.popup && key.id == static_cast<UINT>(lParam)) {
                    return reinterpret_cast<LRESULT>(key.popup);
                }
            }
            return 0;
        case SHCMBM_OVERRIDEKEY:
            return OverrideKey(*bar, wParam, lParam);
        case TB_GETBUTTONINFO:
            return FillButtonInfo(*bar, wParam, reinterpret_cast<TBBUTTONINFO*>(lParam));
        case TB_SETBUTTONINFO:
            return SetButtonInfo(*bar, wParam, reinterpret_cast<const TBBUTTONINFO*>(lParam));
        case WM_SETTINGCHANGE:
            // A reset may change the screen size, so popups close and the bar moves back to the
            // bottom.
            if (wParam == SETTINGCHANGE_RESET) {
                ClosePopups(hwnd);
                PlaceAtBottom(hwnd);
            }
            return 0;
        case WM_DESTROY:
            ClosePopups(hwnd);
            return 0;
        case WM_NCDESTROY:
            // The last message: the entry goes, the menu and its popups are destroyed and the
            // adopted state freed.
            g_bars.erase(hwnd);
            DestroyMenu(bar->menu);
            delete bar;
            return 0;
        default:
            return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Recursive; each nested popup is appended with MF_POPUP, so destroying the top menu frees the
// whole tree.
HMENU BuildPopup(const std::vector<platform::MenuItemResource>& items) {
    HMENU menu = CreatePopupMenu();
    for (const auto& item : items) {
        switch (item.kind) {
            case platform::MenuItemResource::Kind::Command:
                AppendMenu(menu, MF_STRING, item.id, item.text.c_str());
                break;
            case platform::MenuItemResource::Kind::Separator:
                AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
                break;
            case platform::MenuItemResource::Kind::Popup:
                AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(BuildPopup(item.items)),
                           item.text.c_str());
                break;
        }
    }
    return menu;
}

}  // namespace

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
    if (!info || info->cbSize != sizeof(SHMENUBARINFO) || !IsWindow(info->hwndParent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->hwndMB = nullptr;
    // With SHCMBF_EMPTYBAR the resource stays empty and the bar has no keys.
    platform::MenuBarResource resource;
    if (!(info->dwFlags & SHCMBF_EMPTYBAR) &&
        !platform::LoadMenuBar(info->hInstRes, info->nToolBarId, &resource)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = CALLBACK_BarProc;
    wc.lpszClassName = kBarClass;
    RegisterClass(&wc);  // fails harmlessly when it exists
    EnsureStatusBand();

    // Owns the state until the window adopts it.
    auto bar = std::make_unique<Bar>();
    bar->owner = info->hwndParent;
    bar->sipButton = !(info->dwFlags & SHCMBF_HIDESIPBUTTON);
    bar->menu = CreateMenu();
    for (const auto& item : resource.softKeys) {
        SoftKey key;
        key.text = item.text;
        if (item.kind == platform::MenuItemResource::Kind::Popup) {
            key.popup = BuildPopup(item.items);
            AppendMenu(bar->menu, MF_POPUP, reinterpret_cast<UINT_PTR>(key.popup),
                       item.text.c_str());
        } else {
            key.id = item.id;
            AppendMenu(bar->menu, MF_STRING, item.id, item.text.c_str());
        }
        bar->keys.push_back(std::move(key));
    }
    const platform::ScreenConfig screen = platform::GetScreenConfig();
    const int height = platform::MenuBarHeight();
    // Cleared just before creation so only this window's WM_NCCREATE can set it. Without adoption
    // the menu is destroyed here and the state freed with `bar`; once adopted, WM_NCDESTROY frees
    // both even if creation then fails.
    g_adopted = false;
    HWND hwnd =
        CreateWindowEx(WS_EX_NOACTIVATE, kBarClass, L"", WS_POPUP, 0, screen.height - height,
                       screen.width, height, info->hwndParent, nullptr, nullptr, bar.get());
    if (g_adopted) {
        bar.release();
    } else {
        DestroyMenu(bar->menu);
    }
    if (!hwnd) {
        return FALSE;
    }
    // Soft keys are registered for every bar; Back only when OverrideKey asks for it.
    RegisterHotKey(hwnd, kHotSoftKey1, 0, VK_TSOFT1);
    RegisterHotKey(hwnd, kHotSoftKey2, 0, VK_TSOFT2);
    if (!(info->dwFlags & SHCMBF_HIDDEN)) {
        // Shown without activation, so with WS_EX_NOACTIVATE the owner keeps the focus.
        ShowWindow(hwnd, SW_SHOWNA);
    }
    info->hwndMB = hwnd;
    return TRUE;
}

// Returns the first live bar of this owner in map order.
HWND SHFindMenuBar(HWND owner) {
    if (!owner) {
        return nullptr;
    }
    for (const auto& [hwnd, bar] : g_bars) {
        if (bar->owner == owner && IsWindow(hwnd)) {
            return hwnd;
        }
    }
    return nullptr;
}

namespace platform::shellui_internal {

HWND MenuBarOwner(HWND bar) {
    Bar* state = BarOf(bar);
    return state ? state->owner : nullptr;
}

void SwallowNextBackRelease() {
    g_swallowBackRelease = true;
}

}  // namespace platform::shellui_internal

namespace platform {

int MenuBarHeight() {
    // Used for both creating and re-placing the bar.
    return Scale(26);
}

bool MenuBarHasOpenPopup(HWND bar) {
    // True while a popup opened from one of this bar's keys is up.
    return OpenPopupKey(bar) >= 0;
}

}  // namespace platform
