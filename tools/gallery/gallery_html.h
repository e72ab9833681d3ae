#pragma once

// The gallery's reader page: the HTML text viewer with a synopsis holding each kind of element
// the viewer shows, long enough to scroll, and the browser host sent to a store page.

#include "platform/win/win_defs.h"

// Registers the viewer's class and creates the viewer as a child of `parent`, given its text
// as the synopsis view gives it.
HWND CreateHtmlViewerSample(HWND parent);

// Registers the host classes and creates a host of the browser as a child of `parent`, the
// browser sent to a page of the store.
HWND CreateBrowserHostSample(HWND parent);
