#pragma once

// The zip container of a book, read in place from its bytes: the central directory once, an
// entry when asked (stored or deflated, its size and CRC checked). A book's zip is outside
// input: every offset and size is checked against the bytes before use. EPUB containers use
// only stored and deflated entries; anything else (other methods, encryption, archives split
// over disks) is refused. Read-only once opened, so any thread may read entries at once.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

class ZipArchive {
public:
    // Reads the directory of `bytes`, which must outlive the archive. False when they are no
    // readable zip.
    bool open(std::string_view bytes);

    bool has(const std::string& name) const { return entries_.count(name) != 0; }
    // The entry's uncompressed size; 0 when missing.
    std::uint64_t size(const std::string& name) const;
    // The entry's bytes; false when missing, larger than `maxSize`, or unreadable.
    bool read(const std::string& name, std::string& out, std::uint64_t maxSize) const;

private:
    struct Entry {
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
        std::uint64_t localHeader = 0;
        std::uint32_t crc = 0;
        std::uint16_t method = 0;
        std::uint16_t flags = 0;
    };
    std::string_view bytes_;
    std::unordered_map<std::string, Entry> entries_;  // the first entry of a name wins
};

}  // namespace engine
