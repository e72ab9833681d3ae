/*
 * Queues WM_RENDER_ERROR for the reader view and returns at once, without waiting.
 */
#include "host/render_error_notice.h"

#include "platform/win/messages.h"

namespace emh {

bool PostRenderErrorNotice(HWND window) {
    return PostMessage(window, WM_RENDER_ERROR, 0, 0) != FALSE;
}

}  // namespace emh
