#pragma once

// Composes the virtual screen from the windows' pictures: the desktop colour first, then every
// visible window from the bottom of the z-order up, each clipped to its ancestors' client
// areas, with the scroll bars the window system shows.

#include "platform/gdi/gdi_types.h"

namespace platform {

inline constexpr COLORREF kDesktopColour = 0x00302820;  // RGB(32, 40, 48)

// Draws the screen bitmap (platform/gdi/screen.h) anew. User-interface thread.
void ComposeScreen();

}  // namespace platform
