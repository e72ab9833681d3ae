// Opening the library file: the checks that keep a damaged, read-only or locked file from
// passing for a healthy library.

#include "store/database.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string_view>

#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "store/schema.h"

namespace {

// Sorts a failed SQLite result into what the user can be told.
StoreOpenStatus StatusOfFailure(int result) {
    switch (result & 0xFF) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT:
            return StoreOpenStatus::Damaged;
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:  // the journal, in a folder that cannot be written
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return StoreOpenStatus::ReadOnly;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return StoreOpenStatus::Locked;
        default:
            return StoreOpenStatus::CannotOpen;
    }
}

int ExecOn(sqlite3* handle, const char* sql) {
    return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
}

struct CheckDeadline {
    std::int64_t endMs;
    bool passed = false;
};

int StopAtDeadline(void* context) {
    auto* deadline = static_cast<CheckDeadline*>(context);
    deadline->passed = platform::GetClock().MonotonicMs() >= deadline->endMs;
    return deadline->passed ? 1 : 0;
}

std::int64_t FileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

// SQLite takes a file shorter than one page for an empty database and writes a new library
// over it, so a file that has bytes must show that it is a database before SQLite sees it. A
// file with a hot journal beside it is left to SQLite, whose rollback puts back what the
// killed writer began with.
bool HasBytesButNoDatabase(const std::string& path) {
    constexpr char kHeader[] = "SQLite format 3";  // with its terminator: the first 16 bytes
    constexpr std::int64_t kSmallestPage = 512;
    const std::int64_t size = FileSize(path);
    if (size <= 0 || FileSize(path + "-journal") > 0 || FileSize(path + "-wal") > 0) {
        return false;
    }
    char header[sizeof kHeader] = {};
    std::ifstream file(path, std::ios::binary);
    return size < kSmallestPage || !file.read(header, sizeof header) ||
           std::memcmp(header, kHeader, sizeof kHeader) != 0;
}

// SQLite's full integrity check, stopped when its time is up: a large library must not hold up
// the start. Unlike the quick check it compares every index with its table, so an index that
// lost or kept a row (a listing short of a book, writes going on into a damaged file) is found
// before the library is used. A check cut short passes (damage it did not reach shows as
// failed statements later); a library of 10,000 books takes a fraction of the budget
// (bench/store_insert_bench.cpp).
StoreOpenStatus IntegrityCheck(sqlite3* handle, std::int64_t budgetMs) {
    CheckDeadline deadline{platform::GetClock().MonotonicMs() + budgetMs};
    sqlite3_progress_handler(handle, 1000, StopAtDeadline, &deadline);
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(handle, "PRAGMA integrity_check(1)", -1, &statement, nullptr);
    StoreOpenStatus status = StoreOpenStatus::Healthy;
    if (result == SQLITE_OK) {
        result = sqlite3_step(statement);
        if (result == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            if (!text || std::string_view(reinterpret_cast<const char*>(text)) != "ok") {
                status = StoreOpenStatus::Damaged;
            }
        } else if (result != SQLITE_DONE && !deadline.passed) {
            status = StatusOfFailure(result);
        }
    } else if (!deadline.passed) {
        status = StatusOfFailure(result);
    }
    sqlite3_finalize(statement);
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    return status;
}

// A write that is taken back: a read-only file opens without complaint and a read-only folder
// refuses only the journal of the first write, so only writing tells.
StoreOpenStatus WriteCheck(sqlite3* handle) {
    if (sqlite3_db_readonly(handle, "main") == 1) {
        return StoreOpenStatus::ReadOnly;
    }
    int result = ExecOn(handle, "BEGIN IMMEDIATE TRANSACTION");
    if (result == SQLITE_OK) {
        result = ExecOn(handle, "CREATE TABLE tq_write_check (x INTEGER)");
        ExecOn(handle, "ROLLBACK TRANSACTION");
    }
    return result == SQLITE_OK ? StoreOpenStatus::Healthy : StatusOfFailure(result);
}

}  // namespace

int Database::WaitWhileBusy(void* context, int attempt) {
    auto* database = static_cast<Database*>(context);
    const std::int64_t now = platform::GetClock().MonotonicMs();
    if (attempt == 0) {
        database->busySinceMs_ = now;
    }
    if (now - database->busySinceMs_ >= database->busyTimeoutMs_) {
        return 0;
    }
    platform::Sleep(kBusyRetryMs);
    return 1;
}

ResultCode Database::open(const std::string& path) {
    Lock guard(storeLock_);
    if (connection_) {
        closeConnection();
    }
    if (HasBytesButNoDatabase(path)) {
        openStatus_ = StoreOpenStatus::Damaged;
        return RC_DB_ERROR;
    }
    // A new library is made 0600 before SQLite opens it (its journals take its mode): it holds
    // a person's reading and notes.
    if (FileSize(path) < 0) {
        platform::CreatePrivateFile(path);
    }
    sqlite3* handle = nullptr;
    bool created = false;
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // A failed open still hands out a handle that must be closed before trying again.
        sqlite3_close(handle);
        handle = nullptr;
        if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            const int result = handle ? sqlite3_errcode(handle) : SQLITE_CANTOPEN;
            sqlite3_close(handle);
            openStatus_ =
                result == SQLITE_CANTOPEN ? StoreOpenStatus::CannotOpen : StatusOfFailure(result);
            return RC_DB_ERROR;
        }
        created = true;
    }
    // Another program's lock is waited for a while (on the program's clock) before a statement
    // gives up, rather than failing every save at once.
    sqlite3_busy_handler(handle, &Database::WaitWhileBusy, this);
    StoreOpenStatus status =
        created ? StoreOpenStatus::Healthy : IntegrityCheck(handle, kCheckBudgetMs);
    if (status == StoreOpenStatus::Healthy) {
        status = WriteCheck(handle);
    }
    if (status != StoreOpenStatus::Healthy) {
        sqlite3_close_v2(handle);
        openStatus_ = status;
        return RC_DB_ERROR;
    }
    connection_ = handle;
    // Creation runs on every open and adds only what is missing, so a file whose creation was
    // cut short is completed.
    if (!CreateSchema(*this)) {
        closeConnection();
        openStatus_ = StoreOpenStatus::CannotOpen;
        return RC_DB_ERROR;
    }
    const std::int64_t version = schemaVersion();
    if (version != CurrentSchemaVersion) {
        upgrade(version);
    }
    openStatus_ = StoreOpenStatus::Healthy;
    return RC_OK;
}
