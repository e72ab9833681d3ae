/*
 * Registers both input control classes, then switches gesture support on.
 */
#include "platform/shellui/shellui_input.h"

namespace platform {

void InitShellInput() {
    RegisterEditControl();
    RegisterListViewControl();
    SetGestureSupport(true);
}

}  // namespace platform
