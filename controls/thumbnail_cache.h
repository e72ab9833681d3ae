#pragma once

// Decoded covers, so that a row scrolled into view again is one copy instead of a file read,
// a decode and a scale. Bounded: the least recently shown picture goes first.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "controls/bitmap_buffer.h"

class CThumbnailCache {
public:
    struct Entry {
        CBitmapBuffer picture;   // as drawn into the caller's bitmap, transparency included
        std::wstring cacheFile;  // the image cache file it came from ("" for a Books file)
        std::int64_t touchedMs = 0;
    };

    explicit CThumbnailCache(size_t capacity) : capacity_(capacity) {}
    CThumbnailCache(const CThumbnailCache&) = delete;
    CThumbnailCache& operator=(const CThumbnailCache&) = delete;

    // The picture of (url, style), now the most recently used; null when not kept.
    Entry* Find(const std::wstring& url, int style);
    // Keeps a copy of `bitmap` for (url, style), dropping the least recently used beyond the
    // capacity. Null when no copy could be made.
    Entry* Add(const std::wstring& url, int style, const CBitmapBuffer& bitmap);
    void Clear();

    size_t Size() const { return entries_.size(); }

private:
    using Key = std::wstring;  // the style, a separator and the URL
    struct Item {
        Key key;
        Entry entry;
    };

    static Key MakeKey(const std::wstring& url, int style);

    size_t capacity_;
    std::list<Item> entries_;  // most recently used first
    std::unordered_map<Key, std::list<Item>::iterator> index_;
};

// Copies `from` (pixels, transparency and key colour) into `to`, which must have its size.
void CopyBitmap(const CBitmapBuffer& from, CBitmapBuffer& to);
