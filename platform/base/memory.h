#pragma once

// Fresh memory is faulted in a page at a time by its first write, 10-40 us a page on a loaded
// machine: megabytes about to be written whole (a book read from disk, a long chapter's layout)
// are worth having their pages populated by the kernel in one call first.

#include <cstddef>

namespace platform {

// Populates the whole pages of [data, data + bytes) for writing, when that is worth a system
// call. Only a hint: where the kernel refuses, the writes fault the pages in as usual. Pages the
// range shares with other data are left alone (they are there already).
void PopulatePages(void* data, std::size_t bytes);

}  // namespace platform
