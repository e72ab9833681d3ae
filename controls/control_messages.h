#pragma once

// The private window messages the bars send their parents.

#include "platform/win/win_defs.h"

// Up or Down on a bar: the parent may move the focus on (no window acts on it).
inline constexpr UINT WM_FOCUS_LEAVE_BAR = 2025;
// A bar's new selection: the tab's command or the segment's index in wParam.
inline constexpr UINT WM_SELECTION_CHANGED = 2026;
