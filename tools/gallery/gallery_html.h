#pragma once

// The gallery's HTML text viewer: a synopsis with each kind of element the viewer shows, long
// enough to scroll.

#include "platform/win/win_defs.h"

// Registers the viewer's class and creates the viewer as a hidden child of `parent`, given its
// text as the synopsis view gives it.
HWND CreateHtmlViewerSample(HWND parent);
