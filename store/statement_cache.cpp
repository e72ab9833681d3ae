/*
 * Keeps reset statements in a list, newest at the front, with a multimap from SQL text to list
 * positions, so one text can hold several handles. take removes an entry and hands its handle
 * over, give resets the handle and puts it in front, and eviction finalizes from the back.
 */
#include "store/statement_cache.h"

#include <sqlite3.h>

// Removes the entry from both the list and the index, so the handle is the caller's alone. With
// two handles for the same text, whichever one the multimap finds is the one returned.
sqlite3_stmt* StatementCache::take(const std::string& sql) {
    const auto found = index_.find(sql);
    if (found == index_.end()) {
        return nullptr;
    }
    sqlite3_stmt* handle = found->second->handle;
    entries_.erase(found->second);
    index_.erase(found);
    return handle;
}

void StatementCache::give(const std::string& sql, sqlite3_stmt* handle) {
    // A capacity of 0 turns reuse off: the handle is finalized without entering the list.
    if (capacity_ == 0) {
        sqlite3_finalize(handle);
        return;
    }
    // A reset statement holds no read or write lock and forgets its last row; cleared
    // bindings make it bind exactly like a freshly compiled one.
    sqlite3_reset(handle);
    sqlite3_clear_bindings(handle);
    entries_.push_front(Entry{sql, handle});
    index_.emplace(sql, entries_.begin());
    // Evicting after the push means that with capacity 2 and two kept, giving a third finalizes
    // the oldest, not the new one.
    evictBeyond(capacity_);
}

void StatementCache::clear() {
    evictBeyond(0);
}

// Lowering the capacity finalizes the surplus at once.
void StatementCache::setCapacity(size_t capacity) {
    capacity_ = capacity;
    evictBeyond(capacity_);
}

void StatementCache::evictBeyond(size_t capacity) {
    while (entries_.size() > capacity) {
        // The back of the list is the least recently given back. Only the index entry that points
        // at this very node is erased, since other handles of the same text stay kept.
        const Entries::iterator oldest = std::prev(entries_.end());
        auto range = index_.equal_range(oldest->sql);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == oldest) {
                index_.erase(it);
                break;
            }
        }
        sqlite3_finalize(oldest->handle);
        entries_.erase(oldest);
    }
}
