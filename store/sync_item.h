/*
 * Declares the journal row as a Record. It adds the changed item's data type and local and server
 * ids, where the change came from, the operation, an anchor, two flags and a data text. tableId
 * returns TABLE_SYNC_ITEMS. The fields are plain values behind accessors, and nothing is checked
 * when one is set.
 */
#pragma once

// One row of the sync journal: a change that the next synchronisation has to tell the server
// about (a local row) or has to acknowledge (a server row).

#include <cstdint>
#include <string>

#include "foundation/conversions.h"  // SyncOperation
#include "store/record.h"

// Stored as the number in sync_operation_source. The field's default of 0 is neither value, and
// SyncJournal uses 3 to mean any source in queries.
enum SyncOperationSource : int {
    SOURCE_LOCAL = 1,
    SOURCE_SERVER = 2,
};

class SyncItem : public Record {
public:
    SyncItem() = default;
    explicit SyncItem(Statement& row);

    void toMap(ColumnMap& map) const override;
    void fromMap(ColumnMap& map) override;
    TableId tableId() const override { return TABLE_SYNC_ITEMS; }

    // Holds a TableId number, since data types of journal rows are the table numbers.
    int dataType() const { return dataType_; }
    void setDataType(int dataType) { dataType_ = dataType; }
    int source() const { return source_; }
    void setSource(int source) { source_ = source; }
    std::int64_t dataId() const { return dataId_; }
    void setDataId(std::int64_t dataId) { dataId_ = dataId; }
    const std::string& serverId() const { return serverId_; }
    // String setters take their argument by value and move it in, so a caller passing a temporary
    // causes no extra copy.
    void setServerId(std::string serverId) { serverId_ = std::move(serverId); }
    int operation() const { return operation_; }
    void setOperation(int operation) { operation_ = operation; }
    std::int64_t anchor() const { return anchor_; }
    void setAnchor(std::int64_t anchor) { anchor_ = anchor; }
    bool acked() const { return acked_; }
    void setAcked(bool acked) { acked_ = acked; }
    bool mapped() const { return mapped_; }
    void setMapped(bool mapped) { mapped_ = mapped; }
    const std::string& data() const { return data_; }
    void setData(std::string data) { data_ = std::move(data); }

private:
    int dataType_ = 0;
    int source_ = 0;
    std::int64_t dataId_ = 0;
    std::string serverId_;
    int operation_ = 0;
    std::int64_t anchor_ = 0;
    // A row with both acked and mapped set is one that SyncJournal::purgeAcknowledged deletes.
    bool acked_ = false;
    bool mapped_ = false;
    std::string data_;
};
