/*
 * Least-recently-used cache of bitmap copies: a list keeps items most recent first, and a map
 * finds each item by its key. Find splices a hit to the front, which leaves the map's iterators
 * valid. Add replaces any item with the same key and trims from the back.
 */
#include "controls/thumbnail_cache.h"

// The style comes before the URL: style 3 and URL a.png give "3|a.png". A number holds no '|', so
// two keys never collide.
CThumbnailCache::Key CThumbnailCache::MakeKey(const std::wstring& url, int style) {
    return std::to_wstring(style) + L'|' + url;
}

CThumbnailCache::Entry* CThumbnailCache::Find(const std::wstring& url, int style) {
    const auto found = index_.find(MakeKey(url, style));
    if (found == index_.end()) {
        return nullptr;
    }
    entries_.splice(entries_.begin(), entries_, found->second);
    return &found->second->entry;
}

CThumbnailCache::Entry* CThumbnailCache::Add(const std::wstring& url, int style,
                                             const CBitmapBuffer& bitmap) {
    if (capacity_ == 0) {
        return nullptr;
    }
    Key key = MakeKey(url, style);
    if (const auto found = index_.find(key); found != index_.end()) {
        entries_.erase(found->second);
        index_.erase(found);
    }
    entries_.emplace_front();
    Item& item = entries_.front();
    if (!item.entry.picture.Create(bitmap.GetWidth(), bitmap.GetHeight(), nullptr)) {
        entries_.pop_front();
        return nullptr;
    }
    CopyBitmap(bitmap, item.entry.picture);
    item.key = key;
    index_.emplace(std::move(key), entries_.begin());
    // The new item is at the front, so with a capacity of at least 1 it survives and its address
    // can be returned.
    while (entries_.size() > capacity_) {
        index_.erase(entries_.back().key);
        entries_.pop_back();
    }
    return &item.entry;
}

void CThumbnailCache::Clear() {
    index_.clear();
    entries_.clear();
}

void CopyBitmap(const CBitmapBuffer& from, CBitmapBuffer& to) {
    BitBlt(to.m_hDC, 0, 0, from.GetWidth(), from.GetHeight(), from.m_hDC, 0, 0, SRCCOPY);
    to.m_bTransparent = from.m_bTransparent;
    to.m_keyColour = from.m_keyColour;
}
