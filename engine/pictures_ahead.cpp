/*
 * Decodes pictures on a single worker thread that the first `add` starts, while the caller goes on
 * with other work. Both `handOver` and `drop` go through `finish`, which sets `closing_` and the
 * wanted keys, wakes and joins the thread, puts the wanted decoded surfaces in the cache and
 * destroys the rest. The mutex guards the queue, `next_`, `closing_` and `wanted_`, but a decode
 * runs with it released. After `finish` the queue is empty and the thread has ended, so a later
 * `add` starts a new one.
 */
#include "engine/pictures_ahead.h"

#include <cairo.h>

#include <new>
#include <system_error>

#include "engine/image_cache.h"

namespace engine {

PicturesAhead::~PicturesAhead() {
    drop();
}

void PicturesAhead::add(const std::string& key, Decode decode) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& picture : pictures_) {
        if (picture->key == key) {
            return;
        }
    }
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread could be started, so the picture is not queued.
            return;  // painted as it comes
        }
    }
    pictures_.push_back(std::make_unique<Picture>(Picture{key, std::move(decode)}));
    added_.notify_one();
}

void PicturesAhead::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Once closing, the thread keeps going until every queued picture is taken; it returns
        // only when none is left.
        added_.wait(lock, [&] { return closing_ || next_ < pictures_.size(); });
        if (next_ == pictures_.size()) {
            return;
        }
        // Each picture is held by a unique_ptr, so this reference stays valid while unlocked even
        // if `add` grows the vector.
        Picture& picture = *pictures_[next_++];
        // Once closing, pictures the hand-over does not want are skipped, but wanted ones not yet
        // begun are still decoded here.
        if (closing_ && wanted_.count(picture.key) == 0) {
            continue;
        }
        // Unlocked so `add` can queue more pictures while this one decodes.
        lock.unlock();
        cairo_surface_t* surface = nullptr;
        bool decoded = false;
        try {
            surface = picture.decode();
            decoded = true;
        } catch (const std::bad_alloc&) {
            // Decoded again when painted, where running out of memory is told of.
        }
        lock.lock();
        picture.surface = surface;
        picture.decoded = decoded;
    }
}

void PicturesAhead::handOver(const std::set<std::string>& keys, ImageCache& cache) {
    finish(keys, &cache);
}

bool PicturesAhead::empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_.empty();
}

void PicturesAhead::drop() {
    finish({}, nullptr);
}

void PicturesAhead::finish(const std::set<std::string>& keys, ImageCache* cache) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        wanted_ = keys;
    }
    added_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
    for (const auto& picture : pictures_) {
        // A decode that ran and returned null is still handed over; one that ran out of memory
        // stays undecoded and is dropped.
        if (cache && picture->decoded && keys.count(picture->key) > 0) {
            cache->put(picture->key, picture->surface);
        } else if (picture->surface) {
            cairo_surface_destroy(picture->surface);
        }
    }
    pictures_.clear();
    next_ = 0;
    closing_ = false;
    wanted_.clear();
}

}  // namespace engine
