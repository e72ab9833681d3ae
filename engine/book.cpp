#include "engine/book.h"

#include <cctype>
#include <unordered_set>

#include "engine/image_decoder.h"
#include "engine/svg_cost.h"
#include "engine/url_text.h"

namespace engine {

namespace {

// What one content document may inflate to: a zip entry of under a megabyte can hold hundreds
// of megabytes of text, and a document costs its parse and layout many times its size.
constexpr std::uint64_t kMaxContentBytes = 64u << 20;

// What is inflated of a picture to read its size: its first bytes, then more for a JPEG whose
// metadata segments come first. (Inflating the whole of childrens-literature's 41 KB cover and
// checking it took a millisecond before the first screen's picture could be decoded.)
constexpr std::size_t kImageStartBytes = 4u << 10;
constexpr std::size_t kImageHeaderBytes = 64u << 10;

// A picture of the spine as a document: an SVG page that holds only it, which the layout
// scales to the screen. Its file name is escaped whole (a colon would read as a scheme).
std::string PicturePage(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string href;
    for (unsigned char c : path.substr(path.rfind('/') + 1)) {
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '~') {
            href += static_cast<char>(c);
        } else {
            href += '%';
            href += kHex[c >> 4];
            href += kHex[c & 15];
        }
    }
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
           "<image xlink:href=\"" +
           href + "\"/></svg>";
}

}  // namespace

Book::Book(std::unique_ptr<Package> package) : package_(std::move(package)) {
    styles_ = std::make_unique<BookStyles>([this](const std::string& path, std::string& out) {
        return package_->readEntry(path, out);
    });
    // Fixed-layout books are laid out as reflowable text, and the error list says so.
    std::string opf;
    if (package_->readEntry(package_->packagePath(), opf) &&
        opf.find("pre-paginated") != std::string::npos) {
        styles_->note("W_PKG_FIXED_LAYOUT_AS_REFLOWABLE " + package_->packagePath());
    }
    // A document is in the spine once, also when two items of the manifest name it: where it
    // was first named, where its links and locations lead.
    for (const std::string& path : package_->repeatedSpineItems()) {
        styles_->note("W_PKG_SPINE_REPEATED " + path);
    }
    std::unordered_set<std::string> named;
    for (const SpineItem& spine : package_->spine()) {
        if (!spine.isContent) {
            continue;
        }
        if (!named.insert(spine.path).second) {
            styles_->note("W_PKG_SPINE_REPEATED " + spine.path);
            continue;
        }
        auto item = std::make_unique<Item>();
        item->path = spine.path;
        item->picture = spine.isPicture;
        items_.push_back(std::move(item));
    }
}

std::shared_ptr<const Dom> Book::dom(std::uint32_t index) const {
    static const std::atomic<bool> kNever{false};
    Item& item = *items_[index];
    std::lock_guard lock(item.mutex);
    return parsed(item, kNever);
}

void Book::parseAhead(std::uint32_t index, const std::atomic<bool>& stop) const {
    Item& item = *items_[index];
    std::lock_guard lock(item.mutex);
    parsed(item, stop);
}

std::shared_ptr<const Dom> Book::parsed(Item& item, const std::atomic<bool>& stop) const {
    if (item.picture && !item.dom) {
        item.dom = Dom::Parse(PicturePage(item.path));
    } else if (!item.dom) {
        std::string bytes;
        if (package_->entrySize(item.path) > kMaxContentBytes) {
            styles_->note("W_CONTENT_TOO_LARGE " + item.path);
        } else {
            package_->readEntry(item.path, bytes);
        }
        // An SVG page too costly to draw is not read whole either: its root alone keeps the
        // page and its size.
        if (IsSvg(bytes) && SvgTooCostly(bytes)) {
            styles_->note("W_IMAGE_TOO_COMPLEX " + item.path + " " + item.path);
            bytes = SvgWithoutContent(bytes);
        }
        std::unique_ptr<Dom> dom = Dom::Parse(bytes, stop);
        if (!dom) {
            return nullptr;
        }
        if (dom->parsedAsHtml() && !bytes.empty()) {
            styles_->note("W_CONTENT_NOT_WELL_FORMED " + item.path);
        }
        if (dom->attributesCapped()) {
            styles_->note("W_CONTENT_TOO_MANY_ATTRIBUTES " + item.path);
        }
        item.dom = std::move(dom);
    }
    return item.dom;
}

void Book::releaseDom(std::uint32_t index) const {
    Item& item = *items_[index];
    std::shared_ptr<const Dom> released;
    std::lock_guard lock(item.mutex);
    released.swap(item.dom);  // freed once the lock is let go, or by its last holder
}

std::optional<std::uint32_t> Book::findItem(std::string_view path) const {
    for (std::uint32_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->path == path) {
            return i;
        }
    }
    return std::nullopt;
}

bool Book::imageBytes(std::uint32_t item, const std::string& src, std::string& out) const {
    if (src.compare(0, 5, "data:") == 0) {
        auto data = ParseDataUrl(src);
        if (!data) {
            return false;
        }
        out = std::move(data->second);
        return true;
    }
    auto resolved = ResolveReference(FolderOf(items_[item]->path), src);
    return resolved && !resolved->path.empty() && package_->readEntry(resolved->path, out);
}

std::optional<std::pair<float, float>> Book::imageSize(std::uint32_t item,
                                                       const std::string& src) const {
    std::optional<std::pair<float, float>> size;
    auto resolved = src.compare(0, 5, "data:") == 0
                        ? std::nullopt
                        : ResolveReference(FolderOf(items_[item]->path), src);
    if (!resolved || resolved->path.empty()) {
        std::string bytes;
        if (imageBytes(item, src, bytes)) {
            size = IntrinsicImageSize(bytes);
            if (!size && IsSvg(bytes) && SvgTooCostly(bytes)) {
                notePictureTooCostly(item, src);
            }
        }
    } else {
        {
            std::lock_guard lock(imageSizesMutex_);
            auto known = imageSizes_.find(resolved->path);
            if (known != imageSizes_.end()) {
                return known->second;
            }
        }
        // Raster headers lie in the first bytes (a JPEG's after its metadata segments); an SVG
        // is read whole.
        std::string bytes;
        bool read = false;
        bool whole = false;
        for (std::size_t limit : {kImageStartBytes, kImageHeaderBytes}) {
            read = package_->readEntryStart(resolved->path, limit, bytes);
            whole = read && bytes.size() < limit;
            if (read && (whole || !IsSvg(bytes))) {
                size = IntrinsicImageSize(bytes);
            }
            if (!read || size || whole) {
                break;
            }
        }
        if (read) {
            if (!size && !whole && package_->readEntry(resolved->path, bytes)) {
                size = IntrinsicImageSize(bytes);
            }
            if (!size && IsSvg(bytes) && SvgTooCostly(bytes)) {
                notePictureTooCostly(item, src);
                std::lock_guard lock(imageSizesMutex_);
                tooCostly_.insert(resolved->path);
            }
        }
        std::lock_guard lock(imageSizesMutex_);
        imageSizes_.emplace(resolved->path, size);
    }
    if (!size) {
        notePictureUnreadable(item, src);
    }
    return size;
}

bool Book::pictureTooCostly(std::uint32_t item, const std::string& src) const {
    if (src.compare(0, 5, "data:") == 0) {
        return false;
    }
    auto resolved = ResolveReference(FolderOf(items_[item]->path), src);
    if (!resolved || resolved->path.empty()) {
        return false;
    }
    std::lock_guard lock(imageSizesMutex_);
    return tooCostly_.count(resolved->path) > 0;
}

void Book::notePictureUnreadable(std::uint32_t item, const std::string& src) const {
    notePicture("W_IMAGE_UNREADABLE", item, src);
}

void Book::notePictureTooCostly(std::uint32_t item, const std::string& src) const {
    notePicture("W_IMAGE_TOO_COMPLEX", item, src);
}

void Book::notePicture(const char* warning, std::uint32_t item, const std::string& src) const {
    // Named as the container knows it; a data URL by its start (it can be megabytes).
    std::string name = src.compare(0, 5, "data:") == 0 ? src.substr(0, 40) + "..." : src;
    if (auto resolved = ResolveReference(FolderOf(items_[item]->path), src);
        resolved && !resolved->path.empty()) {
        name = resolved->path;
    }
    styles_->note(warning + (" " + items_[item]->path) + " " + name);
}

}  // namespace engine
