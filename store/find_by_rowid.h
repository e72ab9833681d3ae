#pragma once

// Reading one record of a simple kind back by its rowid.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/conversions.h"
#include "store/database.h"
#include "store/table_id.h"

// Runs "select * from <table> where rowid = <rowid>" and builds the record from its row.
template <typename RecordType>
std::unique_ptr<RecordType> FindByRowId(TableId table, std::int64_t rowid) {
    const std::string sql = std::string("select * from ") + TableNameOf(table) +
                            " where rowid = " + Int64ToString(rowid);
    std::unique_ptr<Statement> statement;
    if (Database::instance()->prepare(sql, statement) != RC_OK) {
        return nullptr;
    }
    std::unique_ptr<RecordType> found;
    while (statement->step()) {
        found = std::make_unique<RecordType>(*statement);
    }
    return found;
}
