#pragma once

// A whole file mapped read-only. Reading a book into fresh memory wrote every byte twice (the
// buffer zeroed, then the copy out of the page cache): a mapping shares the page cache's pages,
// populated in one call. The bytes are the file's as long as the mapping lives, so map only files
// that are replaced by a rename, never rewritten in place (a file truncated under its mapping
// faults when its lost pages are read).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class MappedFile {
public:
    // The file's mapping; null when it is no regular file, is empty, or cannot be mapped.
    static std::unique_ptr<MappedFile> Open(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return {data_, size_}; }

private:
    MappedFile(const char* data, std::size_t size) : data_(data), size_(size) {}

    const char* data_;
    std::size_t size_;
};

}  // namespace platform
