#pragma once

// The EPUB container: the zip over the book's bytes, container.xml, the package document's
// manifest and spine.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/byte_stream.h"
#include "engine/zip_archive.h"

namespace engine {

struct SpineItem {
    std::string path;  // container path, decoded: of the item's fallback when that is shown
    std::string mediaType;
    bool isContent = false;  // an XHTML, HTML or SVG content document (itself or its fallback)
    bool isPicture = false;  // or a picture the engine can show (a PNG, JPEG, GIF or WebP page)
};

class Package {
public:
    // Opens the container; nullopt with `error` set (an engine error code and detail) when the
    // bytes are no readable EPUB.
    static std::unique_ptr<Package> Open(StreamBytes bytes, std::string& error);

    const std::vector<SpineItem>& spine() const { return spine_; }
    // The items the spine names more than once (each is in the spine where first named).
    const std::vector<std::string>& repeatedSpineItems() const { return repeatedSpineItems_; }
    // The container paths of the manifest's style sheets, in the package document's order.
    const std::vector<std::string>& styleSheets() const { return styleSheets_; }
    const std::string& packagePath() const { return packagePath_; }
    // Reads one entry by container path; thread-safe. False when missing or unreadable.
    bool readEntry(const std::string& path, std::string& out) const;
    // Reads at most the first `limit` bytes of an entry (a picture's header), inflating no
    // more than those; thread-safe. False when missing or unreadable.
    bool readEntryStart(const std::string& path, std::size_t limit, std::string& out) const;
    // Bytes inflated from the container so far, for tests.
    std::uint64_t inflatedBytes() const { return inflated_.load(); }
    bool hasEntry(const std::string& path) const;
    // True when the entry is a picture whose header the engine reads (so it can show it).
    bool isReadablePicture(const std::string& path) const;
    // True when the spine turns its pages right to left, or says nothing and the book's
    // language (its first dc:language) is written right to left.
    bool rightToLeft() const { return rightToLeft_; }
    // What tells this container's contents from any other's (`ZipArchive::contentIdentity`).
    std::string contentIdentity() const { return archive_->contentIdentity(); }
    // The entry's size once read, from the zip directory (0 when missing); thread-safe.
    std::uint64_t entrySize(const std::string& path) const;

private:
    Package() = default;
    bool readStored(const std::string& path, std::string& out,
                    std::uint64_t limit = ~std::uint64_t{0}) const;

    StreamBytes bytes_;
    std::unique_ptr<ZipArchive> archive_;
    std::string packagePath_;
    std::vector<SpineItem> spine_;
    std::vector<std::string> repeatedSpineItems_;
    std::vector<std::string> styleSheets_;
    std::map<std::string, std::string> obfuscated_;  // container path -> obfuscation scheme
    std::string uniqueIdentifier_;                   // the package's unique identifier
    std::string adobeIdentifier_;                    // the identifier that is a UUID
    bool rightToLeft_ = false;
    mutable std::atomic<std::uint64_t> inflated_{0};
};

}  // namespace engine
