#pragma once

// Layouts of items not on show, held serialized in a private file instead of in memory: a
// long book's layouts take megabytes and the reader shows one item at a time. The file is
// unlinked as soon as it is made (nothing is left behind, nobody else can open it); its pages
// are the system's file cache, which gives them up under pressure, where the same bytes in
// the heap would stay. Reading back checks everything, as for the layout cache.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "engine/item_layout.h"

namespace engine {

class LayoutSpill {
public:
    // Makes the file in `folder` (created when missing). Nowhere else: a folder that cannot
    // hold it leaves the layouts in memory, never in a file system the reader did not choose.
    explicit LayoutSpill(const std::string& folder);
    ~LayoutSpill();
    LayoutSpill(const LayoutSpill&) = delete;
    LayoutSpill& operator=(const LayoutSpill&) = delete;

    // False when there is no file: the caller keeps its layouts in memory.
    bool usable() const { return fd_ >= 0; }

    // Any thread. False when it could not be written: keep the layout.
    bool store(std::uint32_t item, const ItemLayout& layout);
    // Any thread. Takes the layout (moved from) to write it on the spill's own thread, so that
    // the thread that made it goes on at once; `also`, when given, is done with it there first
    // (and is still done when the spill closes before the layout is written). A load of it
    // waits for the write (and finds nothing when the write failed). False, the layout left
    // as it was, when there is no file or no thread.
    bool storeLater(std::uint32_t item, ItemLayout& layout,
                    std::function<void(const ItemLayout&)> also = nullptr);
    bool has(std::uint32_t item) const;
    // Any thread. Nullopt when it cannot be read back or is not sound.
    std::optional<ItemLayout> load(std::uint32_t item) const;

private:
    bool write(std::uint32_t item, const ItemLayout& layout);
    bool storeInPieces(std::uint32_t item, const ItemLayout& layout);
    void writePending();
    // Later layouts of an item replace earlier ones still waiting (their `also` too: the
    // later one is done as well).
    void dropPendingLocked(std::uint32_t item);
    bool pendingLocked(std::uint32_t item) const;
    int fd_ = -1;
    mutable std::mutex mutex_;
    mutable std::condition_variable written_;
    struct Pending {
        std::uint32_t item;
        ItemLayout layout;
        std::function<void(const ItemLayout&)> also;
    };
    std::deque<Pending> pending_;
    std::optional<std::uint32_t> writing_;  // taken from pending_, being written
    bool writerRunning_ = false;
    std::thread writer_;
    std::uint64_t end_ = 0;
    std::unordered_map<std::uint32_t, std::pair<std::uint64_t, std::uint64_t>> records_;
};

}  // namespace engine
