// The popup menus of the soft-key bars: one chain of menus at a time, each level a window of
// its own above the bar. The first level holds the pointer capture, so a tap anywhere reaches
// the chain (a tap outside closes it), and the chain's keys are hot keys while it is open, so
// nothing takes the focus (or the activation) from the owner.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/shellui/menu.h"
#include "platform/shellui/menu_bar.h"
#include "platform/shellui/shell_internal.h"
#include "platform/win/win.h"

namespace platform::shellui_internal {
namespace {

constexpr wchar_t kPopupClass[] = L"TQMenuPopup";
// The order is the hot-key numbering: id kNavigationHotKeyBase + i stands for kNavigationKeys[i],
// which is how the WM_HOTKEY case maps an id back to a key; the count of six is repeated in
// OpenLevel's loop and the window procedure's range check.
constexpr UINT kNavigationKeys[] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_RETURN, VK_ESCAPE};
constexpr int kNavigationHotKeyBase = 0xB100;

// One menu item as it was when its level opened; later changes to the HMENU do not show until the
// level is reopened. rect is the whole row and serves both painting and hit-testing.
struct Entry {
    UINT state = 0;  // MF_ bits
    UINT id = 0;
    HMENU popup = nullptr;
    std::wstring text;
    RECT rect{};  // in the level's client area
    // Separators can never be highlighted or chosen; disabled items can still take the key
    // highlight, since MoveHighlight checks only Selectable, but Choose ignores them.
    bool Selectable() const { return !(state & MF_SEPARATOR); }
    bool Enabled() const { return !(state & (MF_GRAYED | MF_DISABLED)); }
};

struct Level {
    HWND hwnd = nullptr;
    std::vector<Entry> entries;
    int highlight = -1;
};

// The one open chain: levels[0] stands on the bar and each later level is the sub-menu of an entry
// of the one before. barTop is the screen y that no level may extend below. closing makes
// CloseChain a no-op while it is already tearing down and stops WM_CAPTURECHANGED from posting
// another cancel.
struct Chain {
    HWND bar = nullptr;
    int softKey = -1;
    bool rightAligned = false;
    int barTop = 0;
    std::vector<Level> levels;
    bool closing = false;
};

// Null whenever no menu is open; the helpers below, apart from LevelOf and CloseChain, assume it
// is set.
std::unique_ptr<Chain> g_chain;

int ItemHeight() {
    return Scale(26);
}

// The room beside an item's text: a margin on the left, the sub-menu arrow on the right.
int TextLeft() {
    return Scale(10);
}
int TextRight() {
    return Scale(18);
}

// Lays the items out in one column: y starts at 1, inside the 1-pixel frame, with separators
// Scale(7) tall and other rows ItemHeight. If Scale left values unchanged, two items around a
// separator give rows ending at 27, 34 and 60, and a height of 61. The width is the widest text
// plus both margins, at least Scale(90), plus 2 for the frame, capped at the screen width.
std::vector<Entry> ReadMenu(HMENU menu, int* width, int* height) {
    std::vector<Entry> entries;
    // GetMenuItemCount returns -1 on failure; clamping to 0 gives an empty level.
    const int count = std::max(GetMenuItemCount(menu), 0);
    HDC dc = GetDC(nullptr);
    HFONT font = CreateBandFont(11, false);
    HGDIOBJ old = SelectObject(dc, font);
    int widest = Scale(90);
    int y = 1;
    for (int i = 0; i < count; ++i) {
        Entry e;
        e.state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        e.popup = GetSubMenu(menu, i);
        e.id = GetMenuItemID(menu, i);
        wchar_t text[256];
        GetMenuString(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        e.text = text;
        const int h = (e.state & MF_SEPARATOR) ? Scale(7) : ItemHeight();
        e.rect = RECT{1, y, 0, y + h};
        y += h;
        SIZE size{};
        GetTextExtentPoint32(dc, e.text.c_str(), static_cast<int>(e.text.size()), &size);
        widest = std::max<int>(widest, size.cx + TextLeft() + TextRight());
        entries.push_back(std::move(e));
    }
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    const int screenWidth = GetScreenConfig().width;
    *width = std::min(widest + 2, screenWidth);
    *height = y + 1;
    for (Entry& e : entries) {
        // The right edges wait until the width is known, so every row spans the level inside its
        // frame.
        e.rect.right = *width - 1;
    }
    return entries;
}

// The brushes and font are created for each paint and all deleted before returning.
void PaintLevel(const Level& level, HWND hwnd, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH back = CreateSolidBrush(kMenuBack);
    HBRUSH frame = CreateSolidBrush(kMenuFrame);
    HBRUSH lit = CreateSolidBrush(kMenuHighlight);
    HBRUSH grey = CreateSolidBrush(kMenuGreyText);
    FillRect(dc, &client, back);
    FrameRect(dc, &client, frame);
    HFONT font = CreateBandFont(11, false);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    for (std::size_t i = 0; i < level.entries.size(); ++i) {
        const Entry& e = level.entries[i];
        if (e.state & MF_SEPARATOR) {
            // A separator is a 1-pixel line across the middle of its short row, inset Scale(4) on
            // each side.
            const int y = (e.rect.top + e.rect.bottom) / 2;
            const RECT line{e.rect.left + Scale(4), y, e.rect.right - Scale(4), y + 1};
            FillRect(dc, &line, grey);
            continue;
        }
        const bool highlighted = static_cast<int>(i) == level.highlight;
        if (highlighted) {
            FillRect(dc, &e.rect, lit);
        }
        const COLORREF colour =
            !e.Enabled() ? kMenuGreyText : (highlighted ? kBandText : kMenuText);
        SetTextColor(dc, colour);
        RECT text{e.rect.left + TextLeft(), e.rect.top, e.rect.right - TextRight(), e.rect.bottom};
        DrawText(dc, e.text.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (e.popup) {
            // A small triangle pointing to the side the sub-menu opens on.
            HBRUSH arrow = CreateSolidBrush(colour);
            // The arrow is a columns wide; column c is 2*(a-c) pixels tall and centred on cy, so
            // with a = 4 the columns are 8, 6, 4 and 2 tall from x rightwards.
            const int a = std::max(2, Scale(4));
            const int x = e.rect.right - Scale(12), cy = (e.rect.top + e.rect.bottom) / 2;
            for (int c = 0; c < a; ++c) {
                const RECT column{x + c, cy - (a - c), x + c + 1, cy + (a - c)};
                FillRect(dc, &column, arrow);
            }
            DeleteObject(arrow);
        }
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteObject(back);
    DeleteObject(frame);
    DeleteObject(lit);
    DeleteObject(grey);
}

// -1 for a window outside the chain or when no chain is open; the window procedure then falls back
// to default handling. That covers messages during CreateWindowEx, before the level is pushed, and
// during DestroyWindow, after it is popped.
int LevelOf(HWND hwnd) {
    if (!g_chain) {
        return -1;
    }
    for (std::size_t i = 0; i < g_chain->levels.size(); ++i) {
        if (g_chain->levels[i].hwnd == hwnd) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The deepest level and its entry under a screen point; false when the point is outside
// every level.
bool HitChain(POINT screen, int* level, int* entry) {
    // Searches from the deepest level, since a sub-menu overlaps its parent by Scale(12) and the
    // newer window lies on top there. entry stays -1 for a point on a level's frame.
    for (int l = static_cast<int>(g_chain->levels.size()) - 1; l >= 0; --l) {
        const Level& lv = g_chain->levels[l];
        RECT r;
        GetWindowRect(lv.hwnd, &r);
        if (screen.x < r.left || screen.x >= r.right || screen.y < r.top || screen.y >= r.bottom) {
            continue;
        }
        *level = l;
        *entry = -1;
        const int x = screen.x - r.left, y = screen.y - r.top;
        for (std::size_t i = 0; i < lv.entries.size(); ++i) {
            const RECT& e = lv.entries[i].rect;
            if (x >= e.left && x < e.right && y >= e.top && y < e.bottom) {
                *entry = static_cast<int>(i);
            }
        }
        return true;
    }
    return false;
}

void SetHighlight(int level, int entry) {
    Level& lv = g_chain->levels[level];
    // Repaints only on a change, so moves within one row do not redraw.
    if (lv.highlight != entry) {
        lv.highlight = entry;
        InvalidateRect(lv.hwnd, nullptr, FALSE);
    }
}

void CloseLevelsFrom(int first) {
    while (static_cast<int>(g_chain->levels.size()) > first) {
        // The level is popped before DestroyWindow, so any message the window receives while being
        // destroyed finds LevelOf -1.
        HWND hwnd = g_chain->levels.back().hwnd;
        g_chain->levels.pop_back();
        DestroyWindow(hwnd);
    }
}

void CloseChain() {
    if (!g_chain || g_chain->closing) {
        return;
    }
    g_chain->closing = true;
    // The bar handle is kept before the reset so the bar can still be repainted; after the reset
    // OpenPopupKey reports no open soft key.
    const HWND bar = g_chain->bar;
    CloseLevelsFrom(0);
    g_chain.reset();
    if (IsWindow(bar)) {
        InvalidateRect(bar, nullptr, FALSE);
    }
}

LRESULT CALLBACK_PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// x is the edge the level hangs from: with fromRight the level's right edge sits at x. A root
// level ignores y and stands on the bar. Only the root takes the capture and the hot keys, so all
// pointer and key input reaches the root's procedure and is then routed to the right level. If the
// window cannot be created, the levels stay as they were.
void OpenLevel(HMENU menu, int x, int y, bool fromRight) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = CALLBACK_PopupProc;
    wc.lpszClassName = kPopupClass;
    // The result is ignored, so a repeat registration for a later level does not stop it opening.
    RegisterClass(&wc);
    Level level;
    int width = 0, height = 0;
    level.entries = ReadMenu(menu, &width, &height);
    const ScreenConfig screen = GetScreenConfig();
    const bool root = g_chain->levels.empty();
    if (fromRight) {
        x -= width;
    }
    if (root) {
        y = g_chain->barTop - height;  // standing on the bar
    }
    x = std::clamp(x, 0, std::max(screen.width - width, 0));
    // If barTop is 294 and height 61, y is held within 0 to 233, so a sub-menu that would run into
    // the bar is pushed up.
    y = std::clamp(y, 0, std::max(g_chain->barTop - height, 0));
    level.hwnd = CreateWindowEx(WS_EX_NOACTIVATE, kPopupClass, L"", WS_POPUP, x, y, width, height,
                                g_chain->bar, nullptr, nullptr, nullptr);
    if (!level.hwnd) {
        return;
    }
    g_chain->levels.push_back(std::move(level));
    HWND hwnd = g_chain->levels.back().hwnd;
    ShowWindow(hwnd, SW_SHOWNA);
    if (root) {
        SetCapture(hwnd);
        for (int i = 0; i < 6; ++i) {
            RegisterHotKey(hwnd, kNavigationHotKeyBase + i, 0, kNavigationKeys[i]);
        }
    }
}

// Opens the sub-menu of entry `entry` of level `level`, beside it.
void OpenSubMenu(int level, int entry, bool highlightFirst) {
    // Closing deeper levels first keeps just one sub-menu open under each level.
    CloseLevelsFrom(level + 1);
    const Level& lv = g_chain->levels[level];
    const Entry& e = lv.entries[entry];
    RECT r;
    GetWindowRect(lv.hwnd, &r);
    const int overlap = Scale(12);
    const bool right = g_chain->rightAligned;
    OpenLevel(e.popup, right ? r.left + overlap : r.right - overlap, r.top + e.rect.top, right);
    // The level count checks that OpenLevel succeeded, since a failed creation pushes nothing.
    if (highlightFirst && g_chain && static_cast<int>(g_chain->levels.size()) == level + 2) {
        const Level& sub = g_chain->levels.back();
        for (std::size_t i = 0; i < sub.entries.size(); ++i) {
            if (sub.entries[i].Selectable()) {
                SetHighlight(level + 1, static_cast<int>(i));
                break;
            }
        }
    }
}

void Choose(int level, int entry, bool byKey) {
    // A copy, because CloseChain destroys the vector this entry lives in.
    const Entry e = g_chain->levels[level].entries[entry];
    if (!e.Selectable() || !e.Enabled()) {
        return;
    }
    if (e.popup) {
        OpenSubMenu(level, entry, byKey);
        return;
    }
    const HWND owner = MenuBarOwner(g_chain->bar);
    // The chain is closed before WM_COMMAND is sent, so the owner's handler finds no menu open and
    // may open another.
    CloseChain();
    SendMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(e.id), 0), 0);
}

// Acts on the deepest level and wraps around, skipping separators. With no highlight the search
// starts just outside the list, so the first step lands on the first or last selectable row. With
// three rows, row 1 a separator, and highlight 0, a step of +1 skips 1 and lands on 2. At most n
// tries, so a level of only separators, or an empty one, keeps its highlight.
void MoveHighlight(int step) {
    const int level = static_cast<int>(g_chain->levels.size()) - 1;
    const Level& lv = g_chain->levels[level];
    const int n = static_cast<int>(lv.entries.size());
    int i = lv.highlight < 0 ? (step > 0 ? -1 : n) : lv.highlight;
    for (int tries = 0; tries < n; ++tries) {
        i = ((i + step) % n + n) % n;
        if (lv.entries[i].Selectable()) {
            SetHighlight(level, i);
            return;
        }
    }
}

// Keys act on the deepest level. Right opens only a sub-menu entry, while Enter also issues
// commands; Left and Escape close just the deepest sub-menu, and Escape on the root calls
// SwallowNextBackRelease before closing the whole chain.
void OnNavigationKey(UINT vk) {
    const int level = static_cast<int>(g_chain->levels.size()) - 1;
    const int highlight = g_chain->levels[level].highlight;
    switch (vk) {
        case VK_UP:
            MoveHighlight(-1);
            break;
        case VK_DOWN:
            MoveHighlight(1);
            break;
        case VK_RIGHT:
            if (highlight >= 0 && g_chain->levels[level].entries[highlight].popup) {
                Choose(level, highlight, true);
            }
            break;
        case VK_RETURN:
            if (highlight >= 0) {
                Choose(level, highlight, true);
            }
            break;
        case VK_LEFT:
            if (level > 0) {
                CloseLevelsFrom(level);
            }
            break;
        case VK_ESCAPE:
            if (level > 0) {
                CloseLevelsFrom(level);
            } else {
                SwallowNextBackRelease();
                CloseChain();
            }
            break;
        default:
            break;
    }
}

// Captured input arrives at the root in its client coordinates; converting to screen lets one hit
// test cover every level. A press outside closes the chain and goes no further, a release on an
// entry chooses it, and a press or move inside highlights the row under it, or clears the
// highlight over a separator or the frame. Releases and moves outside change nothing.
void OnPointer(HWND hwnd, UINT msg, LPARAM lParam) {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(hwnd, &p);
    int level = -1, entry = -1;
    const bool inside = HitChain(p, &level, &entry);
    if (msg == WM_LBUTTONDOWN && !inside) {
        CloseChain();  // the tap is the menu's: it only closes it
        return;
    }
    if (!inside) {
        return;
    }
    if (msg == WM_LBUTTONUP) {
        if (entry >= 0) {
            SetHighlight(level, entry);
            Choose(level, entry, false);
        }
        return;
    }
    SetHighlight(level,
                 entry >= 0 && g_chain->levels[level].entries[entry].Selectable() ? entry : -1);
}

LRESULT CALLBACK_PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const int level = LevelOf(hwnd);
    if (level < 0) {
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            PaintLevel(g_chain->levels[level], hwnd, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            OnPointer(hwnd, msg, lParam);
            return 0;
        case WM_HOTKEY:
            // The range check keeps the index within kNavigationKeys.
            if (wParam >= kNavigationHotKeyBase && wParam < kNavigationHotKeyBase + 6) {
                OnNavigationKey(kNavigationKeys[wParam - kNavigationHotKeyBase]);
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the pointer: the menu gives way.
            if (level == 0 && !g_chain->closing && LevelOf(reinterpret_cast<HWND>(lParam)) < 0) {
                PostMessage(hwnd, WM_CANCELMODE, 0, 0);
            }
            return 0;
        case WM_CANCELMODE:
            CloseChain();
            return 0;
        default:
            return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

// Replaces any chain already open, on any bar. The root hangs from the anchor's left or right edge
// and stands on anchor.top; if it cannot be created the new chain is dropped. The bar is repainted
// either way.
void OpenPopup(HWND bar, HMENU menu, const RECT& anchor, bool rightAligned, int softKey) {
    CloseChain();
    g_chain = std::make_unique<Chain>();
    g_chain->bar = bar;
    g_chain->softKey = softKey;
    g_chain->rightAligned = rightAligned;
    g_chain->barTop = anchor.top;
    OpenLevel(menu, rightAligned ? anchor.right : anchor.left, 0, rightAligned);
    if (g_chain->levels.empty()) {
        g_chain.reset();
    }
    InvalidateRect(bar, nullptr, FALSE);
}

void ClosePopups(HWND bar) {
    // A null bar closes the chain whatever bar it belongs to.
    if (g_chain && (!bar || g_chain->bar == bar)) {
        CloseChain();
    }
}

// The soft key whose menu is open on this bar, or -1.
int OpenPopupKey(HWND bar) {
    return g_chain && g_chain->bar == bar ? g_chain->softKey : -1;
}

}  // namespace platform::shellui_internal
