/*
 * Implements a single-line edit control. Its EditState is attached to the window's first word at
 * WM_NCCREATE and freed at WM_NCDESTROY. There is no selection, only a caret index, plus a
 * horizontal scroll in pixels used when ES_AUTOHSCROLL is set. Every change to the text ends in
 * Changed, which copies the text into the default window text, brings the caret back into view,
 * repaints and sends EN_CHANGE to the parent. All widths are measured with Measure in the font
 * that For picks, so Paint and the hit tests agree on pixel positions.
 */
#include "platform/shellui/edit_control.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/shellui/control_support.h"
#include "platform/win/clipboard.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

// Used when EM_LIMITTEXT is given 0.
constexpr std::size_t kDefaultLimit = 30000;
// A WM_CHAR with this code is turned into WM_PASTE instead of being inserted.
constexpr wchar_t kCtrlV = 0x16;

// caret is an index from 0 to text.size(). Margins and scroll are in pixels, limit is in
// characters, and a passwordChar of 0 shows the text as it is.
struct EditState {
    std::wstring text;
    std::size_t caret = 0;
    int scroll = 0;  // pixels of text hidden at the left
    int leftMargin = 0;
    int rightMargin = 0;
    wchar_t passwordChar = 0;
    std::size_t limit = kDefaultLimit;
    platform::ControlFont font;
    bool focused = false;
};

std::wstring Shown(const std::wstring& text, wchar_t passwordChar) {
    // The mask has the same length as the text, so caret indices map one-to-one onto shown
    // characters.
    return passwordChar ? std::wstring(text.size(), passwordChar) : text;
}

std::wstring Shown(const EditState& s) {
    return Shown(s.text, s.passwordChar);
}

// Measures text in the control's font.
class Measure {
public:
    Measure(HWND hwnd, const EditState& s) : dc_(CreateCompatibleDC(nullptr)) {
        old_ = SelectObject(dc_, s.font.For(hwnd));
    }
    ~Measure() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

    // Width of the first `count` characters; with 0 it skips the GDI call and returns 0.
    int Width(const std::wstring& text, std::size_t count) const {
        SIZE size{0, 0};
        if (count > 0) {
            GetTextExtentPoint32(dc_, text.c_str(), static_cast<int>(count), &size);
        }
        return size.cx;
    }
    int Height() const {
        TEXTMETRICW tm{};
        GetTextMetrics(dc_, &tm);
        return tm.tmHeight;
    }

private:
    HDC dc_;
    HGDIOBJ old_;
};

int VisibleWidth(HWND hwnd, const EditState& s) {
    RECT client;
    GetClientRect(hwnd, &client);
    // Client width minus both margins, never below 0.
    return std::max(0, static_cast<int>(client.right) - s.leftMargin - s.rightMargin);
}

// Keeps the caret in view, and no more of the text scrolled away than must be.
void ScrollToCaret(HWND hwnd, EditState& s) {
    // Without auto-scroll the view stays at the left; Insert keeps the text narrow enough to fit
    // instead.
    if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & ES_AUTOHSCROLL)) {
        s.scroll = 0;
        return;
    }
    const Measure m(hwnd, s);
    const std::wstring shown = Shown(s);
    const int width = VisibleWidth(hwnd, s);
    const int caretX = m.Width(shown, s.caret);
    const int total = m.Width(shown, shown.size());
    // With width 100, caretX 150 and scroll 0, scroll becomes 50. The clamp then stops it from
    // going past total - width, or below 0 when the text is narrower than the view.
    if (caretX - s.scroll > width) {
        s.scroll = caretX - width;
    }
    if (caretX < s.scroll) {
        s.scroll = caretX;
    }
    s.scroll = std::max(0, std::min(s.scroll, total - width));
}

void Notify(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (parent) {
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
                    reinterpret_cast<LPARAM>(hwnd));
    }
}

// The text changed: the window text follows, the caret stays in view, the parent hears it.
void Changed(HWND hwnd, EditState& s) {
    // Keeps the default window text in step with s.text.
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text.c_str()));
    ScrollToCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, FALSE);
    Notify(hwnd, EN_CHANGE);
}

void MoveCaret(HWND hwnd, EditState& s, std::size_t caret) {
    // Positions past the end are clamped to the text length.
    s.caret = std::min(caret, s.text.size());
    ScrollToCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void Insert(HWND hwnd, EditState& s, std::wstring text) {
    // One line of printable text: a pasted text ends at its first line break.
    const std::size_t lineEnd = text.find_first_of(L"\r\n");
    if (lineEnd != std::wstring::npos) {
        text.resize(lineEnd);
    }
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](wchar_t ch) { return ch < 0x20 || ch == 0x7F; }),
               text.end());
    if (text.empty()) {
        return;
    }
    // Room is 0 when the limit was set below the current length. With limit 10, a text of 8 and a
    // paste of "abcd", only "ab" goes in and EN_MAXTEXT is sent.
    const std::size_t room = s.limit > s.text.size() ? s.limit - s.text.size() : 0;
    bool full = text.size() > room;
    text.resize(std::min(text.size(), room));
    if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & ES_AUTOHSCROLL)) {
        // Without horizontal scrolling the text must fit the control.
        const Measure m(hwnd, s);
        const int width = VisibleWidth(hwnd, s);
        // Drops one character at a time from the end and measures the whole resulting text each
        // time.
        while (!text.empty()) {
            std::wstring trial = s.text;
            trial.insert(s.caret, text);
            const std::wstring shown = Shown(trial, s.passwordChar);
            if (m.Width(shown, shown.size()) <= width) {
                break;
            }
            text.pop_back();
            full = true;
        }
    }
    if (!text.empty()) {
        s.text.insert(s.caret, text);
        s.caret += text.size();
        Changed(hwnd, s);
    }
    // EN_MAXTEXT is sent even when part of the text was inserted.
    if (full) {
        Notify(hwnd, EN_MAXTEXT);
    }
}

std::size_t CaretAt(HWND hwnd, const EditState& s, int x) {
    const Measure m(hwnd, s);
    const std::wstring shown = Shown(s);
    // Converts the click's x into text coordinates by removing the margin and adding the scroll.
    const int target = x - s.leftMargin + s.scroll;
    std::size_t best = 0;
    int bestDistance = std::abs(target);
    // Picks the index whose prefix width is nearest the target; on a tie the earlier index stays.
    // With prefix widths 0, 8 and 16 and a target of 11, the result is 1.
    for (std::size_t i = 1; i <= shown.size(); ++i) {
        const int distance = std::abs(m.Width(shown, i) - target);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void Paint(HWND hwnd, const EditState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // Even without a DC, EndPaint is called so the update region is validated.
    if (!dc) {
        EndPaint(hwnd, &ps);
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    const bool enabled = IsWindowEnabled(hwnd);
    FillRect(dc, &client, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    const Measure m(hwnd, s);
    const std::wstring shown = Shown(s);
    const int height = m.Height();
    // Centres one line of text vertically in the client area.
    const int top = (client.bottom - height) / 2;
    // The clip's right edge never goes left of the left margin, so narrow controls get an empty
    // clip and not an inverted one.
    RECT clip{s.leftMargin, 0, std::max<LONG>(s.leftMargin, client.right - s.rightMargin),
              client.bottom};
    HGDIOBJ oldFont = SelectObject(dc, s.font.For(hwnd));
    // The background was already filled, so text is drawn transparently over it.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    ExtTextOut(dc, s.leftMargin - s.scroll, top, ETO_CLIPPED, &clip, shown.c_str(),
               static_cast<UINT>(shown.size()), nullptr);
    SelectObject(dc, oldFont);
    if (s.focused) {
        const int x = s.leftMargin - s.scroll + m.Width(shown, s.caret);
        // The caret grows with horizontal dpi, rounded: 1 px at 96 dpi, 2 px at 192 dpi.
        const int thickness = std::max(1, (platform::GetScreenConfig().dpiX + 48) / 96);
        RECT caret{x, top, x + thickness, top + height};
        FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
    EndPaint(hwnd, &ps);
}

LRESULT OnKey(HWND hwnd, EditState& s, WPARAM vk) {
    switch (vk) {
        case VK_LEFT:
            // At 0 the caret stays at 0; VK_RIGHT past the end is clamped by MoveCaret.
            MoveCaret(hwnd, s, s.caret > 0 ? s.caret - 1 : 0);
            return 0;
        case VK_RIGHT:
            MoveCaret(hwnd, s, s.caret + 1);
            return 0;
        case VK_HOME:
            MoveCaret(hwnd, s, 0);
            return 0;
        case VK_END:
            MoveCaret(hwnd, s, s.text.size());
            return 0;
        case VK_DELETE:
            // Deletes the character after the caret; the caret index does not change.
            if (s.caret < s.text.size()) {
                s.text.erase(s.caret, 1);
                Changed(hwnd, s);
            }
            return 0;
        default:
            return DefWindowProc(hwnd, WM_KEYDOWN, vk, 0);
    }
}

LRESULT OnChar(HWND hwnd, EditState& s, wchar_t ch) {
    if (ch == VK_BACK) {
        // Backspace moves the caret back one and erases the character now under it.
        if (s.caret > 0) {
            s.text.erase(--s.caret, 1);
            Changed(hwnd, s);
        }
    } else if (ch == kCtrlV) {
        SendMessage(hwnd, WM_PASTE, 0, 0);
    } else {
        // Insert drops control characters, so Enter, Tab and similar keys change nothing.
        Insert(hwnd, s, std::wstring(1, ch));
    }
    return 0;
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        // The state is attached before the default procedure runs, so later messages find it. The
        // initial text comes from the creation name.
        auto* s = platform::AttachControlState<EditState>(hwnd);
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        s->text = cs && cs->lpszName ? cs->lpszName : L"";
        if (cs && (cs->style & ES_PASSWORD)) {
            s->passwordChar = L'*';
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    EditState* s = platform::ControlStateOf<EditState>(hwnd);
    // Messages before WM_NCCREATE or after WM_NCDESTROY have no state and go to the default
    // procedure.
    if (!s) {
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    switch (msg) {
        case WM_NCDESTROY:
            // DestroyControlState clears the window word before deleting, so messages that arrive
            // later take the stateless path.
            platform::DestroyControlState(hwnd, s);
            return 0;
        case WM_SETTEXT:
            // The new text is taken as it is, without the limit or line filtering that Insert
            // applies. The caret and scroll go back to the start.
            s->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
            s->caret = 0;
            s->scroll = 0;
            Changed(hwnd, *s);
            return TRUE;
        case WM_PAINT:
            Paint(hwnd, *s);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint covers everything
        case WM_SIZE:
        case WM_SETFONT: {
            // The default procedure runs first, so ScrollToCaret sees the new font or client size.
            const LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
            ScrollToCaret(hwnd, *s);
            InvalidateRect(hwnd, nullptr, FALSE);
            return r;
        }
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_SETFOCUS:
            s->focused = true;
            InvalidateRect(hwnd, nullptr, FALSE);
            Notify(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            s->focused = false;
            InvalidateRect(hwnd, nullptr, FALSE);
            Notify(hwnd, EN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN:
            // Takes the focus before moving the caret, so the caret is drawn at the new position.
            if (GetFocus() != hwnd) {
                SetFocus(hwnd);
            }
            MoveCaret(hwnd, *s, CaretAt(hwnd, *s, GET_X_LPARAM(lParam)));
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTCHARS | DLGC_WANTARROWS;
        case WM_KEYDOWN:
            return OnKey(hwnd, *s, wParam);
        case WM_CHAR:
            return OnChar(hwnd, *s, static_cast<wchar_t>(wParam));
        case WM_PASTE: {
            std::wstring pasted;
            if (platform::GetClipboardText(&pasted)) {
                Insert(hwnd, *s, pasted);
            }
            return 0;
        }
        case EM_GETSEL: {
            // There is no selection: both ends report the caret.
            const auto caret = static_cast<DWORD>(s->caret);
            if (wParam) {
                *reinterpret_cast<DWORD*>(wParam) = caret;
            }
            if (lParam) {
                *reinterpret_cast<DWORD*>(lParam) = caret;
            }
            return MAKELONG(static_cast<int>(caret), static_cast<int>(caret));
        }
        case EM_SETSEL: {
            const auto end = static_cast<std::intptr_t>(lParam);
            // Only the end, in lParam, is used; a negative end puts the caret at the end of the
            // text.
            MoveCaret(hwnd, *s, end < 0 ? s->text.size() : static_cast<std::size_t>(end));
            return 0;
        }
        case EM_LIMITTEXT:
            // A value of 0 restores the default; a lower limit does not shorten the current text.
            s->limit = wParam ? static_cast<std::size_t>(wParam) : kDefaultLimit;
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(s->limit);
        case EM_SETPASSWORDCHAR:
            // A value of 0 turns the mask off. Widths change, so the view is scrolled again.
            s->passwordChar = static_cast<wchar_t>(wParam);
            ScrollToCaret(hwnd, *s);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case EM_GETPASSWORDCHAR:
            return s->passwordChar;
        case EM_SETMARGINS:
            // The left margin comes from LOWORD and the right from HIWORD; only the margins named
            // in wParam change.
            if (wParam & EC_LEFTMARGIN) {
                s->leftMargin = std::max(0, static_cast<int>(LOWORD(lParam)));
            }
            if (wParam & EC_RIGHTMARGIN) {
                s->rightMargin = std::max(0, static_cast<int>(HIWORD(lParam)));
            }
            ScrollToCaret(hwnd, *s);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case EM_GETMARGINS:
            return MAKELONG(s->leftMargin, s->rightMargin);
        default:
            return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

namespace platform {

bool RegisterEditControl() {
    // No background brush: WM_ERASEBKGND is swallowed and Paint fills the whole client area.
    return RegisterControlClass(WC_EDIT, EditProc, nullptr);
}

}  // namespace platform
