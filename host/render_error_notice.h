#pragma once

// How the host tells the reader view that painting failed.

#include "platform/gdi/gdi_types.h"

// Posted once per document to the reader view, which answers it with a restart.
inline constexpr UINT WM_RENDER_ERROR = 2041;

namespace emh {

// Posts WM_RENDER_ERROR (0, 0) to the window; false when it was not queued (no window, or one
// that is gone).
bool PostRenderErrorNotice(HWND window);

}  // namespace emh
