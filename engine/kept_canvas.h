#pragma once

// The canvas of a renderer whose book has closed, kept for the next renderer of its size. A
// reader opens its next book at the size of the last, and fresh pages are dear: on a virtual
// machine the first write to a page the kernel has just populated still costs a fault in the
// host (1.5-2 ms for a 480x800 screen, as much again as making the canvas).

#include <cairo.h>

namespace engine {

// The kept canvas when it has this size (the caller owns it from then on); null otherwise.
cairo_surface_t* TakeKeptCanvas(int width, int height);
// Keeps `canvas` (owned from here on) for the next renderer; the canvas kept before goes.
void KeepCanvasForNextBook(cairo_surface_t* canvas);

}  // namespace engine
