#pragma once

// The one SQLite connection of the library, shared by the user-interface thread, the start-up
// thread and the session worker.
//
// The store lock keeps one thread's transaction from swallowing another thread's statements:
// every store operation holds it (re-entrantly) while it runs, and a thread that begins a
// transaction holds it from BEGIN until its COMMIT or ROLLBACK, so other threads wait for the
// transaction to end. Transactions therefore cover local writes only: never hold one across a
// network call or a wait for another thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/critical_section.h"
#include "store/result_code.h"
#include "store/statement.h"
#include "store/statement_cache.h"
#include "store/store_open_status.h"

struct sqlite3;

// The version that the upgrade steps bring a file to.
inline constexpr std::int64_t CurrentSchemaVersion = 3;

class Database {
public:
    using Lock = std::lock_guard<platform::CriticalSection>;

    // The one instance, created on first use (null only when memory runs out).
    static Database* instance();
    // Deletes the instance (closing a connection that is still open) and releases the store
    // facade.
    static void destroy();

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the file (creating it when missing), checks that an existing file is a sound
    // database it can write (a full integrity check bounded in time, then a write taken back; a
    // file with bytes that is no database is damage, only an empty file becomes a new library),
    // creates whatever part of the schema it lacks, and upgrades an older file step by step.
    // RC_OK with an open, usable connection; otherwise RC_DB_ERROR, no connection, the file
    // untouched, and openStatus() says why.
    ResultCode open(const std::string& path);
    StoreOpenStatus openStatus() const {
        Lock guard(storeLock_);
        return openStatus_;
    }
    // How long a statement waits for another program's lock before it fails.
    void setBusyTimeoutMs(std::int64_t ms) {
        Lock guard(storeLock_);
        busyTimeoutMs_ = ms;
    }
    bool close();
    bool isOpen() const {
        Lock guard(storeLock_);
        return connection_ != nullptr;
    }

    // RC_OK; RC_NO_SPACE when the disk had no room for the write; else RC_DB_ERROR.
    [[nodiscard]] ResultCode exec(const std::string& sql);
    // Compiles the whole text; on failure (including an empty text) `out` is left as it was.
    ResultCode prepare(const std::string& sql, std::unique_ptr<Statement>& out);
    std::int64_t lastInsertRowId();
    // Rows that the last finished insert, update or delete changed (hold lock() across both).
    std::int64_t changes();

    // BEGIN DEFERRED TRANSACTION. On RC_OK the calling thread holds the store lock until its
    // commit or rollback; a begin while this thread's transaction is open fails and changes
    // nothing. Callers must check the result.
    //
    // After some failures (a full disk, an I/O error, memory running out) SQLite rolls the whole
    // transaction back by itself. From then on every write is refused, so that nothing that
    // follows commits on its own, until the caller ends the transaction: its commit then fails
    // with the cause, and its rollback succeeds (there is nothing left to undo).
    [[nodiscard]] ResultCode beginTransaction();
    ResultCode rollbackTransaction();
    [[nodiscard]] ResultCode commitTransaction();
    // The calling thread has a transaction open (another thread's makes this wait for its end).
    bool transactionOpen() const {
        Lock guard(storeLock_);
        return transactionHold_;
    }
    // SQLite has rolled back this thread's open transaction by itself (see above).
    bool transactionLost() const {
        Lock guard(storeLock_);
        return transactionLost_;
    }
    // Why the calling thread's last statement failed: RC_NO_SPACE when the disk had no room
    // for a write, else RC_DB_ERROR (also when it did not fail: the operation then failed before
    // it reached SQLite). For a caller whose store operation tells only that it failed, as an
    // insert's row id 0 does; ask before the next statement.
    ResultCode lastFailure() const;

    // Holds the store lock for the life of the returned guard.
    [[nodiscard]] Lock lock() { return Lock(storeLock_); }

    // The stored schema version, 0 when there is none.
    std::int64_t schemaVersion();
    // Runs the steps that `version` needs; true when none failed.
    bool upgrade(std::int64_t version);
    bool upgradeToVersion1();
    bool upgradeToVersion2();
    bool upgradeToVersion3();

    // Set by every upgrade step that commits; read and cleared by the synchronisation.
    bool upgraded() const { return upgraded_.load(); }
    void setUpgraded(bool upgraded) { upgraded_ = upgraded; }

    // Prepared statements are kept for reuse, keyed by their SQL text; 0 turns reuse off.
    void setStatementCacheCapacity(size_t capacity);

private:
    friend class Statement;
    Database() = default;

    void releaseStatement(sqlite3_stmt* handle, const std::string& sql);
    // Runs a statement of a thread that holds the store lock, refusing a write while the
    // transaction is lost; the SQLite result.
    int stepStatement(sqlite3_stmt* handle);
    int execLocked(const char* sql);
    // Takes note of a statement's outcome: its cause when it failed, and a transaction that
    // SQLite rolled back by itself.
    void noteOutcome(int result);
    // Lets go of the transaction's hold on the store lock once SQLite has left the transaction.
    void endTransactionHold();
    bool runUpgradeStep(std::int64_t version, const char* const* alters, bool createVersionTable);
    bool writeVersion(const char* sql, std::int64_t version);
    void closeConnection();
    static int WaitWhileBusy(void* context, int attempt);

    static constexpr std::int64_t kCheckBudgetMs = 2000;
    static constexpr std::int64_t kBusyRetryMs = 20;

    sqlite3* connection_ = nullptr;
    std::atomic<bool> upgraded_{false};  // read by the session worker
    mutable platform::CriticalSection storeLock_;
    bool transactionHold_ = false;        // guarded by storeLock_
    bool transactionLost_ = false;        // guarded by storeLock_; only with transactionHold_
    ResultCode lostCause_ = RC_DB_ERROR;  // guarded by storeLock_; why it was lost
    StatementCache cache_;
    StoreOpenStatus openStatus_ = StoreOpenStatus::NotOpened;  // guarded by storeLock_
    std::int64_t busyTimeoutMs_ = 5000;
    std::int64_t busySinceMs_ = 0;  // of the wait under way; only the lock's holder waits
};
