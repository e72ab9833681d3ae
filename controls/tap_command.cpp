/*
 * Sends WM_COMMAND synchronously to the parent, with the control id masked to its low 16 bits.
 */
#include "controls/tap_command.h"

#include "platform/win/win.h"

void SendTapCommand(HWND control) {
    const HWND parent = GetParent(control);
    const int id = GetDlgCtrlID(control);
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(id & 0xFFFF, 0), 0);
}
