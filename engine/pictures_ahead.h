#pragma once

// Pictures decoded on a thread of their own while the painting thread lays out the item they
// are on: a cover's picture took as long to decode (7 ms) as its page's layout spent waiting
// for fontconfig to start, one after the other. The painting thread takes those its screen
// shows once the layout is done; the others are dropped, and a picture not yet begun by then
// is decoded when painted, as any other.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace engine {

class ImageCache;

class PicturesAhead {
public:
    // The picture, or null when it cannot be made (remembered as unreadable).
    using Decode = std::function<cairo_surface_t*()>;

    PicturesAhead() = default;
    ~PicturesAhead();
    PicturesAhead(const PicturesAhead&) = delete;
    PicturesAhead& operator=(const PicturesAhead&) = delete;

    // Decodes the picture under `key` behind the caller (once per key).
    void add(const std::string& key, Decode decode);

    // Waits for the pictures of `keys` among those added and hands them to `cache`; drops the
    // others, and the thread ends. Nothing is left to take afterwards.
    void handOver(const std::set<std::string>& keys, ImageCache& cache);

    // Drops every picture, waiting for the one under way.
    void drop();

    // True when no picture was added since the last hand-over.
    bool empty() const;

private:
    struct Picture {
        std::string key;
        Decode decode;
        cairo_surface_t* surface = nullptr;
        bool decoded = false;
    };

    void run();
    // Ends the thread once the pictures of `keys` are decoded; hands them to `cache`, if any.
    void finish(const std::set<std::string>& keys, ImageCache* cache);

    mutable std::mutex mutex_;
    std::condition_variable added_;
    std::vector<std::unique_ptr<Picture>> pictures_;
    std::size_t next_ = 0;  // the first picture the thread has not taken
    bool closing_ = false;
    std::set<std::string> wanted_;  // once closing: the pictures still worth decoding
    std::thread thread_;
};

}  // namespace engine
