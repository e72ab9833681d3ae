#pragma once

// How the host tells the reader view that painting failed, and that the book's page count is
// known after a layout that went on behind the first screen.

#include "platform/gdi/gdi_types.h"

// Posted once per document to the reader view, which answers it with a restart.
inline constexpr UINT WM_RENDER_ERROR = 2041;
// Posted to the same window, from a layout thread, when every screen of the book is laid out:
// the page count and the current page are there to be read.
inline constexpr UINT WM_LAYOUT_DONE = 5027;

namespace emh {

// Posts WM_RENDER_ERROR (0, 0) to the window; false when it was not queued (no window, or one
// that is gone).
bool PostRenderErrorNotice(HWND window);

}  // namespace emh
