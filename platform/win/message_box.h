#pragma once

// The message box window: a panel over the middle of the screen with the text and one button
// per answer. Private to platform/win; the program calls MessageBox.

#include <string>
#include <vector>

#include "platform/win/system.h"
#include "platform/win/win_defs.h"

namespace platform::win_internal {

struct MessageBoxButton {
    int result;
    const wchar_t* label;
    RECT rect;  // client coordinates
};

struct MessageBoxLayout {
    RECT panel;  // the whole box
    RECT textRect;
    RECT iconRect;  // empty without an icon
    std::vector<MessageBoxButton> buttons;
};

// Where the box goes on the screen.
RECT MessageBoxScreenRect();
// The answers of a box type, in the order shown.
std::vector<int> MessageBoxAnswers(UINT type);
MessageBoxLayout LayoutMessageBox(const RECT& client, UINT type, int dpi);
// The answer of Escape / the Back key.
int MessageBoxCancelAnswer(UINT type);
int MessageBoxDefaultAnswer(UINT type);

}  // namespace platform::win_internal
