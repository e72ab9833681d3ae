#include "engine/layout_spill.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "engine/layout_serializer.h"

namespace engine {

namespace {

// A layout larger than this is written as it is serialized rather than made whole first: a
// chapter of one enormous paragraph would otherwise be held twice.
constexpr std::size_t kStreamAbove = 8u << 20;

int OpenUnlinked(const std::string& folder) {
    if (folder.empty()) {
        return -1;
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return fd;
    }
    // File systems without O_TMPFILE: a fresh name, unlinked at once.
    std::string name = folder + "/.layouts-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
        unlink(name.c_str());
    }
    return fd;
}

bool WriteAll(int fd, std::string_view bytes, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote =
            pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool ReadAll(int fd, char* to, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = pread(fd, to + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

LayoutSpill::LayoutSpill(const std::string& folder) : fd_(OpenUnlinked(folder)) {}

LayoutSpill::~LayoutSpill() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool LayoutSpill::store(std::uint32_t item, const ItemLayout& layout) {
    if (fd_ < 0) {
        return false;
    }
    if (LayoutSizeEstimate(layout) > kStreamAbove) {
        return storeInPieces(item, layout);
    }
    std::string bytes = SerializeLayout(layout);
    std::uint64_t offset;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        offset = end_;
        end_ += bytes.size();
    }
    // Each layout has its own stretch of the file: threads write side by side.
    if (!WriteAll(fd_, bytes, offset)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    records_[item] = {offset, bytes.size()};
    return true;
}

bool LayoutSpill::storeInPieces(std::uint32_t item, const ItemLayout& layout) {
    std::uint64_t size = 0;
    SerializeLayout(layout, [&size](std::string_view piece) {
        size += piece.size();
        return true;
    });
    std::uint64_t offset;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        offset = end_;
        end_ += size;
    }
    std::uint64_t written = 0;
    const bool whole = SerializeLayout(layout, [&](std::string_view piece) {
        if (written + piece.size() > size || !WriteAll(fd_, piece, offset + written)) {
            return false;
        }
        written += piece.size();
        return true;
    });
    if (!whole || written != size) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    records_[item] = {offset, size};
    return true;
}

bool LayoutSpill::has(std::uint32_t item) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.count(item) != 0;
}

std::optional<ItemLayout> LayoutSpill::load(std::uint32_t item) const {
    std::pair<std::uint64_t, std::uint64_t> record;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = records_.find(item);
        if (fd_ < 0 || found == records_.end()) {
            return std::nullopt;
        }
        record = found->second;
    }
    std::uint64_t offset = record.first;
    return DeserializeLayout(record.second, [&](char* to, std::size_t n) {
        bool read = ReadAll(fd_, to, n, offset);
        offset += n;
        return read;
    });
}

}  // namespace engine
