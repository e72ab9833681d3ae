#pragma once

// The tidy walk of the image cache: deletes the cached files that were not used (by last
// access time) for longer than the cycle, and the cache folders it left empty.
//
// The root may be any folder the user configured, so the walk keeps to what the cache made:
// only the hash-named folders directly under the root, and in them only regular files. It
// never follows a symbolic link, never descends further, and leaves everything else alone.

#include <atomic>
#include <cstdint>
#include <string>

struct ImageCacheTidyCounts {
    int filesDeleted = 0;
    int foldersRemoved = 0;
};

// `nowUnixMs`: the time to measure ages against; `maxAgeMs`: the cycle. Ends early once
// `abort` is set.
ImageCacheTidyCounts TidyImageCache(const std::string& root, std::int64_t nowUnixMs,
                                    std::int64_t maxAgeMs, const std::atomic<bool>& abort);
