// Surfaces over mappings of their own: the last one dropped is made again for the next surface
// of about its size, and must come back as a fresh one would, transparent.

#include "engine/mapped_surface.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

bool AllZero(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const std::size_t size = static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
                             cairo_image_surface_get_height(surface);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i]) {
            return false;
        }
    }
    return true;
}

TEST(MappedSurface, ASurfaceMadeAgainOverADroppedOneIsTransparent) {
    // Screen-sized pictures, each smaller than the last, then one far smaller and one larger:
    // every one starts transparent whatever its mapping held before.
    for (auto [width, height] :
         {std::pair{441, 661}, {441, 661}, {430, 650}, {300, 300}, {441, 661}, {600, 900}}) {
        cairo_surface_t* surface = engine::CreateMappedSurface(CAIRO_FORMAT_ARGB32, width, height);
        ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(surface), width);
        EXPECT_EQ(cairo_image_surface_get_height(surface), height);
        EXPECT_TRUE(AllZero(surface)) << width << "x" << height;
        std::memset(cairo_image_surface_get_data(surface), 0xA5,
                    static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) * height);
        cairo_surface_mark_dirty(surface);
        cairo_surface_destroy(surface);
    }
}

}  // namespace
