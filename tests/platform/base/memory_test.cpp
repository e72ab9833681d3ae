// Populating pages ahead of writes is only a hint: whatever the range, what the memory holds
// stays as it was.

#include "platform/base/memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PopulatePages, LeavesContentsAsTheyWere) {
    for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{300 * 1024 + 7}}) {
        std::string data(size, 'x');
        for (std::size_t i = 0; i < size; i += 4096) {
            data[i] = static_cast<char>(i / 4096);
        }
        const std::string before = data;
        // Unaligned at both ends: the pages it shares with the allocator's data stay out.
        if (size > 2) {
            platform::PopulatePages(data.data() + 1, size - 2);
        }
        platform::PopulatePages(data.data(), size);
        EXPECT_EQ(data, before) << size;
    }
    platform::PopulatePages(nullptr, 1 << 20);
}

}  // namespace
