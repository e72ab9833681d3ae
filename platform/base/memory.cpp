/*
 * Asks the kernel to populate, for writing, the whole pages inside a range of at least 256 KiB.
 */
#include "platform/base/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

void PopulatePages(void* data, std::size_t bytes) {
    constexpr std::size_t kWorthIt = 256 * 1024;
    if (!data || bytes < kWorthIt) {
        return;
    }
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Rounds inward: with 4096-byte pages, begin 5000 and 300000 bytes give 8192 to 303104.
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t end = (begin + bytes) / page * page;
    if (end > first) {
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    }
}

}  // namespace platform
