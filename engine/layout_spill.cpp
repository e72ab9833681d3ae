/*
 * Keeps serialized layouts in one unnamed temporary file, with records_ mapping each item to the
 * offset and length of its last completed write. store writes on the calling thread; storeLater
 * queues the layout for a single background thread that drains pending_ and then ends, restarted
 * by the next storeLater. Offsets come from end_, which only grows, so concurrent positional
 * writes land in separate stretches. load and has look at pending_ and writing_ under mutex_, and
 * load waits on written_ until the item is no longer pending, so it never reads a record about to
 * be replaced.
 */
#include "engine/layout_spill.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>

#include "engine/layout_serializer.h"

namespace engine {

namespace {

// A layout larger than this is written as it is serialized rather than made whole first: a
// chapter of one enormous paragraph would otherwise be held twice.
constexpr std::size_t kStreamAbove = 8u << 20;

// Returns a descriptor for a file without a name in `folder`, which disappears when closed, or -1;
// with -1 in fd_ every store and load fails.
int OpenUnlinked(const std::string& folder) {
    if (folder.empty()) {
        return -1;
    }
    std::error_code ignored;
    // Errors are ignored: if the folder cannot be made, open and the fallback both fail.
    std::filesystem::create_directories(folder, ignored);
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return fd;
    }
    // File systems without O_TMPFILE: a fresh name, unlinked at once.
    std::string name = folder + "/.layouts-XXXXXX";
    // mkostemp replaces the XXXXXX with a unique suffix and creates the file; unlinking at once
    // leaves only the descriptor.
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
        unlink(name.c_str());
    }
    return fd;
}

// Writes at an explicit offset, looping over short writes and retrying on EINTR; a zero-byte write
// counts as failure so the loop cannot spin.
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

// The queue is taken first, so the writer thread finishes only what it already holds and then
// finds the queue empty; leftover layouts get just their `also` callbacks.
LayoutSpill::~LayoutSpill() {
    std::deque<Pending> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        left.swap(pending_);
    }
    if (writer_.joinable()) {
        writer_.join();
    }
    // Nobody reads them from here any more; what else was to be done with them is done.
    for (Pending& pending : left) {
        if (pending.also) {
            pending.also(pending.layout);
        }
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool LayoutSpill::store(std::uint32_t item, const ItemLayout& layout) {
    if (fd_ < 0) {
        return false;
    }
    {
        // An older layout of the item still to be written must not land after this one.
        std::unique_lock<std::mutex> lock(mutex_);
        // A queued older layout is discarded; then the call waits while the writer thread is
        // writing this same item.
        dropPendingLocked(item);
        written_.wait(lock, [&] { return writing_ != item; });
    }
    return write(item, layout);
}

// Small layouts are serialized whole, given a fresh stretch at end_, written outside the lock and
// recorded only after every byte is in the file; a failed write leaves an unused gap.
bool LayoutSpill::write(std::uint32_t item, const ItemLayout& layout) {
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

// Moves the layout into the queue and leaves the caller's empty; `also` runs on the writer thread
// just before the write. False only without a file or when no thread can be started.
bool LayoutSpill::storeLater(std::uint32_t item, ItemLayout& layout,
                             std::function<void(const ItemLayout&)> also) {
    if (fd_ < 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!writerRunning_) {
        // The last writer has ended, or is about to: it holds nothing.
        if (writer_.joinable()) {
            writer_.join();
        }
        try {
            writer_ = std::thread([this] { writePending(); });
        } catch (const std::system_error&) {
            return false;
        }
        writerRunning_ = true;
    }
    dropPendingLocked(item);  // written after it, this one would replace it
    pending_.push_back({item, std::move(layout), std::move(also)});
    layout = ItemLayout();
    return true;
}

void LayoutSpill::writePending() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!pending_.empty()) {
        Pending pending = std::move(pending_.front());
        pending_.pop_front();
        // writing_ keeps store and load waiting while this item is out of the queue but not yet
        // recorded.
        writing_ = pending.item;
        lock.unlock();
        // A failed write leaves no record: the load finds nothing and the caller lays out again.
        try {
            if (pending.also) {
                pending.also(pending.layout);
            }
            write(pending.item, pending.layout);
        } catch (const std::bad_alloc&) {
        }
        pending = {};
        lock.lock();
        writing_.reset();
        written_.notify_all();
    }
    // Cleared under the lock as the queue is found empty, so any later storeLater starts a new
    // thread.
    writerRunning_ = false;
}

void LayoutSpill::dropPendingLocked(std::uint32_t item) {
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [item](const Pending& pending) { return pending.item == item; }),
                   pending_.end());
}

bool LayoutSpill::pendingLocked(std::uint32_t item) const {
    if (writing_ == item) {
        return true;
    }
    return std::any_of(pending_.begin(), pending_.end(),
                       [item](const Pending& pending) { return pending.item == item; });
}

// Serializes twice: the first pass only counts bytes so the stretch can be reserved, the second
// writes each piece at its place; a second pass longer than the first, a refused piece or a short
// total leaves no record.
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
    return records_.count(item) != 0 || pendingLocked(item);
}

std::optional<ItemLayout> LayoutSpill::load(std::uint32_t item) const {
    std::pair<std::uint64_t, std::uint64_t> record;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits until the item is neither queued nor being written, so the record taken below is
        // the latest.
        written_.wait(lock, [&] { return !pendingLocked(item); });
        auto found = records_.find(item);
        if (fd_ < 0 || found == records_.end()) {
            return std::nullopt;
        }
        record = found->second;
    }
    std::uint64_t offset = record.first;
    // The offset advances with each piece the deserializer asks for, so the stretch is read in
    // order without being held whole.
    return DeserializeLayout(record.second, [&](char* to, std::size_t n) {
        bool read = ReadAll(fd_, to, n, offset);
        offset += n;
        return read;
    });
}

}  // namespace engine
