#pragma once

// A C++ object behind a modal dialog, as the program's dialogs are written: DoModal runs the
// dialog on the empty template with the object's ProcessWindowMessage as its procedure and
// returns the code given to EndDialog. Messages it does not handle get the default dialog
// handling.

#include "platform/win/dialogs.h"
#include "platform/win/win_defs.h"

namespace platform {

class DialogImpl {
public:
    DialogImpl() = default;
    virtual ~DialogImpl() = default;
    DialogImpl(const DialogImpl&) = delete;
    DialogImpl& operator=(const DialogImpl&) = delete;

    // Runs the dialog over `parent` (disabled meanwhile); -1 when it could not be created.
    INT_PTR DoModal(HWND parent, int templateId = kEmptyDialogTemplate);
    BOOL EndDialog(INT_PTR result);
    HWND hwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    HWND m_hWnd = nullptr;

protected:
    // True when handled, with the result in `result` (for WM_INITDIALOG: TRUE to let the
    // default focus stand).
    virtual bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) = 0;

private:
    static INT_PTR StaticDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

}  // namespace platform
