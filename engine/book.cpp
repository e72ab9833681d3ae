#include "engine/book.h"

#include "engine/image_size.h"
#include "engine/url_text.h"

namespace engine {

Book::Book(std::unique_ptr<Package> package) : package_(std::move(package)) {
    for (const SpineItem& spine : package_->spine()) {
        if (spine.isContent) {
            auto item = std::make_unique<Item>();
            item->path = spine.path;
            items_.push_back(std::move(item));
        }
    }
}

const Dom& Book::dom(std::uint32_t index) const {
    Item& item = *items_[index];
    std::call_once(item.parsed, [&] {
        std::string bytes;
        package_->readEntry(item.path, bytes);
        item.dom = Dom::Parse(bytes);
    });
    return *item.dom;
}

std::optional<std::uint32_t> Book::findItem(std::string_view path) const {
    for (std::uint32_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->path == path) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::pair<float, float>> Book::imageSize(std::uint32_t item,
                                                       const std::string& src) const {
    auto resolved = ResolveReference(FolderOf(items_[item]->path), src);
    std::string bytes;
    if (!resolved || resolved->path.empty() || !package_->readEntry(resolved->path, bytes)) {
        return std::nullopt;
    }
    auto size = ImageSizeFromHeader(bytes);
    if (!size || size->first <= 0 || size->second <= 0) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<float>(size->first), static_cast<float>(size->second));
}

}  // namespace engine
