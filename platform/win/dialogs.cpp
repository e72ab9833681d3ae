/*
 * Runs modal dialogs as popup windows of the "#32770" class inside a nested message loop.
 * DialogBoxParam creates the window, stores the dialog procedure in DWLP_DLGPROC, sends
 * WM_INITDIALOG, disables the owner's top-level window and hands over to RunModal, which pumps
 * messages until EndDialog marks the window ended in the shared window state. Enter and Escape
 * become IDOK and IDCANCEL commands before dispatch, and a hook kept in the shared state may
 * answer a dialog as soon as it is shown.
 */
#include "platform/win/dialogs.h"

#include "platform/win/input.h"
#include "platform/win/messages.h"
#include "platform/win/modal_loop.h"
#include "platform/win/window.h"
#include "platform/win/window_system.h"

using namespace platform::win_internal;

namespace {

constexpr wchar_t kDialogClass[] = L"#32770";

LRESULT CALLBACK_DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(hwnd, DWLP_DLGPROC));
    if (proc) {
        // Cleared before each call, so a message the procedure handles without setting a result
        // does not return the previous message's value.
        SetWindowLongPtr(hwnd, DWLP_MSGRESULT, 0);
        const INT_PTR handled = proc(hwnd, msg, wParam, lParam);
        if (msg == WM_INITDIALOG) {
            return handled;
        }
        if (handled) {
            return GetWindowLongPtr(hwnd, DWLP_MSGRESULT);
        }
    }
    return DefDlgProc(hwnd, msg, wParam, lParam);
}

void EnsureDialogClass() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = CALLBACK_DialogProc;
    wc.lpszClassName = kDialogClass;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClass(&wc);  // fails harmlessly when it exists
}

}  // namespace

namespace platform::win_internal {

// True only when this call disabled the owner; an owner that was already disabled, as under a
// nested dialog, stays disabled when the inner dialog ends.
bool DisableOwner(HWND owner) {
    if (!owner || !IsWindowEnabled(owner)) {
        return false;
    }
    EnableWindow(owner, FALSE);
    return true;
}

INT_PTR RunModal(HWND window, HWND owner, bool reenableOwner) {
    INT_PTR result = IDCANCEL;
    for (;;) {
        // Checked before each wait: a destroyed dialog ends the loop with IDCANCEL, an ended one
        // with its stored result; MarkEnded posts WM_NULL so that GetMessage returns to reach this
        // check.
        auto w = Find(window);
        if (!w) {
            break;
        }
        if (w->dialogEnded) {
            result = w->dialogResult;
            break;
        }
        MSG msg;
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            // The program is ending: leave the box and let the outer loop see the quit too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (IsDialogKey(window, msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // The owner is enabled again before the dialog is destroyed and then made active.
    if (reenableOwner) {
        EnableWindow(owner, TRUE);
    }
    DestroyWindow(window);
    if (owner && IsWindow(owner)) {
        SetActiveWindow(owner);
    }
    return result;
}

bool IsDialogKey(HWND dialog, const MSG& msg) {
    if (msg.message != WM_KEYDOWN || (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE)) {
        return false;
    }
    // Only keys aimed at the dialog or one of its children count, and a control that answers
    // DLGC_WANTALLKEYS keeps Enter and Escape for itself.
    if (msg.hwnd != dialog && !IsChild(dialog, msg.hwnd)) {
        return false;
    }
    const LRESULT code =
        SendMessage(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
    if (code & DLGC_WANTALLKEYS) {
        return false;
    }
    SendMessage(dialog, WM_COMMAND, msg.wParam == VK_RETURN ? IDOK : IDCANCEL, 0);
    return true;
}

void MarkEnded(HWND window, INT_PTR result) {
    auto w = Find(window);
    if (!w) {
        return;
    }
    {
        // Written under the state mutex, the same lock the shared window state is read under.
        std::lock_guard<std::mutex> lock(S().mutex);
        w->dialogEnded = true;
        w->dialogResult = result;
    }
    // Wakes the modal loop when the end came from outside a dispatched message.
    PostMessage(window, WM_NULL, 0, 0);
}

}  // namespace platform::win_internal

INT_PTR DialogBoxParam(int templateId, HWND parent, DLGPROC proc, LPARAM initParam) {
    SetUiThreadIfUnset();
    if (!OnUiThread()) {
        INT_PTR result = -1;
        // Off the user-interface thread, the whole dialog runs there while the caller waits; -1
        // stands if it never ran.
        RunOnUiThread([&] { result = DialogBoxParam(templateId, parent, proc, initParam); });
        return result;
    }
    EnsureDialogClass();
    HWND owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        // The owner is the top-level window of `parent`; an unknown or null parent gives an
        // unowned dialog.
        if (auto p = FindLocked(parent)) {
            owner = TopLevelOfLocked(p)->hwnd;
        }
    }
    HWND dialog = CreateWindowEx(0, kDialogClass, L"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, nullptr, nullptr);
    if (!dialog) {
        return -1;
    }
    SetWindowLongPtr(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    SendMessage(dialog, WM_INITDIALOG, 0, initParam);
    const bool reenableOwner = DisableOwner(owner);
    // WM_INITDIALOG may already have called EndDialog; such a dialog is never shown and RunModal
    // returns its result at once.
    if (auto w = Find(dialog); w && !w->dialogEnded) {
        ShowWindow(dialog, SW_SHOW);
    }
    std::function<std::optional<INT_PTR>(HWND, int)> hook;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        hook = S().dialogHook;
    }
    if (hook && IsWindow(dialog)) {
        // A hook that answers a value ends the dialog with that code; an empty answer leaves the
        // dialog to the user.
        if (auto answer = hook(dialog, templateId)) {
            EndDialog(dialog, *answer);
        }
    }
    return RunModal(dialog, owner, reenableOwner);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    if (!IsWindow(dialog)) {
        return FALSE;
    }
    MarkEnded(dialog, result);
    return TRUE;
}

LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CLOSE:
            // Posting IDCANCEL lets the dialog procedure treat closing the window like its Cancel
            // button.
            PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
            return 0;
        case WM_INITDIALOG:
            return TRUE;
        default:
            return DefWindowProc(dialog, msg, wParam, lParam);
    }
}
