#pragma once

// Modal dialogs on an empty template and message boxes. The owner is disabled while either
// runs. A WM_QUIT that arrives inside the modal loop ends it (IDCANCEL) and is posted again
// for the outer loop. MessageBox may be called from any thread: the box is shown by the
// user-interface thread while the caller waits.

#include "platform/win/win_defs.h"

inline constexpr int kEmptyDialogTemplate = 105;

INT_PTR DialogBoxParam(int templateId, HWND parent, DLGPROC proc, LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
