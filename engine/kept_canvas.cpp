/*
 * Holds at most one cairo image surface between renderers, guarded by a mutex. Keeping a canvas
 * destroys the one held before. Taking one returns it only on an exact size match and empties the
 * slot, so the same surface is never handed out twice.
 */
#include "engine/kept_canvas.h"

#include <mutex>
#include <utility>

namespace engine {

namespace {

std::mutex g_mutex;
cairo_surface_t* g_kept = nullptr;

}  // namespace

cairo_surface_t* TakeKeptCanvas(int width, int height) {
    std::lock_guard lock(g_mutex);
    if (!g_kept || cairo_image_surface_get_width(g_kept) != width ||
        cairo_image_surface_get_height(g_kept) != height) {
        return nullptr;
    }
    return std::exchange(g_kept, nullptr);
}

void KeepCanvasForNextBook(cairo_surface_t* canvas) {
    if (canvas && cairo_surface_status(canvas) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(canvas);
        canvas = nullptr;
    }
    {
        std::lock_guard lock(g_mutex);
        // The old canvas is destroyed after the lock is released.
        std::swap(canvas, g_kept);
    }
    if (canvas) {
        cairo_surface_destroy(canvas);
    }
}

}  // namespace engine
