#include "engine/mapped_surface.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace engine {

namespace {

struct Mapping {
    void* at;
    std::size_t size;
};

constexpr std::size_t kWorthMapping = 256 * 1024;
// The largest mapping kept for the next surface: a full-screen picture at the largest screens
// we draw, with room to spare.
constexpr std::size_t kMostKept = 16 * 1024 * 1024;

// The last mapping dropped, for the next surface of about its size. Paging through pictures
// drops each screen's picture just before it decodes the next one of the same size, and on a
// virtual machine fresh pages are dear even when the kernel populated them: a 441x661 picture's
// 1.1 MB took 4.5 ms to map, write and unmap against 0.1 ms to clear a kept one.
std::mutex gSpareMutex;
Mapping gSpare{nullptr, 0};

// The spare mapping when it holds `size` bytes without wasting more than as much again.
Mapping TakeSpare(std::size_t size) {
    Mapping taken{nullptr, 0};
    Mapping unfit{nullptr, 0};
    {
        std::lock_guard<std::mutex> lock(gSpareMutex);
        if (gSpare.at && gSpare.size >= size && gSpare.size / 2 <= size) {
            taken = gSpare;
        } else {
            unfit = gSpare;
        }
        gSpare = {nullptr, 0};
    }
    if (unfit.at) {
        munmap(unfit.at, unfit.size);
    }
    return taken;
}

void Unmap(void* data) {
    auto* mapping = static_cast<Mapping*>(data);
    Mapping dropped = *mapping;
    delete mapping;
    if (dropped.size <= kMostKept) {
        std::lock_guard<std::mutex> lock(gSpareMutex);
        std::swap(dropped, gSpare);
    }
    if (dropped.at) {
        munmap(dropped.at, dropped.size);
    }
}

}  // namespace

cairo_surface_t* CreateMappedSurface(cairo_format_t format, int width, int height) {
    const int stride = cairo_format_stride_for_width(format, width);
    const std::size_t size =
        stride > 0 && height > 0 ? static_cast<std::size_t>(stride) * height : 0;
    if (size < kWorthMapping) {
        return cairo_image_surface_create(format, width, height);
    }
    Mapping mapping = TakeSpare(size);
    if (mapping.at) {
        std::memset(mapping.at, 0, size);
    } else {
        mapping = {mmap(nullptr, size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0),
                   size};
        if (mapping.at == MAP_FAILED) {
            return cairo_image_surface_create(format, width, height);
        }
    }
    static const cairo_user_data_key_t kMapping{};
    auto* kept = new (std::nothrow) Mapping{mapping};
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(mapping.at), format, width, height, stride);
    if (!kept || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kMapping, kept, Unmap) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        munmap(mapping.at, mapping.size);
        delete kept;
        return cairo_image_surface_create(format, width, height);
    }
    return surface;
}

}  // namespace engine
