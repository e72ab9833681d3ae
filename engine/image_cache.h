#pragma once

// Decoded pictures kept for painting, scaled to their boxes, the least recently painted dropped
// first once they take more than a memory budget. Pictures are decoded when first painted
// (those of the screen a layout will show are decoded beside the layout and handed over).
// Used by one renderer on its painting thread, which lets go of the pictures a paint did not
// show, so repainting a screen decodes nothing and a book paged through holds only the
// pictures on show.

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>

typedef struct _cairo_surface cairo_surface_t;

namespace engine {

class ImageCache {
public:
    explicit ImageCache(std::size_t budgetBytes = 24u << 20) : budget_(budgetBytes) {}
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The picture under `key`, made by `make` when missing. A picture that could not be made
    // is remembered as such (null), so a broken picture is not decoded again on every paint.
    cairo_surface_t* get(const std::string& key, const std::function<cairo_surface_t*()>& make);

    // Takes a picture decoded elsewhere (null: one that could not be made), counted as asked
    // for; one already there under `key` is kept and `surface` destroyed.
    void put(const std::string& key, cairo_surface_t* surface);

    // Lets go of every picture `get` was not asked for since the last call.
    void dropUnused();

    std::size_t bytes() const { return bytes_; }

private:
    struct Entry {
        std::string key;
        cairo_surface_t* surface;
        std::size_t bytes;
        bool used = true;
    };
    cairo_surface_t* add(const std::string& key, cairo_surface_t* surface);
    void evict();

    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace engine
