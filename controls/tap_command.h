#pragma once

// How a control reports a tap: WM_COMMAND sent to its parent with the control id in the low
// word of wParam (notification 0) and lParam 0.

#include "platform/win/win_defs.h"

// The parent's handler runs before this returns and may destroy the control (a dialog's
// command ends the dialog): callers touch nothing of the control afterwards.
void SendTapCommand(HWND control);
