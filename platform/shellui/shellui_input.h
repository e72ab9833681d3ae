#pragma once

// The shell's input services: gestures, pan scrolling, the "EDIT" control and the list view.

#include "platform/shellui/edit_control.h"
#include "platform/shellui/gesture.h"
#include "platform/shellui/list_view.h"
#include "platform/shellui/pan.h"

namespace platform {

// Program start (and a test after ResetWindowSystem): registers the "EDIT" and
// "SysListView32" classes and switches gesture support on.
void InitShellInput();

}  // namespace platform
