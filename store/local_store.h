#pragma once

// Generic persistence of column maps: find a row by equality on every given column, insert a
// row, update a row by rowid, remove a row by id, and clear what came from the service. The SQL
// texts list the map's keys in the map's order. Keys become column names in the SQL, so a key
// outside [a-z0-9_] is refused before any SQL is built.

#include <cstdint>
#include <string>

#include "store/column_map.h"
#include "store/result_code.h"
#include "store/table_id.h"

class Record;

class LocalStore {
public:
    // The one instance, created on first use; released by Database::destroy.
    static LocalStore* instance();
    static void release();

    // RC_OK with the name for 1 to 10; RC_DB_ERROR otherwise, `name` unchanged.
    ResultCode tableName(int table, std::string& name);

    // Erases "created", "modified" and "id" from the criteria, reads the first row whose columns
    // equal every remaining criterion into `row`, and returns its id (0 when none).
    std::int64_t find(int table, ColumnMap& row, ColumnMap& criteria);
    // Erases "id" from the values and inserts them; the new rowid, or 0 when refused
    // (Database::lastFailure says why).
    [[nodiscard]] std::int64_t insert(int table, ColumnMap& values);
    // Writes the values into the row; RC_OK when the statement ran to its end, else why not
    // (RC_NO_SPACE, RC_DB_ERROR). The writes below report the same way.
    [[nodiscard]] ResultCode update(int table, std::int64_t rowid, const ColumnMap& values);
    [[nodiscard]] ResultCode remove(int table, std::int64_t rowid);
    // Deletes what came from the service: every state, annotation, bookmark, contributor link
    // and product that does not belong to a sideloaded product (all of them when
    // `onlyStoreBooks` is false), and the whole journal. Contributor rows stay. Stops at the
    // first failure and reports it: run it inside a transaction to keep all or nothing.
    [[nodiscard]] ResultCode clearSyncedData(bool onlyStoreBooks);

    [[nodiscard]] ResultCode beginTransaction();
    ResultCode rollbackTransaction();
    [[nodiscard]] ResultCode commitTransaction();
    // Updates the record inside a transaction of its own; RC_DB_ERROR, changing nothing, when
    // one cannot begin (for instance inside this thread's open transaction).
    [[nodiscard]] ResultCode updateInTransaction(Record& record);

    // Creates whatever part of the schema the file lacks; true when complete.
    bool createSchema();

    // True for a key that may stand as a column name in SQL: [a-z0-9_]+.
    static bool isSafeKey(const std::string& key);

private:
    LocalStore() = default;
};
