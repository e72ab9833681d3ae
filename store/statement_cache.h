#pragma once

// Prepared statements kept for reuse, keyed by their SQL text, least recently returned evicted
// first. A statement taken out is the caller's alone until it is given back; results do not
// change, only the cost of compiling the same text again.

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

struct sqlite3_stmt;

class StatementCache {
public:
    explicit StatementCache(size_t capacity = 64) : capacity_(capacity) {}
    ~StatementCache() { clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // A ready statement for the text, or null.
    sqlite3_stmt* take(const std::string& sql);
    // Resets the statement and keeps it, or finalizes it when reuse is off.
    void give(const std::string& sql, sqlite3_stmt* handle);
    // Finalizes every kept statement (before the connection closes).
    void clear();
    void setCapacity(size_t capacity);
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string sql;
        sqlite3_stmt* handle;
    };
    using Entries = std::list<Entry>;

    void evictBeyond(size_t capacity);

    size_t capacity_;
    Entries entries_;  // most recently given back first
    std::unordered_multimap<std::string, Entries::iterator> index_;
};
