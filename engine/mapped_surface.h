#pragma once

// Image surfaces whose pixels are a memory mapping of their own. A megabyte-sized canvas or
// picture is written whole as soon as it is made: the kernel maps its pages in one go instead of
// page fault by page fault. And it goes back to the system when it is destroyed, whichever
// thread made it, instead of staying in that thread's heap (a picture decoded beside a layout
// would otherwise leave its megabyte there for good), except that the last one dropped is kept
// for the next surface of about its size (the next screen's picture).

#include <cairo.h>

namespace engine {

// A surface of `format` and size, zeroed (transparent); small ones and any the system refuses to
// map come from Cairo's own allocation. Never null: check cairo_surface_status.
cairo_surface_t* CreateMappedSurface(cairo_format_t format, int width, int height);

}  // namespace engine
