/*
 * Ties a DialogImpl object to the dialog window it runs. DoModal passes the object as the init
 * parameter; StaticDialogProc stores it in DWLP_USER on WM_INITDIALOG and forwards that and every
 * later message to ProcessWindowMessage.
 */
#include "platform/win/dialog_impl.h"

#include "platform/win/window.h"

namespace platform {

INT_PTR DialogImpl::DoModal(HWND parent, int templateId) {
    const INT_PTR result =
        ::DialogBoxParam(templateId, parent, StaticDialogProc, reinterpret_cast<LPARAM>(this));
    // Cleared once the dialog is gone, so a later EndDialog returns FALSE.
    m_hWnd = nullptr;
    return result;
}

BOOL DialogImpl::EndDialog(INT_PTR result) {
    return m_hWnd ? ::EndDialog(m_hWnd, result) : FALSE;
}

INT_PTR DialogImpl::StaticDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        auto* self = reinterpret_cast<DialogImpl*>(lParam);
        ::SetWindowLongPtr(hwnd, DWLP_USER, lParam);
        if (self) {
            self->m_hWnd = hwnd;
        }
    }
    auto* self = reinterpret_cast<DialogImpl*>(::GetWindowLongPtr(hwnd, DWLP_USER));
    if (!self) {
        // Messages that arrive before WM_INITDIALOG find no object and get the default handling.
        return FALSE;
    }
    LRESULT result = 0;
    if (!self->ProcessWindowMessage(hwnd, msg, wParam, lParam, result)) {
        return FALSE;
    }
    // WM_INITDIALOG's answer is the return value itself; every other handled message returns TRUE
    // with its result in DWLP_MSGRESULT.
    if (msg == WM_INITDIALOG) {
        return result;
    }
    ::SetWindowLongPtr(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace platform
