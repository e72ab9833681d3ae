#include "host/render_error_notice.h"

#include <atomic>

namespace emh {

namespace {

std::atomic<RenderErrorNoticeSink> sink{nullptr};

// The window platform's message queue is not part of the build yet: until it is, a notice
// without a sink is dropped, as a post to a window that is gone would be.
bool PostToMessageQueue(HWND window) {
    (void)window;
    return false;
}

}  // namespace

bool PostRenderErrorNotice(HWND window) {
    if (RenderErrorNoticeSink replacement = sink.load()) {
        return replacement(window);
    }
    return PostToMessageQueue(window);
}

RenderErrorNoticeSink SetRenderErrorNoticeSink(RenderErrorNoticeSink replacement) {
    return sink.exchange(replacement);
}

}  // namespace emh
