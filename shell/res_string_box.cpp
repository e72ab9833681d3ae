/*
 * Shows a message box whose text is loaded by resource id.
 */
#include "shell/res_string_box.h"

#include "controls/res_string.h"
#include "platform/win/win.h"

int ShowResStringBox(HWND owner, UINT textId, UINT type) {
    CResString text(textId);
    return MessageBox(owner, text, L"", type);
}
