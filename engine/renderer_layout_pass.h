#pragma once

// What one layout of the book gathers, shared by the renderer's thread and the layout threads
// that go on behind it (renderer_layout.cpp).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/content_hash.h"
#include "engine/layout_builder.h"
#include "engine/renderer_impl.h"

namespace engine {

// What one layout of the book gathers, and how its items stand while the pool's threads lay
// them out behind the item on show.
struct RendererImpl::LayoutPass {
    explicit LayoutPass(const Book& b) : book(b) {}

    const Book& book;
    double dpi = 96;
    float em = 0;
    const StyleSheet* userSheet = nullptr;
    LayoutParams params;

    bool useCache = false;
    bool readCache = false;  // layouts kept for these keys are taken as they are
    ContentHash layoutKey;
    std::vector<std::string> cacheKeys;
    std::string countsKey;
    // Every item's screen count from the cache: the layouts themselves are read when needed.
    std::optional<std::vector<std::uint32_t>> counts;

    std::atomic<bool> laidOut{false};
    std::atomic<bool> outOfMemory{false};
    Position shownAnchor;
    std::uint32_t shownItem = 0;
    // The items the pool's threads take, in the order they take them.
    std::vector<std::uint32_t> order;

    // Per item: 0 waiting, 1 being laid out, 2 in the renderer's slots. A slot is written only
    // by the thread that took its item, and read by the renderer once it is 2.
    std::unique_ptr<std::atomic<char>[]> progress;
    std::mutex mutex;
    std::condition_variable itemDone;
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};  // every item is in its slot
    std::thread thread;                 // runs the pool for the items not on show
};

}  // namespace engine
