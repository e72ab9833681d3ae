#pragma once

// A zip archive read in place from bytes in memory (a book's mapping): the central directory
// is read once when the archive opens, and an entry is inflated straight into its reader's
// string. What an EPUB container may hold is read: stored and deflated entries, with Zip64
// sizes and offsets. An encrypted entry, or one packed another way, is unreadable.
//
// Reading keeps no state, so any number of threads may read entries at once.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

class ZipArchive {
public:
    static constexpr std::uint16_t kStored = 0;
    static constexpr std::uint16_t kDeflated = 8;

    struct Entry {
        std::uint64_t size = 0;        // as read
        std::uint64_t packedSize = 0;  // as stored
        std::uint64_t localHeader = 0;
        std::uint32_t crc = 0;
        std::uint16_t method = 0;
        std::uint16_t nameLength = 0;  // as stored, for the local header's check
        bool encrypted = false;
    };

    // The archive over `bytes`, which must outlive it; null when they hold no readable
    // directory (no end record, a directory outside the bytes, an entry cut short, a name
    // given twice, more than 262,144 entries, or parts on other disks).
    static std::unique_ptr<ZipArchive> Open(std::string_view bytes);

    // The entry of that name (UTF-8; names stored in the DOS code page are converted), or null.
    const Entry* find(const std::string& name) const;

    // Reads the entry's first `limit` bytes (all of them by default) into `out`. False, with
    // `out` empty, when the entry is encrypted or packed another way, its data lies outside
    // the archive, its local header does not match the directory, or its data does not
    // inflate to the size (and, read whole, the checksum) the directory gives.
    bool read(const Entry& entry, std::string& out, std::uint64_t limit = ~std::uint64_t{0}) const;

    std::size_t entryCount() const { return entries_.size(); }

    // 32 hex digits that change whenever what the entries hold changes, read from the
    // directory alone: every entry's name, sizes, checksum and place, and the archive's size.
    // Reading every byte of a large book to tell it apart cost more than opening it (the first
    // touch of each page of a mapping is dear), and an entry that was rewritten has a new
    // checksum or size. Entry data that no longer match their checksum read as missing.
    std::string contentIdentity() const;

private:
    explicit ZipArchive(std::string_view bytes) : bytes_(bytes) {}
    bool readDirectory();

    std::string_view bytes_;
    std::uint64_t directoryStart_ = 0;  // entries' data lie before it
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace engine
