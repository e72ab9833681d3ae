/*
 * Builds and runs a modal message box, a topmost popup placed by MessageBoxScreenRect, whose
 * answers and layout come from the MB_ type bits. MessageBox moves the call to the UI thread when
 * needed. It lets a registered hook answer in place of a window. Otherwise it creates the box,
 * disables the owner's top-level window and pumps RunModal until MarkEnded gives a result.
 * MessageBoxProc reaches a stack BoxData through GWLP_USERDATA and recomputes the layout on each
 * click, so hit tests and keys follow the same type bits as the paint.
 */
#include "platform/win/message_box.h"

#include <algorithm>

#include "platform/gdi/screen.h"
#include "platform/win/dialogs.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "platform/win/modal_loop.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

using namespace platform::win_internal;

namespace platform::win_internal {

std::vector<int> MessageBoxAnswers(UINT type) {
    // Only the MB_TYPEMASK bits count. Any other type, MB_OK included, gives the single answer
    // IDOK, so the list is never empty.
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        default:
            return {IDOK};
    }
}

// Escape and Back give Cancel where the box has one, No on a Yes/No box, and OK on a box that only
// has OK.
int MessageBoxCancelAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
            return IDCANCEL;
        case MB_YESNO:
            return IDNO;
        default:
            return IDOK;
    }
}

int MessageBoxDefaultAnswer(UINT type) {
    const auto answers = MessageBoxAnswers(type);
    // MB_DEFBUTTON2 picks the second answer when there is one; an OK-only box keeps IDOK. For
    // MB_YESNO | MB_DEFBUTTON2, Enter answers IDNO.
    return (type & MB_DEFBUTTON2) && answers.size() > 1 ? answers[1] : answers[0];
}

RECT MessageBoxScreenRect() {
    const platform::ScreenConfig m = platform::GetScreenConfig();
    // Scales 96-dpi units, rounding halves up: at dpi 120, 26 becomes (3120 + 48) / 96 = 33.
    auto scale = [&](int v) { return (v * m.dpiY + 48) / 96; };
    const int margin = scale(8);
    // The box is 140 scaled units high unless the screen is too short; then it takes the height
    // less a margin above and below. It spans the width less the margins and is centred
    // vertically.
    const int height = std::min(scale(140), m.height - 2 * margin);
    const int top = (m.height - height) / 2;
    return RECT{margin, top, m.width - margin, top + height};
}

MessageBoxLayout LayoutMessageBox(const RECT& client, UINT type, int dpi) {
    auto scale = [dpi](int v) { return (v * dpi + 48) / 96; };
    MessageBoxLayout layout;
    const int margin = scale(8);
    const int buttonHeight = scale(26);
    layout.panel = client;
    // The text takes the client area inside the margins and stops one margin above the button row,
    // which itself ends one margin above the bottom.
    layout.textRect = RECT{client.left + margin, client.top + margin, client.right - margin,
                           client.bottom - 2 * margin - buttonHeight};
    layout.iconRect = RECT{0, 0, 0, 0};
    // With any icon bit, a square icon sits top-left and the text moves right by its width plus a
    // margin. Otherwise iconRect stays all zero.
    if (type & MB_ICONMASK) {
        const int icon = scale(24);
        layout.iconRect = RECT{client.left + margin, client.top + margin,
                               client.left + margin + icon, client.top + margin + icon};
        layout.textRect.left += icon + margin;
    }
    const auto answers = MessageBoxAnswers(type);
    const int count = static_cast<int>(answers.size());
    const int width = client.right - client.left;
    // Buttons share the width equally, with a margin before, between and after them; count is at
    // least 1, so the division is defined. For width 240, margin 8 and three answers: (240 - 32) /
    // 3 = 69, giving lefts 8, 85 and 162, and the rounding remainder falls after the last button.
    const int buttonWidth = (width - margin * (count + 1)) / count;
    for (int i = 0; i < count; ++i) {
        const int left = client.left + margin + i * (buttonWidth + margin);
        const int bottom = client.bottom - margin;
        // An answer other than OK, Cancel or Yes can only be IDNO, since MessageBoxAnswers yields
        // no others.
        const wchar_t* label = answers[i] == IDOK       ? L"OK"
                               : answers[i] == IDCANCEL ? L"Cancel"
                               : answers[i] == IDYES    ? L"Yes"
                                                        : L"No";
        layout.buttons.push_back(MessageBoxButton{
            answers[i], label, RECT{left, bottom - buttonHeight, left + buttonWidth, bottom}});
    }
    return layout;
}

}  // namespace platform::win_internal

namespace {

constexpr wchar_t kMessageBoxClass[] = L"TQMessageBox";

// Holds its own copies of the text and caption, so painting does not depend on the caller's
// strings.
struct BoxData {
    std::wstring text;
    std::wstring caption;
    UINT type;
};

LRESULT MessageBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Until MessageBox stores the pointer after CreateWindowEx, the slot is null and every message
    // goes to DefWindowProc.
    auto* data = reinterpret_cast<BoxData*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!data) {
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    switch (msg) {
        case WM_PAINT:
            PaintMessageBox(hwnd, data->text, data->caption, data->type);
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased; the box is drawn in WM_PAINT.
            return 1;
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS;  // Enter and Back are the box's own
        case WM_SETTINGCHANGE:
            // The screen was turned: a box left where it stood could hang over the soft keys
            // or past the screen's edge.
            if (wParam == SETTINGCHANGE_RESET) {
                const RECT r = platform::win_internal::MessageBoxScreenRect();
                SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
                // TRUE also erases, since the text and buttons move with the new size.
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_LBUTTONUP: {
            RECT client;
            GetClientRect(hwnd, &client);
            // The layout is recomputed from the current client size on each release, so hit tests
            // follow a resize from WM_SETTINGCHANGE. A release outside every button is ignored.
            const auto layout =
                LayoutMessageBox(client, data->type, platform::GetScreenConfig().dpiY);
            const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
            for (const auto& button : layout.buttons) {
                if (x >= button.rect.left && x < button.rect.right && y >= button.rect.top &&
                    y < button.rect.bottom) {
                    MarkEnded(hwnd, button.result);
                }
            }
            return 0;
        }
        case WM_KEYDOWN: {
            const auto answers = MessageBoxAnswers(data->type);
            // Soft key 1 gives the first answer and soft key 2 the second, if there is one. On a
            // Yes/No/Cancel box, Cancel is reached only through Escape or Back.
            if (wParam == VK_RETURN) {
                MarkEnded(hwnd, MessageBoxDefaultAnswer(data->type));
            } else if (wParam == VK_ESCAPE) {
                MarkEnded(hwnd, MessageBoxCancelAnswer(data->type));
            } else if (wParam == VK_TSOFT1) {
                MarkEnded(hwnd, answers.front());
            } else if (wParam == VK_TSOFT2 && answers.size() > 1) {
                MarkEnded(hwnd, answers[1]);
            }
            return 0;
        }
        default:
            return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    // From another thread, the whole call runs on the UI thread while this thread waits, so result
    // is set before it is read.
    if (!OnUiThread()) {
        int result = 0;
        RunOnUiThread([&] { result = MessageBox(owner, text, caption, type); });
        return result;
    }
    SetUiThreadIfUnset();
    // An owner that is no longer a window is dropped and null strings become empty, so the hook
    // and the box always get a complete record.
    platform::MessageBoxRecord record{IsWindow(owner) ? owner : nullptr, text ? text : L"",
                                      caption ? caption : L"", type};
    std::function<int(const platform::MessageBoxRecord&)> hook;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        hook = S().messageBoxHook;
    }
    // The hook is read under the mutex and called outside it. It answers in place of any window,
    // and its return value is the result.
    if (hook) {
        return hook(record);
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = MessageBoxProc;
    wc.lpszClassName = kMessageBoxClass;
    RegisterClass(&wc);
    HWND top = nullptr;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        // The box is owned by the owner's top-level window, which is also the one disabled. An
        // unknown owner leaves the box unowned.
        if (auto o = FindLocked(owner)) {
            top = TopLevelOfLocked(o)->hwnd;
        }
    }
    BoxData data{record.text, record.caption, type};
    const RECT r = MessageBoxScreenRect();
    HWND box =
        CreateWindowEx(WS_EX_TOPMOST, kMessageBoxClass, record.caption.c_str(), WS_POPUP, r.left,
                       r.top, r.right - r.left, r.bottom - r.top, top, nullptr, nullptr, nullptr);
    // When the window cannot be created, the call returns 0, which is none of the answers.
    if (!box) {
        return 0;
    }
    // data lives on this stack frame. RunModal destroys the box before it returns, which keeps the
    // pointer valid for as long as the box exists.
    SetWindowLongPtr(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&data));
    // The owner is disabled before the box shows, so it takes no input meanwhile. The returned
    // flag tells RunModal whether to re-enable it.
    const bool reenableOwner = DisableOwner(top);
    ShowWindow(box, SW_SHOW);
    SetFocus(box);
    const INT_PTR result = RunModal(box, top, reenableOwner);
    // RunModal gives IDCANCEL when the box was destroyed or WM_QUIT came. For a type of exactly
    // MB_OK this becomes IDOK, the only answer that box has.
    return static_cast<int>(result == IDCANCEL && type == MB_OK ? IDOK : result);
}
