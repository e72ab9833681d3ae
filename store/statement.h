#pragma once

// One prepared statement, made only by Database::prepare and owned by its caller. Calling order:
// prepare, sequential binds in the order of the "?" parameters, step while it gives rows (or one
// stepDone), finalize (or let the object go).
//
// A live statement holds the store lock of its database (re-entrantly), so everything between
// prepare and finalize runs on one thread without another thread's statements in between. Use a
// statement only on the thread that prepared it.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "store/column_map.h"

struct sqlite3_stmt;
class Database;

class Statement {
public:
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Steps; true exactly when a row came. Moves the column cursor back to 0.
    bool step();
    // Steps; true exactly when the statement ran to its end. A failed step (constraint,
    // busy, I/O) reads as false here and as the end of the rows in step().
    bool stepDone();
    // True when the last step failed (busy, I/O, damage) rather than giving a row or the end:
    // what tells a failed listing from an empty one.
    bool failed() const { return failed_; }

    // Binds at the next parameter (the first sequential bind goes to parameter 1).
    bool bindInt64(std::int64_t value);
    // Binds a copy of the text at the given 1-based parameter.
    bool bindText(std::string_view text, int index);
    bool bindNextText(std::string_view text);

    // Values of the current row; a column number that is not below the column count reads 0 or
    // "", and so does NULL text.
    std::int64_t columnInt64(int column);
    std::string columnText(int column);
    // By the column's name as SQLite reports it (the alias when there is one). A name that the
    // result does not have reads column 0.
    std::int64_t columnInt64(std::string_view name);
    std::string columnText(std::string_view name);
    // The column at the cursor, which then moves on by one.
    std::int64_t nextInt64();
    std::string nextText();

    // Copies the current row into the map (NULL as ""), overwriting entries of the same names
    // and keeping the others. Returns the column count.
    int rowToMap(ColumnMap& map);
    int columnCount();

    // Returns the statement to its database and releases the store lock. Idempotent.
    void finalize();

private:
    friend class Database;
    Statement(Database& database, sqlite3_stmt* handle, std::string sql);
    int columnByName(std::string_view name);

    Database* database_;
    sqlite3_stmt* handle_;
    std::string sql_;
    int cursor_ = 0;
    int bindIndex_ = 0;
    bool failed_ = false;
    std::map<std::string, int, std::less<>> columnIndex_;
};
