/*
 * Wraps one prepared SQLite statement obtained from a Database and steps it through that database.
 * Binds advance a shared 1-based parameter counter. Columns are read by index, by name through a
 * lazily built cache, or in order through a cursor that each step resets. finalize returns the
 * handle to the database together with its SQL text, runs only once, and is also called by the
 * destructor.
 */
#include "store/statement.h"

#include <sqlite3.h>

#include "foundation/trace_log.h"
#include "platform/base/format.h"
#include "store/database.h"

Statement::Statement(Database& database, sqlite3_stmt* handle, std::string sql)
    : database_(&database), handle_(handle), sql_(std::move(sql)) {}

Statement::~Statement() {
    finalize();
}

bool Statement::step() {
    // Resets the cursor so nextInt64 and nextText start at column 0 of each new row.
    cursor_ = 0;
    // A null handle, as after finalize, counts as SQLITE_MISUSE and so as a failure.
    const int result = handle_ ? database_->stepStatement(handle_) : SQLITE_MISUSE;
    failed_ = result != SQLITE_ROW && result != SQLITE_DONE;
    return result == SQLITE_ROW;
}

// Unlike step, this leaves the cursor alone and is true only at SQLITE_DONE.
bool Statement::stepDone() {
    const int result = handle_ ? database_->stepStatement(handle_) : SQLITE_MISUSE;
    failed_ = result != SQLITE_ROW && result != SQLITE_DONE;
    return result == SQLITE_DONE;
}

bool Statement::bindInt64(std::int64_t value) {
    // SQLite parameters count from 1, and the counter advances even when the bind fails.
    ++bindIndex_;
    return handle_ && sqlite3_bind_int64(handle_, bindIndex_, value) == SQLITE_OK;
}

bool Statement::bindText(std::string_view text, int index) {
    if (!handle_) {
        return false;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the call.
    const int result = sqlite3_bind_text64(handle_, index, text.data(), text.size(),
                                           SQLITE_TRANSIENT, SQLITE_UTF8);
    if (result != SQLITE_OK) {
        // The one message of the store: the error code only, never the value, which may be a
        // protected password.
        traceLog << platform::FormatNarrow("bindText ... error %d", result).c_str();
        traceLog.endLine();
        return false;
    }
    return true;
}

bool Statement::bindNextText(std::string_view text) {
    ++bindIndex_;
    return bindText(text, bindIndex_);
}

int Statement::columnCount() {
    return handle_ ? sqlite3_column_count(handle_) : 0;
}

std::int64_t Statement::columnInt64(int column) {
    if (column < 0 || column >= columnCount()) {
        return 0;
    }
    return sqlite3_column_int64(handle_, column);
}

std::string Statement::columnText(int column) {
    if (column < 0 || column >= columnCount()) {
        return std::string();
    }
    const unsigned char* text = sqlite3_column_text(handle_, column);
    if (!text) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(handle_, column)));
}

int Statement::columnByName(std::string_view name) {
    const int count = columnCount();
    // The name cache is built on first use and cleared by finalize.
    if (columnIndex_.empty() && count > 0) {
        for (int column = 0; column < count; ++column) {
            const char* columnName = sqlite3_column_name(handle_, column);
            if (columnName) {
                columnIndex_.emplace(columnName, column);
            }
        }
    }
    const auto found = columnIndex_.find(name);
    if (found != columnIndex_.end()) {
        return found->second;
    }
    // An unknown name reads column 0 (the "id" of every table with one).
    columnIndex_.emplace(std::string(name), 0);
    return 0;
}

std::int64_t Statement::columnInt64(std::string_view name) {
    return columnInt64(columnByName(name));
}

std::string Statement::columnText(std::string_view name) {
    return columnText(columnByName(name));
}

std::int64_t Statement::nextInt64() {
    // The first call after step reads column 0 and the next reads column 1.
    return columnInt64(cursor_++);
}

std::string Statement::nextText() {
    return columnText(cursor_++);
}

int Statement::rowToMap(ColumnMap& map) {
    const int count = columnCount();
    for (int column = 0; column < count; ++column) {
        const char* name = sqlite3_column_name(handle_, column);
        // Every value is read as text: NULL becomes empty text, and the later of two columns with
        // the same name wins.
        map[name ? name : ""] = columnText(column);
    }
    return count;
}

void Statement::finalize() {
    if (!handle_) {
        return;
    }
    database_->releaseStatement(handle_, sql_);
    // Clearing the handle makes a second finalize, such as the destructor's, return early.
    handle_ = nullptr;
    columnIndex_.clear();
}
