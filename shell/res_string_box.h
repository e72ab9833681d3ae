#pragma once

// The program's message boxes: a text of the language module, an empty caption.

#include "platform/win/win_defs.h"

// A message box with text `textId`, an empty caption and `type`; the answer.
int ShowResStringBox(HWND owner, UINT textId, UINT type);
