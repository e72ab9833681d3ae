#include "engine/mapped_surface.h"

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace engine {

namespace {

struct Mapping {
    void* at;
    std::size_t size;
};

void Unmap(void* data) {
    auto* mapping = static_cast<Mapping*>(data);
    munmap(mapping->at, mapping->size);
    delete mapping;
}

constexpr std::size_t kWorthMapping = 256 * 1024;

}  // namespace

cairo_surface_t* CreateMappedSurface(cairo_format_t format, int width, int height) {
    const int stride = cairo_format_stride_for_width(format, width);
    const std::size_t size =
        stride > 0 && height > 0 ? static_cast<std::size_t>(stride) * height : 0;
    if (size < kWorthMapping) {
        return cairo_image_surface_create(format, width, height);
    }
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) {
        return cairo_image_surface_create(format, width, height);
    }
    static const cairo_user_data_key_t kMapping{};
    auto* mapping = new (std::nothrow) Mapping{memory, size};
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(memory), format, width, height, stride);
    if (!mapping || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kMapping, mapping, Unmap) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        munmap(memory, size);
        delete mapping;
        return cairo_image_surface_create(format, width, height);
    }
    return surface;
}

}  // namespace engine
