/*
 * Converts a sync journal row between three forms: a result row read by column name, the object's
 * fields, and a column map of texts. Record's constructor and map methods handle the shared
 * columns first. Then each side reads or writes the nine journal columns under the same names.
 */
#include "store/sync_item.h"

#include "foundation/conversions.h"
#include "store/statement.h"

// Columns are found by name, so the order of the select does not matter; a name missing from the
// result reads column 0, as Statement does.
SyncItem::SyncItem(Statement& row)
    : Record(row),
      dataType_(static_cast<int>(row.columnInt64("data_type"))),
      source_(static_cast<int>(row.columnInt64("sync_operation_source"))),
      dataId_(row.columnInt64("data_id")),
      serverId_(row.columnText("server_id")),
      operation_(static_cast<int>(row.columnInt64("sync_operation"))),
      anchor_(row.columnInt64("sync_anchor")),
      acked_(row.columnInt64("acked") != 0),
      mapped_(row.columnInt64("mapped") != 0),
      data_(row.columnText("data")) {}

void SyncItem::toMap(ColumnMap& map) const {
    Record::toMap(map);
    map["data_type"] = Int64ToString(dataType_);
    map["sync_operation_source"] = Int64ToString(source_);
    map["data_id"] = Int64ToString(dataId_);
    map["server_id"] = serverId_;
    map["sync_operation"] = Int64ToString(operation_);
    map["sync_anchor"] = Int64ToString(anchor_);
    map["acked"] = BoolToString(acked_);
    map["mapped"] = BoolToString(mapped_);
    map["data"] = data_;
}

// operator[] creates an empty entry for a missing key, which is why the map is not const; the
// conversions then decide what an empty text yields.
void SyncItem::fromMap(ColumnMap& map) {
    Record::fromMap(map);
    dataType_ = StringToInt(map["data_type"]);
    source_ = StringToInt(map["sync_operation_source"]);
    dataId_ = StringToInt64(map["data_id"]);
    serverId_ = map["server_id"];
    operation_ = StringToInt(map["sync_operation"]);
    anchor_ = StringToInt64(map["sync_anchor"]);
    acked_ = ParseBool(map["acked"]);
    mapped_ = ParseBool(map["mapped"]);
    data_ = map["data"];
}
