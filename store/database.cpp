#include "store/database.h"

#include <sqlite3.h>

#include <new>

#include "store/local_store.h"

namespace {

std::mutex g_instanceMutex;  // creation and destruction of the instance
std::atomic<Database*> g_instance{nullptr};

}  // namespace

Database* Database::instance() {
    if (Database* existing = g_instance.load(std::memory_order_acquire)) {
        return existing;
    }
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    Database* current = g_instance.load(std::memory_order_relaxed);
    if (!current) {
        current = new (std::nothrow) Database();
        g_instance.store(current, std::memory_order_release);
    }
    return current;
}

void Database::destroy() {
    Database* doomed = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_instanceMutex);
        doomed = g_instance.exchange(nullptr);
    }
    // Deleted outside the instance mutex: closing takes the store lock, whose holder may be
    // asking for the instance.
    delete doomed;
    LocalStore::release();
}

Database::~Database() {
    close();
}

bool Database::close() {
    Lock guard(storeLock_);
    if (!connection_) {
        return false;
    }
    cache_.clear();
    if (sqlite3_close(connection_) != SQLITE_OK) {
        return false;  // a statement is still live: the connection stays open
    }
    connection_ = nullptr;
    endTransactionHold();
    return true;
}

void Database::closeConnection() {
    cache_.clear();
    sqlite3_close_v2(connection_);
    connection_ = nullptr;
    endTransactionHold();
}

ResultCode Database::exec(const std::string& sql) {
    Lock guard(storeLock_);
    if (!connection_) {
        return RC_DB_ERROR;
    }
    char* error = nullptr;
    const int result = sqlite3_exec(connection_, sql.c_str(), nullptr, nullptr, &error);
    sqlite3_free(error);
    return result == SQLITE_OK ? RC_OK : RC_DB_ERROR;
}

ResultCode Database::prepare(const std::string& sql, std::unique_ptr<Statement>& out) {
    // The statement keeps this hold until it is finalized.
    storeLock_.Enter();
    if (!connection_) {
        storeLock_.Leave();
        return RC_DB_ERROR;
    }
    sqlite3_stmt* handle = cache_.take(sql);
    if (!handle) {
        const int result = sqlite3_prepare_v2(connection_, sql.c_str(), -1, &handle, nullptr);
        if (result != SQLITE_OK || !handle) {
            sqlite3_finalize(handle);
            storeLock_.Leave();
            return RC_DB_ERROR;
        }
    }
    out.reset(new Statement(*this, handle, sql));
    return RC_OK;
}

void Database::releaseStatement(sqlite3_stmt* handle, const std::string& sql) {
    if (sqlite3_db_handle(handle) == connection_) {
        cache_.give(sql, handle);
    } else {
        sqlite3_finalize(handle);  // outlived its connection: never hand it to the next one
    }
    storeLock_.Leave();
}

std::int64_t Database::lastInsertRowId() {
    Lock guard(storeLock_);
    return connection_ ? sqlite3_last_insert_rowid(connection_) : 0;
}

std::int64_t Database::changes() {
    Lock guard(storeLock_);
    return connection_ ? sqlite3_changes64(connection_) : 0;
}

ResultCode Database::beginTransaction() {
    storeLock_.Enter();
    const ResultCode result = exec("BEGIN DEFERRED TRANSACTION");
    if (result == RC_OK && !transactionHold_) {
        transactionHold_ = true;  // kept until this thread's commit or rollback
        return RC_OK;
    }
    storeLock_.Leave();
    return result;
}

ResultCode Database::rollbackTransaction() {
    Lock guard(storeLock_);
    const ResultCode result = exec("ROLLBACK TRANSACTION");
    endTransactionHold();
    return result;
}

ResultCode Database::commitTransaction() {
    Lock guard(storeLock_);
    const ResultCode result = exec("COMMIT TRANSACTION");
    endTransactionHold();
    return result;
}

void Database::endTransactionHold() {
    // Only the transaction's own thread can get here while the hold is set, as the hold keeps
    // the lock. A failed commit leaves the transaction open, and the hold with it; SQLite may
    // also have rolled back by itself after an error.
    if (transactionHold_ && (!connection_ || sqlite3_get_autocommit(connection_))) {
        transactionHold_ = false;
        storeLock_.Leave();
    }
}

void Database::setStatementCacheCapacity(size_t capacity) {
    Lock guard(storeLock_);
    cache_.setCapacity(capacity);
}
