#pragma once

// An opened book: its container and the content documents of its spine, each parsed on first
// use (from any thread) and kept until let go of.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/book_styles.h"
#include "engine/dom.h"
#include "engine/package.h"

namespace engine {

class Book {
public:
    explicit Book(std::unique_ptr<Package> package);

    // Content documents in spine order (spine items without one, or naming one named before,
    // are left out).
    std::uint32_t itemCount() const { return static_cast<std::uint32_t>(items_.size()); }
    const std::string& itemPath(std::uint32_t item) const { return items_[item]->path; }
    // The item's document: whoever asks holds it as long as it uses it.
    std::shared_ptr<const Dom> dom(std::uint32_t item) const;
    // Parses the item's document before anyone asks for it, giving up as soon as `stop` is
    // set (its reader is closing): then nothing is kept, and the next to ask parses it.
    void parseAhead(std::uint32_t item, const std::atomic<bool>& stop) const;
    // Lets go of the item's document (a laid-out item not on show needs it only for what a
    // reader rarely does with it); it is parsed again when next asked for.
    void releaseDom(std::uint32_t item) const;
    // The size of the item's content document in bytes, known without reading it.
    std::uint64_t itemSize(std::uint32_t item) const {
        return package_->entrySize(items_[item]->path);
    }
    // The first item whose path is exactly `path`.
    std::optional<std::uint32_t> findItem(std::string_view path) const;
    // The size an image of the item declares in its header, in CSS pixels. Only the header's
    // bytes are inflated, and each picture's size is kept for the book (a chapter may show
    // thousands, and every layout asks again).
    std::optional<std::pair<float, float>> imageSize(std::uint32_t item,
                                                     const std::string& src) const;
    const Package& package() const { return *package_; }
    // The bytes of a picture the item refers to: a container file or a data URL. False when
    // it names nothing inside the book.
    bool imageBytes(std::uint32_t item, const std::string& src, std::string& out) const;
    // Notes (once per book) that a picture of the item cannot be found or read.
    void notePictureUnreadable(std::uint32_t item, const std::string& src) const;
    // Notes that a picture of the item is refused for what drawing it would cost.
    void notePictureTooCostly(std::uint32_t item, const std::string& src) const;
    // True when reading the size of a container file found it too costly to draw at any size
    // (its elements or entities, not its box): painting need not inflate it again to refuse it.
    bool pictureTooCostly(std::uint32_t item, const std::string& src) const;
    // The bytes of a container entry (fonts with their obfuscation undone).
    bool entryBytes(const std::string& path, std::string& out) const {
        return package_->readEntry(path, out);
    }

    // True when the package says the book reads right to left (see Package::rightToLeft).
    bool rightToLeft() const { return package_->rightToLeft(); }

    // The book's own style sheets, read as items ask for them.
    BookStyles& styles() const { return *styles_; }

private:
    void notePicture(const char* warning, std::uint32_t item, const std::string& src) const;
    struct Item;
    // The item's document, parsed when it is not yet (under its lock); null only when `stop`
    // was set.
    std::shared_ptr<const Dom> parsed(Item& item, const std::atomic<bool>& stop) const;

    struct Item {
        std::string path;
        bool picture = false;  // shown as an SVG page that holds it
        std::mutex mutex;      // one parse at a time; the others asking wait for it
        std::shared_ptr<const Dom> dom;
    };
    std::unique_ptr<Package> package_;
    std::vector<std::unique_ptr<Item>> items_;
    std::unique_ptr<BookStyles> styles_;
    mutable std::mutex imageSizesMutex_;
    mutable std::unordered_map<std::string, std::optional<std::pair<float, float>>> imageSizes_;
    mutable std::unordered_set<std::string> tooCostly_;  // container paths, as imageSizes_
};

}  // namespace engine
