/*
 * Implements a list-view window class that keeps only a count of rows, not their contents.
 * ListProc attaches a ListState when the window is created. It sends messages from LVM_FIRST up to
 * the private pan message to OnListMessage, which passes selection and focus queries on to
 * OnStateMessage. It handles input, scrolling and painting itself. Rows share one height, asked of
 * the parent with WM_MEASUREITEM, and are drawn only by the parent through WM_DRAWITEM, when
 * LVS_OWNERDRAWFIXED is set. Scrolling is kept in pixels in ListState::top; the scroll bar, key
 * presses and pan steps all go through ScrollTo, which clamps it. At most one row is selected, and
 * selecting a row also focuses it.
 */
#include "platform/shellui/list_view.h"

#include <algorithm>
#include <cwchar>
#include <numeric>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/shellui/control_support.h"
#include "platform/shellui/pan.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "platform/win/paint.h"
#include "platform/win/scroll_bar.h"
#include "platform/win/window.h"

namespace {

// The list pans itself: the steps of its drags and flicks come back to it as this message.
constexpr UINT kPanStepMessage = LVM_FIRST + 0xF0;

struct ListState {
    int count = 0;
    // Measure keeps this at least 1, so the many divisions by it are defined.
    int rowHeight = 1;
    int top = 0;  // pixels of rows scrolled away above the client area
    // -1 means no row; at most one row is ever selected.
    int selected = -1;
    int focused = -1;
    std::vector<int> columns;  // widths
    DWORD exStyle = 0;
    platform::ControlFont font;
    int pressedRow = -1;  // the row a press went down on, until it is let go or cancelled
};

// Client rectangles start at 0,0, so bottom is the height and right the width used throughout.
RECT Client(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    return client;
}

// Example: 50 rows of 20 pixels in a client 300 high give 1000 - 300 = 700; rows that all fit give
// 0.
int MaxTop(HWND hwnd, const ListState& s) {
    return std::max(0, s.count * s.rowHeight - static_cast<int>(Client(hwnd).bottom));
}

bool ValidRow(const ListState& s, int row) {
    return row >= 0 && row < s.count;
}

// Client coordinates. Example: row 3 with 20-pixel rows and top 45 spans 15 to 35.
RECT RowRect(HWND hwnd, const ListState& s, int row) {
    // As in report mode: a row is as wide as its columns; without columns, as the list.
    const int width = s.columns.empty() ? static_cast<int>(Client(hwnd).right)
                                        : std::accumulate(s.columns.begin(), s.columns.end(), 0);
    const int top = row * s.rowHeight - s.top;
    return RECT{0, top, width, top + s.rowHeight};
}

// Only y is tested; callers check x themselves. Example: y 15 with top 45 and height 20 gives (15
// + 45) / 20 = row 3; below the last row gives -1.
int RowAt(const ListState& s, int y) {
    if (y < 0 || s.rowHeight <= 0) {
        return -1;
    }
    const int row = (y + s.top) / s.rowHeight;
    return ValidRow(s, row) ? row : -1;
}

// Rows out of range, including -1, are ignored, so callers may pass selected or focused unchecked.
void InvalidateRow(HWND hwnd, const ListState& s, int row) {
    if (ValidRow(s, row)) {
        const RECT r = RowRect(hwnd, s, row);
        InvalidateRect(hwnd, &r, FALSE);
    }
}

// Example: 1000 pixels of rows with a 300-pixel page give a range 0 to 999, whose last thumb
// position, 999 - 300 + 1 = 700, equals MaxTop.
void UpdateBar(HWND hwnd, const ListState& s) {
    const int content = s.count * s.rowHeight;
    SCROLLINFO si{sizeof(si),
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(0, content - 1),
                  static_cast<UINT>(std::max<LONG>(0, Client(hwnd).bottom)),
                  s.top,
                  0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Moves the rows; only the strip that comes into view is painted again.
void ScrollTo(HWND hwnd, ListState& s, int top) {
    // The value is clamped to 0 to MaxTop; an unchanged top returns without scrolling or touching
    // the bar.
    top = std::clamp(top, 0, MaxTop(hwnd, s));
    if (top == s.top) {
        return;
    }
    // dy is positive when scrolling toward the top: moving top from 100 to 60 shifts the rows down
    // by 40 pixels.
    const int dy = s.top - top;
    s.top = top;
    ScrollWindowEx(hwnd, 0, dy, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
    SetScrollPos(hwnd, SB_VERT, s.top, TRUE);
}

// After the rows, the size or the row height changed.
void Refit(HWND hwnd, ListState& s) {
    // Clamping before the bar is updated keeps it from receiving a position past the end, for
    // instance after rows were removed.
    s.top = std::clamp(s.top, 0, MaxTop(hwnd, s));
    UpdateBar(hwnd, s);
    s.top = std::clamp(s.top, 0, MaxTop(hwnd, s));  // the bar may have narrowed nothing else
}

// The font gives a default row height, which the parent may change in the WM_MEASUREITEM it is
// sent before the value is read back.
void Measure(HWND hwnd, ListState& s) {
    const SIZE text = platform::MeasureText(s.font.For(hwnd), L"", 0);
    MEASUREITEMSTRUCT mis{ODT_LISTVIEW, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, 0, 0, 0};
    // The text height plus 4 pixels at 96 dpi, scaled: at 192 dpi, (4 * 192 + 48) / 96 = 8 extra
    // pixels.
    mis.itemHeight = static_cast<UINT>(text.cy + (4 * platform::GetScreenConfig().dpiY + 48) / 96);
    if (HWND parent = GetParent(hwnd)) {
        SendMessage(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    }
    s.rowHeight = std::max<int>(1, static_cast<int>(mis.itemHeight));
}

// Focus follows the selection; both the old and the new row are repainted, and -1 clears both.
void Select(HWND hwnd, ListState& s, int row) {
    const int old = s.selected;
    s.selected = s.focused = row;
    InvalidateRow(hwnd, s, old);
    InvalidateRow(hwnd, s, row);
}

// With partialOk, any overlap with the client area is enough. Otherwise, a row above the view, or
// one taller than the view, is scrolled to the top edge, and a row below it is scrolled to the
// bottom edge. Example: a row spanning 290 to 310 in a 300-pixel client scrolls by 10.
void EnsureVisible(HWND hwnd, ListState& s, int row, bool partialOk) {
    const RECT r = RowRect(hwnd, s, row);
    const int height = Client(hwnd).bottom;
    if (partialOk && r.bottom > 0 && r.top < height) {
        return;
    }
    if (r.top < 0 || r.bottom - r.top > height) {
        ScrollTo(hwnd, s, s.top + r.top);
    } else if (r.bottom > height) {
        ScrollTo(hwnd, s, s.top + r.bottom - height);
    }
}

// The notification is sent to the parent, so it has been handled when this returns; with no parent
// nothing happens.
void Activate(HWND hwnd, int row, POINT point) {
    NMITEMACTIVATE nm{};
    nm.hdr = NMHDR{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), LVN_ITEMACTIVATE};
    nm.iItem = row;
    nm.ptAction = point;
    if (HWND parent = GetParent(hwnd)) {
        SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    }
}

// Only rows that meet the update rectangle are asked for. Example: rcPaint 0 to 300, top 45 and
// height 20 give rows 2 to 17, capped at the last row. BeginPaint and EndPaint are paired even
// when nothing is drawn.
void Paint(HWND hwnd, const ListState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HWND parent = GetParent(hwnd);
    const bool ownerDraw = GetWindowLongPtr(hwnd, GWL_STYLE) & LVS_OWNERDRAWFIXED;
    if (dc && parent && ownerDraw && s.count > 0) {
        const int first = std::max(0, (static_cast<int>(ps.rcPaint.top) + s.top) / s.rowHeight);
        const int last =
            std::min(s.count - 1, (static_cast<int>(ps.rcPaint.bottom) - 1 + s.top) / s.rowHeight);
        // The focus mark shows only while the list has keyboard focus; WM_SETFOCUS and
        // WM_KILLFOCUS repaint the focused row for this.
        const bool hasFocus = GetFocus() == hwnd;
        for (int row = first; row <= last; ++row) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_LISTVIEW;
            dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            dis.itemID = static_cast<UINT>(row);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (row == s.selected ? ODS_SELECTED : 0) |
                            (row == s.focused && hasFocus ? ODS_FOCUS : 0);
            dis.hwndItem = hwnd;
            dis.hDC = dc;
            dis.rcItem = RowRect(hwnd, s, row);
            SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        }
    }
    EndPaint(hwnd, &ps);
}

// Pan steps come back as kPanStepMessage, and their vertical position is used directly as top in
// pixels.
void RegisterForPanning(HWND hwnd) {
    AUTOGESTUREINFO agi{};
    agi.cbSize = sizeof(agi);
    agi.dwFlags = AGF_PAN | AGF_FLICK | AGF_STAY_IN_RANGE;
    agi.nOwnerAnimateMessage = kPanStepMessage;
    agi.nItemHeight = agi.nItemWidth = 1;
    SetWindowAutoGesture(hwnd, &agi);  // without gesture support: the bar alone scrolls
}

LRESULT OnStateMessage(HWND hwnd, ListState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The index is read as a signed value, so a WPARAM of -1 arrives as -1.
    const int row = static_cast<int>(static_cast<std::intptr_t>(wParam));
    switch (msg) {
        case LVM_SETITEMSTATE: {
            const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
            // Any row other than -1 must exist, or the call fails.
            if (!item || (row != -1 && !ValidRow(s, row))) {
                return FALSE;
            }
            if (row == -1) {
                // Every row: with one selection at most, only clearing means anything.
                if ((item->stateMask & LVIS_SELECTED) && !(item->state & LVIS_SELECTED)) {
                    Select(hwnd, s, -1);
                }
                return TRUE;
            }
            if (item->stateMask & LVIS_SELECTED) {
                // Selecting goes through Select and so moves the focus too; clearing leaves the
                // focus where it was.
                if (item->state & LVIS_SELECTED) {
                    Select(hwnd, s, row);
                } else if (s.selected == row) {
                    s.selected = -1;
                    InvalidateRow(hwnd, s, row);
                }
            }
            if (item->stateMask & LVIS_FOCUSED) {
                // Clearing the focus from a row removes it only if that row had it.
                s.focused =
                    (item->state & LVIS_FOCUSED) ? row : (s.focused == row ? -1 : s.focused);
                InvalidateRow(hwnd, s, row);
            }
            return TRUE;
        }
        case LVM_GETITEMSTATE: {
            // The row >= 0 tests keep -1 from matching a selected or focused value of -1, meaning
            // none. lParam masks which bits are answered.
            UINT state = (row == s.selected && row >= 0 ? LVIS_SELECTED : 0) |
                         (row == s.focused && row >= 0 ? LVIS_FOCUSED : 0);
            return static_cast<LRESULT>(state & static_cast<UINT>(lParam));
        }
        case LVM_GETNEXTITEM: {
            // With only one selected or focused row, the next is that row if it lies after the
            // start, or else -1. Example: selected 5 answers 5 from row -1 and -1 from row 5; with
            // no flag, the following row is answered, or -1 after the last.
            auto after = [&](int candidate) { return candidate > row ? candidate : -1; };
            if (lParam & LVNI_SELECTED) {
                return s.selected >= 0 ? after(s.selected) : -1;
            }
            if (lParam & LVNI_FOCUSED) {
                return s.focused >= 0 ? after(s.focused) : -1;
            }
            return row + 1 < s.count ? row + 1 : -1;
        }
        default:
            return 0;
    }
}

LRESULT OnListMessage(HWND hwnd, ListState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
    const int row = static_cast<int>(static_cast<std::intptr_t>(wParam));
    switch (msg) {
        case LVM_GETITEMCOUNT:
            return s.count;
        // A negative count becomes 0, and selection or focus beyond the new end is dropped before
        // the rows are refitted.
        case LVM_SETITEMCOUNT: {
            const int old = s.count;
            s.count = std::max(0, row);
            if (!ValidRow(s, s.selected)) {
                s.selected = -1;
            }
            if (!ValidRow(s, s.focused)) {
                s.focused = -1;
            }
            Refit(hwnd, s);
            // The first min(old, new) rows are unchanged, so only what lies below them is
            // repainted. Example: 10 rows growing to 15 at 20 pixels with top 0 repaint from y 200
            // down.
            if (lParam & LVSICF_NOINVALIDATEALL) {
                RECT below = Client(hwnd);
                below.top = std::max<LONG>(0, std::min(old, s.count) * s.rowHeight - s.top);
                InvalidateRect(hwnd, &below, TRUE);
            } else {
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return TRUE;
        }
        case LVM_DELETEALLITEMS:
            s.count = 0;
            s.selected = s.focused = -1;
            // Top returns to 0, so a later fill starts at the first row.
            s.top = 0;
            Refit(hwnd, s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case LVM_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (!rect || !ValidRow(s, row)) {
                return FALSE;
            }
            *rect = RowRect(hwnd, s, row);  // every part of a row is all of it
            return TRUE;
        }
        // The point is in client coordinates; x is checked against the width here because RowAt
        // tests only y.
        case LVM_HITTEST: {
            auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
            if (!info) {
                return -1;
            }
            const RECT client = Client(hwnd);
            const bool inside = info->pt.x >= 0 && info->pt.x < client.right;
            info->iItem = inside ? RowAt(s, info->pt.y) : -1;
            info->iSubItem = 0;
            info->flags = info->iItem >= 0 ? LVHT_ONITEM : LVHT_NOWHERE;
            return info->iItem;
        }
        // A nonzero lParam accepts a row that is already partly visible.
        case LVM_ENSUREVISIBLE:
            if (!ValidRow(s, row)) {
                return FALSE;
            }
            EnsureVisible(hwnd, s, row, lParam != 0);
            return TRUE;
        // lParam is a vertical pixel delta; ScrollTo clamps it, and the horizontal amount in
        // wParam is not used.
        case LVM_SCROLL:
            ScrollTo(hwnd, s, s.top + static_cast<int>(lParam));
            return TRUE;
        // wParam is the first row and lParam the last, both clipped to existing rows.
        case LVM_REDRAWITEMS: {
            const int last = std::min(static_cast<int>(lParam), s.count - 1);
            for (int r = std::max(0, row); r <= last; ++r) {
                InvalidateRow(hwnd, s, r);
            }
            return TRUE;
        }
        // wParam is the column index; columns only set the width of each row.
        case LVM_GETCOLUMNWIDTH:
            return row >= 0 && row < static_cast<int>(s.columns.size()) ? s.columns[row] : 0;
        case LVM_SETCOLUMNWIDTH:
            if (row < 0 || row >= static_cast<int>(s.columns.size())) {
                return FALSE;
            }
            // The width is read as a signed low word, and negative widths become 0.
            s.columns[row] = std::max(0, static_cast<int>(static_cast<short>(LOWORD(lParam))));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case LVM_INSERTCOLUMN: {
            const auto* column = reinterpret_cast<const LVCOLUMNW*>(lParam);
            if (!column || row < 0) {
                return -1;
            }
            // An index past the end appends; the index actually used is returned, and the width is
            // 0 without LVCF_WIDTH.
            const int at = std::min(row, static_cast<int>(s.columns.size()));
            s.columns.insert(s.columns.begin() + at,
                             (column->mask & LVCF_WIDTH) ? std::max(0, column->cx) : 0);
            InvalidateRect(hwnd, nullptr, TRUE);
            return at;
        }
        case LVM_GETSTRINGWIDTH: {
            const auto* text = reinterpret_cast<const wchar_t*>(lParam);
            if (!text) {
                return 0;
            }
            return platform::MeasureText(s.font.For(hwnd), text,
                                         static_cast<int>(std::wcslen(text)))
                .cx;
        }
        // A partly scrolled-away row counts as the top one: top 45 with 20-pixel rows gives row 2.
        case LVM_GETTOPINDEX:
            return s.top / s.rowHeight;
        // Only whole rows count: a client 310 high with 20-pixel rows gives 15.
        case LVM_GETCOUNTPERPAGE:
            return Client(hwnd).bottom / s.rowHeight;
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            const DWORD old = s.exStyle;
            // A zero mask means every bit; the old style is returned.
            const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
            s.exStyle = (s.exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
            return old;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return s.exStyle;
        default:
            // Messages neither function handles answer 0.
            return OnStateMessage(hwnd, s, msg, wParam, lParam);
    }
}

// A line is one row and a page is the client height; every case relies on ScrollTo to clamp.
void OnVScroll(HWND hwnd, ListState& s, WORD code) {
    const int page = Client(hwnd).bottom;
    switch (code) {
        case SB_LINEUP:
            ScrollTo(hwnd, s, s.top - s.rowHeight);
            break;
        case SB_LINEDOWN:
            ScrollTo(hwnd, s, s.top + s.rowHeight);
            break;
        case SB_PAGEUP:
            ScrollTo(hwnd, s, s.top - page);
            break;
        case SB_PAGEDOWN:
            ScrollTo(hwnd, s, s.top + page);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // Thumb codes scroll to the live drag position read back from the bar.
            SCROLLINFO si{sizeof(si), SIF_TRACKPOS, 0, 0, 0, 0, 0};
            GetScrollInfo(hwnd, SB_VERT, &si);
            ScrollTo(hwnd, s, si.nTrackPos);
            break;
        }
        case SB_TOP:
            ScrollTo(hwnd, s, 0);
            break;
        case SB_BOTTOM:
            ScrollTo(hwnd, s, MaxTop(hwnd, s));
            break;
        default:
            break;
    }
}

LRESULT OnKey(HWND hwnd, ListState& s, WPARAM vk) {
    switch (vk) {
        case VK_UP:
        case VK_DOWN: {
            if (s.count == 0) {
                return 0;
            }
            const int step = vk == VK_UP ? -1 : 1;
            // With no selection, either arrow selects row 0; at either end the selection stays
            // put, so Up on row 0 keeps row 0.
            const int row = s.selected < 0 ? 0 : std::clamp(s.selected + step, 0, s.count - 1);
            Select(hwnd, s, row);
            EnsureVisible(hwnd, s, row, false);
            return 0;
        }
        case VK_RETURN:
            if (ValidRow(s, s.selected)) {
                const RECT r = RowRect(hwnd, s, s.selected);
                // The activation point is the row's top-left corner, since no pointer position
                // exists for a key.
                Activate(hwnd, s.selected, POINT{0, r.top});
            }
            return 0;
        default:
            // Other keys go to default handling with an lParam of 0.
            return DefWindowProc(hwnd, WM_KEYDOWN, vk, 0);
    }
}

// State is attached at WM_NCCREATE; while none is attached, every message gets default handling.
LRESULT ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        platform::AttachControlState<ListState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    ListState* s = platform::ControlStateOf<ListState>(hwnd);
    if (!s) {
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    // The range stops before kPanStepMessage, so pan steps fall through to the switch below.
    if (msg >= LVM_FIRST && msg < kPanStepMessage) {
        return OnListMessage(hwnd, *s, msg, wParam, lParam);
    }
    switch (msg) {
        case WM_CREATE:
            Measure(hwnd, *s);
            RegisterForPanning(hwnd);
            return 0;
        case WM_NCDESTROY:
            platform::DestroyControlState(hwnd, s);
            return 0;
        // After the font changes, the rows are measured again and top is reclamped, because the
        // content height changed with the row height.
        case WM_SETFONT: {
            const LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
            Measure(hwnd, *s);
            Refit(hwnd, *s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        case WM_SIZE:
            // A new size changes the page height and MaxTop, so top and the bar are refitted;
            // FALSE skips erasing.
            Refit(hwnd, *s);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_PAINT:
            Paint(hwnd, *s);
            return 0;
        case WM_VSCROLL:
            OnVScroll(hwnd, *s, LOWORD(wParam));
            return 0;
        case kPanStepMessage: {
            ANIMATEMESSAGEINFO step{sizeof(step), 0, 0, 0};
            if (GetAnimateMessageInfo(lParam, &step)) {
                ScrollTo(hwnd, *s, step.nVerticalPosition);
            }
            return 0;
        }
        // A press only remembers its row and captures the pointer, so the release arrives even
        // outside the list; selection waits for the release.
        case WM_LBUTTONDOWN:
            if (GetFocus() != hwnd) {
                SetFocus(hwnd);
            }
            s->pressedRow = RowAt(*s, GET_Y_LPARAM(lParam));
            SetCapture(hwnd);
            return 0;
        case WM_LBUTTONUP: {
            // The pressed row is copied to a local before capture is released; WM_CAPTURECHANGED
            // also clears pressedRow.
            const int pressed = s->pressedRow;
            s->pressedRow = -1;
            if (GetCapture() == hwnd) {
                ReleaseCapture();
            }
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const bool inside = at.x >= 0 && at.x < Client(hwnd).right;
            // A row is chosen only when the release lands on the same row it went down on, inside
            // the width: a drag from row 3 to row 5 selects nothing.
            if (pressed >= 0 && inside && RowAt(*s, at.y) == pressed) {
                Select(hwnd, *s, pressed);
                // Without LVS_EX_ONECLICKACTIVATE, a click only selects; Enter still activates.
                if (s->exStyle & LVS_EX_ONECLICKACTIVATE) {
                    Activate(hwnd, pressed, at);
                }
            }
            return 0;
        }
        case WM_CANCELMODE:
        // A press whose capture was lost or cancelled selects nothing at its release.
        case WM_CAPTURECHANGED:
            s->pressedRow = -1;
            return 0;
        case WM_SETFOCUS:
        // Repaints the focused row, because ODS_FOCUS depends on whether the list has focus.
        case WM_KILLFOCUS:
            InvalidateRow(hwnd, *s, s->focused);
            return 0;
        case WM_GETDLGCODE:
            // Asks a dialog to pass arrow keys on to WM_KEYDOWN rather than using them to move
            // between controls.
            return DLGC_WANTARROWS;
        case WM_KEYDOWN:
            return OnKey(hwnd, *s, wParam);
        default:
            return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

namespace platform {

bool RegisterListViewControl() {
    // The class erases with the window colour's brush, which backs the erases asked for by
    // InvalidateRect and ScrollWindowEx.
    return RegisterControlClass(WC_LISTVIEW, ListProc, GetSysColorBrush(COLOR_WINDOW));
}

}  // namespace platform
