#include "store/database.h"

#include <sqlite3.h>

#include <cerrno>
#include <new>

#include "store/local_store.h"

namespace {

std::mutex g_instanceMutex;  // creation and destruction of the instance
std::atomic<Database*> g_instance{nullptr};

// How the calling thread's last statement ended: RC_OK, RC_NO_SPACE or RC_DB_ERROR. Per thread,
// so that another thread's statement between a failure and the question does not answer it.
thread_local ResultCode t_lastOutcome = RC_OK;

bool Succeeded(int result) {
    return result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE;
}

// A write that found no room: the file's page limit, or the disk (SQLite reports a short write
// as SQLITE_FULL, a refused one as an I/O error that keeps the system's reason).
bool FoundNoRoom(sqlite3* connection, int result) {
    switch (result & 0xFF) {
        case SQLITE_FULL:
            return true;
        case SQLITE_IOERR: {
            const int reason = sqlite3_system_errno(connection);
            return reason == ENOSPC || reason == EDQUOT;
        }
        default:
            return false;
    }
}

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
    const int result = execLocked(sql.c_str());
    return Succeeded(result) ? RC_OK : lastFailure();
}

ResultCode Database::lastFailure() const {
    return t_lastOutcome == RC_OK ? RC_DB_ERROR : t_lastOutcome;
}

int Database::execLocked(const char* sql) {
    if (!connection_) {
        t_lastOutcome = RC_DB_ERROR;
        return SQLITE_MISUSE;
    }
    if (transactionLost_) {
        t_lastOutcome = lostCause_;
        return SQLITE_ABORT;  // any text may write
    }
    const int result = sqlite3_exec(connection_, sql, nullptr, nullptr, nullptr);
    noteOutcome(result);
    return result;
}

int Database::stepStatement(sqlite3_stmt* handle) {
    if (transactionLost_ && !sqlite3_stmt_readonly(handle)) {
        t_lastOutcome = lostCause_;
        return SQLITE_ABORT;
    }
    const int result = sqlite3_step(handle);
    noteOutcome(result);
    return result;
}

void Database::noteOutcome(int result) {
    if (Succeeded(result)) {
        t_lastOutcome = RC_OK;
        return;
    }
    t_lastOutcome = FoundNoRoom(connection_, result) ? RC_NO_SPACE : RC_DB_ERROR;
    // The statements that follow would each commit on their own, the transaction's end among
    // them: refuse them until the transaction's owner ends it.
    if (transactionHold_ && !transactionLost_ && sqlite3_get_autocommit(connection_)) {
        transactionLost_ = true;
        lostCause_ = t_lastOutcome;
    }
}

ResultCode Database::prepare(const std::string& sql, std::unique_ptr<Statement>& out) {
    // The statement keeps this hold until it is finalized.
    storeLock_.Enter();
    if (!connection_) {
        t_lastOutcome = RC_DB_ERROR;
        storeLock_.Leave();
        return RC_DB_ERROR;
    }
    sqlite3_stmt* handle = cache_.take(sql);
    if (!handle) {
        const int result = sqlite3_prepare_v2(connection_, sql.c_str(), -1, &handle, nullptr);
        if (result != SQLITE_OK || !handle) {
            sqlite3_finalize(handle);
            t_lastOutcome = RC_DB_ERROR;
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
    // A lost transaction has nothing left to undo.
    const ResultCode result = transactionLost_ ? RC_OK : exec("ROLLBACK TRANSACTION");
    endTransactionHold();
    return result;
}

ResultCode Database::commitTransaction() {
    Lock guard(storeLock_);
    const ResultCode result = transactionLost_ ? lostCause_ : exec("COMMIT TRANSACTION");
    endTransactionHold();
    return result;
}

void Database::endTransactionHold() {
    // Only the transaction's own thread can get here while the hold is set, as the hold keeps
    // the lock. A failed commit leaves the transaction open, and the hold with it; SQLite may
    // also have rolled back by itself after an error.
    if (transactionHold_ && (!connection_ || sqlite3_get_autocommit(connection_))) {
        transactionHold_ = false;
        transactionLost_ = false;
        storeLock_.Leave();
    }
}

void Database::setStatementCacheCapacity(size_t capacity) {
    Lock guard(storeLock_);
    cache_.setCapacity(capacity);
}
