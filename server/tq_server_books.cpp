// The session server's book files, reading positions and download records.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "server/tq_server.h"
#include "store/library_query.h"
#include "store/product.h"

// Returns "" for a null product. A sample has no book file of its own, so its file is named by the
// EAN of the sampled book, taken from its state. Every other product uses its own EAN.
std::string TQServer::GetBookEan(const Product* product) {
    if (product == nullptr) {
        return "";
    }
    // A sample is stored under the EAN of the book it samples, which its state carries.
    if (product->lockerItem() != nullptr && product->lockerItem()->isSample() &&
        product->productState() != nullptr) {
        return product->productState()->productEan();
    }
    return product->ean();
}

// This check keeps every book path inside Books. "978-0_Ab" passes. "../x" fails because '.' and
// '/' are outside the set. An empty EAN or one of 50 characters also fails.
bool TQServer::IsSafeEan(const std::string& ean) {
    return !ean.empty() && ean.size() <= kMaxEanLength &&
           std::all_of(ean.begin(), ean.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      c == '_' || c == '-';
           });
}

// The result is "" when the Books folder is unset or the EAN fails IsSafeEan. EAN "9781234" gives
// "<Books>/9781234.epub".
std::string TQServer::GetBookFilePath(const Product* product) const {
    const std::string ean = GetBookEan(product);
    if (booksFolder_.empty() || !IsSafeEan(ean)) {
        return "";
    }
    return platform::JoinPath(booksFolder_, ean + ".epub");
}

void TQServer::RemoveDownloadLeftovers() {
    if (booksFolder_.empty()) {
        return;
    }
    std::error_code error;
    // If the folder cannot be opened, `error` is set and the loop runs zero times, so nothing is
    // deleted.
    for (const auto& entry : std::filesystem::directory_iterator(booksFolder_, error)) {
        const std::string name = entry.path().filename().string();
        // The length must exceed 5, so a file named exactly ".part" stays. ".download" is matched
        // anywhere in the name, not only at its end.
        const bool partial = name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0;
        if ((partial || name.find(".download") != std::string::npos) &&
            entry.is_regular_file(error)) {
            platform::DeleteFile(entry.path().string());
        }
    }
}

bool TQServer::IsCurrentDownload(const Product* product) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return IsCurrentDownloadLocked(product);
}

// The caller must hold mutex_. A product counts as downloading when its own EAN, its book-file EAN
// (a sample's sampled book) or its locker item's EAN equals currentDownload_.
bool TQServer::IsCurrentDownloadLocked(const Product* product) const {
    if (currentDownload_.empty() || product == nullptr) {
        return false;
    }
    return product->ean() == currentDownload_ || GetBookEan(product) == currentDownload_ ||
           (product->lockerItem() != nullptr && product->lockerItem()->ean() == currentDownload_);
}

// Answers false during a download even if an older file exists, so a file being replaced is never
// reported as present.
bool TQServer::IsBookFilePresent(const Product* product) const {
    if (product == nullptr || IsCurrentDownload(product)) {
        return false;
    }
    const std::string path = GetBookFilePath(product);
    return !path.empty() && platform::FileExists(path);
}

void TQServer::DeleteBookFiles(const Product* product) {
    const std::string path = GetBookFilePath(product);
    if (path.empty()) {
        return;
    }
    platform::DeleteFile(path);
    // Drops the five characters of ".epub" to reach the sibling ".pdb" file of the same EAN.
    platform::DeleteFile(path.substr(0, path.size() - 5) + ".pdb");
}

bool TQServer::DeleteBookFile(const Product* product) {
    const std::string path = GetBookFilePath(product);
    if (path.empty()) {
        return false;
    }
    // Checked and removed under the lock that guards the current download, so a download
    // cannot start and put its new file in place between the two.
    std::lock_guard<std::mutex> lock(mutex_);
    if (IsCurrentDownloadLocked(product)) {
        return false;
    }
    struct stat info {};
    // Also succeeds when nothing exists at the path. lstat is used so that a dangling link still
    // counts as present.
    return platform::DeleteFile(path) || (::lstat(path.c_str(), &info) != 0 && errno == ENOENT);
}

int TQServer::GetBookFileSizeKB(const Product* product) const {
    if (product == nullptr || IsCurrentDownload(product)) {
        return 0;
    }
    const std::string path = GetBookFilePath(product);
    struct stat info {};
    // A directory or other non-regular entry counts as 0 KB.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    // Truncates to whole kilobytes: 1535 bytes gives 1.
    return static_cast<int>(info.st_size >> 10);
}

int TQServer::GetTotalBookSizeKB() const {
    int total = 0;
    for (const auto& product :
         LibraryQuery::getProducts(LOCKER_STATUS_ANY, PRODUCT_TYPE_ANY, SORT_NONE,
                                   SIDELOADED_EXCLUDED, SUBSCRIPTIONS_ANY)) {
        // Sideloaded products are skipped. A product being downloaded adds 0.
        total += GetBookFileSizeKB(product.get());
    }
    return total;
}

bool TQServer::SaveReadingPosition(const Product* product, const std::string& text) {
    if (product == nullptr) {
        return false;
    }
    ProductState* state = product->productState();
    std::unique_ptr<ProductState> loaded;
    // Without an attached state, the state is loaded by the locker item's EAN and owned by
    // `loaded` until return. GetReadingPosition uses the same lookup, so it reads back what was
    // saved here.
    if (state == nullptr && product->lockerItem() != nullptr) {
        loaded = ProductState::findByProductEan(product->lockerItem()->ean());
        state = loaded.get();
    }
    if (state == nullptr) {
        return false;
    }
    state->setReadingPosition(text);
    return state->saveLocalChange() == RC_OK;
}

std::string TQServer::GetReadingPosition(const Product* product) const {
    if (product == nullptr) {
        return "";
    }
    if (product->productState() != nullptr) {
        return product->productState()->readingPosition();
    }
    if (product->lockerItem() == nullptr) {
        return "";
    }
    const auto state = ProductState::findByProductEan(product->lockerItem()->ean());
    return state ? state->readingPosition() : "";
}

int TQServer::AddDownloadRecord(const std::string& ean) {
    std::lock_guard<std::mutex> lock(mutex_);
    DownloadRecord record;
    record.ean = ean;
    // Ids start at 1 and only grow, so 0 never names a record. An id is not reused after
    // TakeDownloadError erases its record.
    record.id = nextRecordId_++;
    records_.push_back(record);
    return record.id;
}

bool TQServer::GetDownloadEan(int id, std::string& ean) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const DownloadRecord& record : records_) {
        if (record.id == id) {
            ean = record.ean;
            return true;
        }
    }
    return false;
}

// For an unknown id the text is dropped without notice.
void TQServer::AppendDownloadError(int id, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (DownloadRecord& record : records_) {
        if (record.id == id) {
            record.error += text;
            return;
        }
    }
}

// Erases the record, so a second call with the same id returns "", and GetDownloadEan then fails
// for that id.
std::string TQServer::TakeDownloadError(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        if (it->id == id) {
            std::string error = std::move(it->error);
            records_.erase(it);
            return error;
        }
    }
    return "";
}
