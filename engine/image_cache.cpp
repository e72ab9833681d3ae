/*
 * Keeps decoded pictures in a list ordered most recently used first, plus a map from key to list
 * node, so a hit moves its node to the front without a search. Each entry costs its surface's
 * stride times height, plus its key length and a fixed 64 bytes. A null surface is also stored and
 * counted, so a failed picture is remembered. add pushes to the front and evict trims from the
 * back. dropUnused clears each entry's used flag, so a picture survives it only if get or put
 * touched it since the last call.
 */
#include "engine/image_cache.h"

#include <cairo.h>

namespace engine {

ImageCache::~ImageCache() {
    for (Entry& entry : entries_) {
        if (entry.surface) {
            cairo_surface_destroy(entry.surface);
        }
    }
}

cairo_surface_t* ImageCache::get(const std::string& key,
                                 const std::function<cairo_surface_t*()>& make) {
    auto found = index_.find(key);
    if (found != index_.end()) {
        // splice relinks the node in place, so the iterator stored in index_ stays valid.
        entries_.splice(entries_.begin(), entries_, found->second);
        found->second->used = true;
        return found->second->surface;
    }
    return add(key, make());
}

void ImageCache::put(const std::string& key, cairo_surface_t* surface) {
    auto found = index_.find(key);
    if (found != index_.end()) {
        found->second->used = true;
        if (surface) {
            cairo_surface_destroy(surface);
        }
        return;
    }
    add(key, surface);
}

cairo_surface_t* ImageCache::add(const std::string& key, cairo_surface_t* surface) {
    std::size_t bytes = key.size() + 64;
    if (surface) {
        bytes += static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
                 static_cast<std::size_t>(cairo_image_surface_get_height(surface));
    }
    entries_.push_front({key, surface, bytes, true});
    index_[key] = entries_.begin();
    bytes_ += bytes;
    evict();
    return surface;
}

void ImageCache::dropUnused() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->used) {
            it->used = false;
            ++it;
            continue;
        }
        bytes_ -= it->bytes;
        if (it->surface) {
            cairo_surface_destroy(it->surface);
        }
        index_.erase(it->key);
        it = entries_.erase(it);
    }
}

void ImageCache::evict() {
    // The picture just added stays even when it alone is over budget: it is being painted.
    while (bytes_ > budget_ && entries_.size() > 1) {
        Entry& last = entries_.back();
        bytes_ -= last.bytes;
        if (last.surface) {
            cairo_surface_destroy(last.surface);
        }
        index_.erase(last.key);
        entries_.pop_back();
    }
}

}  // namespace engine
