#pragma once

// Fresh memory is faulted in a page at a time by its first write, 10-40 us a page on a loaded
// machine: megabytes about to be written whole (a book read from disk, a long chapter's layout)
// are worth having their pages populated by the kernel in one call first.

#include <cstddef>
#include <vector>

namespace platform {

// Populates the whole pages of [data, data + bytes) for writing, when that is worth a system
// call. Only a hint: where the kernel refuses, the writes fault the pages in as usual. Pages the
// range shares with other data are left alone (they are there already).
void PopulatePages(void* data, std::size_t bytes);

// Gives back the slack of a vector that is kept, unless that slack is small: copying megabytes
// to give back a little would hold them twice and fault in their pages again.
template <typename T>
void ShrinkToFit(std::vector<T>& items) {
    if (items.capacity() - items.size() > items.size() / 8) {
        items.shrink_to_fit();
    }
}

}  // namespace platform
