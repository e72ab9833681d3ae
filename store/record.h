#pragma once

// Base of every stored record kind. Records travel between memory, the database, the service
// readers and the journal as column maps. Times are 64-bit Unix seconds (UTC); the id is the
// row's rowid, 0 while the record is not stored.

#include <cstdint>

#include "store/column_map.h"
#include "store/result_code.h"
#include "store/table_id.h"

class Statement;

class Record {
public:
    // created = modified = now, id 0.
    Record();
    // Reads "created", "modified" and "id" of the row by name.
    explicit Record(Statement& row);
    virtual ~Record() = default;

    // Writes "modified" and "created"; never "id".
    virtual void toMap(ColumnMap& map) const;
    // Reads "modified" and "created" (a missing key is added empty and reads 0).
    virtual void fromMap(ColumnMap& map);
    // Extra columns of a statement row; nothing here.
    virtual void readRow(Statement& row);
    // The writes cannot be ignored: inside a transaction, a write that failed has to fail
    // the whole (SQLite may even have rolled it back already).
    //
    // created = modified = now, then inserts; the id becomes the new rowid (0 when refused;
    // Database::lastFailure says why).
    [[nodiscard]] virtual std::int64_t insert();
    // modified = now, then writes every key of toMap to the row; RC_OK, else why not
    // (RC_NO_SPACE, RC_DB_ERROR).
    [[nodiscard]] virtual ResultCode update();
    [[nodiscard]] virtual ResultCode remove();
    // Updates a stored record, inserts a new one; RC_OK when stored.
    [[nodiscard]] virtual ResultCode save();
    virtual TableId tableId() const = 0;

    std::int64_t id() const { return id_; }
    void setId(std::int64_t id) { id_ = id; }
    std::int64_t created() const { return created_; }
    void setCreated(std::int64_t created) { created_ = created; }
    std::int64_t modified() const { return modified_; }

    static std::int64_t find(int table, ColumnMap& row, ColumnMap& criteria);
    // The id of the first row matching the criteria, else the id of the criteria inserted as a
    // new row (without created, modified and id, which find erased).
    [[nodiscard]] static std::int64_t findOrInsert(int table, ColumnMap& row, ColumnMap& criteria);

protected:
    Record(const Record&) = default;
    Record& operator=(const Record&) = default;

    std::int64_t created_;
    std::int64_t modified_;
    std::int64_t id_ = 0;
};
