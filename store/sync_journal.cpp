#include "store/sync_journal.h"

#include <sstream>

#include "foundation/conversions.h"
#include "store/database.h"
#include "store/local_store.h"

namespace {

const std::string kJournal = "tq_client_sync_items";

}  // namespace

ResultCode SyncJournal::query(int dataType, int acked, int mapped, int operation,
                              std::int64_t anchor, int source, std::int64_t dataId,
                              std::vector<std::unique_ptr<SyncItem>>& items) {
    std::vector<std::string> conditions;
    if (acked != kAnyFlag) {
        conditions.push_back("acked = " + Int64ToString(acked));
    }
    if (mapped != kAnyFlag) {
        conditions.push_back("mapped = " + Int64ToString(mapped));
    }
    if (dataType != kAnyDataType) {
        conditions.push_back("data_type = " + Int64ToString(dataType));
    }
    if (source != kAnySource) {
        conditions.push_back("sync_operation_source = " + Int64ToString(source));
    }
    if (operation != kAnyOperation) {
        conditions.push_back("sync_operation = " + Int64ToString(operation));
    }
    if (anchor != kAnyAnchor) {
        conditions.push_back(" sync_anchor = " + Int64ToString(anchor));
    }
    if (dataId != kAnyDataId) {
        conditions.push_back(" data_id = " + Int64ToString(dataId));
    }
    std::string sql = "select * from " + kJournal;
    for (size_t i = 0; i < conditions.size(); ++i) {
        sql += (i == 0 ? " where " : " and ") + conditions[i];
    }
    std::unique_ptr<Statement> statement;
    if (Database::instance()->prepare(sql, statement) != RC_OK) {
        return RC_OK;
    }
    while (statement->step()) {
        items.push_back(std::make_unique<SyncItem>(*statement));
    }
    return RC_OK;
}

ResultCode SyncJournal::add(int dataType, std::int64_t dataId, const std::string& serverId,
                            int source, int operation, bool acked, bool mapped, std::int64_t anchor,
                            const std::string& data) {
    // Every applied server change writes a row here, so one fixed statement serves them all.
    // Numbers are bound as numbers: the columns' affinities store them exactly as their decimal
    // texts were stored (TEXT columns as the text, the others as the integer).
    static const std::string kInsert =
        "insert into " + kJournal +
        " (acked,created,data,data_id,data_type,mapped,modified,server_id,sync_anchor,"
        "sync_operation,sync_operation_source) values (?,?,?,?,?,?,?,?,?,?,?)";
    const std::int64_t now = NowUnixSeconds();
    Database* database = Database::instance();
    std::unique_ptr<Statement> statement;
    if (database->prepare(kInsert, statement) != RC_OK) {
        return database->lastFailure();
    }
    statement->bindInt64(acked ? 1 : 0);
    statement->bindInt64(now);
    statement->bindNextText(data);
    statement->bindInt64(dataId);
    statement->bindInt64(dataType);
    statement->bindInt64(mapped ? 1 : 0);
    statement->bindInt64(now);
    statement->bindNextText(serverId);
    statement->bindInt64(anchor);
    statement->bindInt64(operation);
    statement->bindInt64(source);
    return statement->stepDone() ? RC_OK : database->lastFailure();
}

ResultCode SyncJournal::addLocalChange(int dataType, std::int64_t dataId,
                                       const std::string& serverId, int operation,
                                       const std::string& data) {
    LocalStore* store = LocalStore::instance();
    // The find and the write that follows decide together: no other thread's change between.
    Database::Lock guard = Database::instance()->lock();
    ColumnMap map = {
        {"sync_operation_source", Int64ToString(SOURCE_LOCAL)},
        {"acked", "0"},
        {"mapped", "0"},
        {"data_type", Int64ToString(dataType)},
        {"data_id", Int64ToString(dataId)},
        {"server_id", serverId},
        {"data", data},
    };
    ColumnMap row;
    const std::int64_t pendingId = store->find(TABLE_SYNC_ITEMS, row, map);
    SyncItem pending;
    if (pendingId != 0) {
        pending.fromMap(row);
        pending.setId(pendingId);  // fromMap leaves the id alone; removing needs it
    }
    const std::string now = Int64ToString(NowUnixSeconds());
    map["modified"] = now;
    map["created"] = now;
    map["sync_operation"] = Int64ToString(operation);

    if (pendingId != 0) {
        const int pendingOperation = pending.operation();
        if (pendingOperation == OPERATION_DELETE || operation == OPERATION_ADD) {
            return RC_CHANGE_DROPPED;
        }
        if (operation == OPERATION_REPLACE) {
            // The pending row stands for this change too; it still says what it said.
            map["sync_operation"] = Int64ToString(pendingOperation);
            map["created"] = Int64ToString(pending.created());
        }
        // The change takes a new row before the old one goes, so its id is one that no
        // message built earlier can hold: a message acknowledges the rows it was built from
        // (acknowledge below), and a change made meanwhile goes with the next message.
        if (store->insert(TABLE_SYNC_ITEMS, map) == 0) {
            return Database::instance()->lastFailure();
        }
        return pending.remove();
    }
    // A change the journal failed to record must not look recorded: the caller's transaction
    // rolls the state change back with it.
    return store->insert(TABLE_SYNC_ITEMS, map) != 0 ? RC_OK : Database::instance()->lastFailure();
}

ResultCode SyncJournal::acknowledge(const SyncItem& row) {
    static const std::string kAcknowledge =
        "update " + kJournal +
        " set acked = 1, mapped = 1, modified = ? where id = ? and data_type = ? and "
        "data_id = ? and sync_operation = ? and sync_operation_source = ?";
    Database* database = Database::instance();
    Database::Lock guard = database->lock();
    std::unique_ptr<Statement> statement;
    if (database->prepare(kAcknowledge, statement) != RC_OK) {
        return database->lastFailure();
    }
    statement->bindInt64(NowUnixSeconds());
    statement->bindInt64(row.id());
    statement->bindInt64(row.dataType());
    statement->bindInt64(row.dataId());
    statement->bindInt64(row.operation());
    statement->bindInt64(row.source());
    if (!statement->stepDone()) {
        return database->lastFailure();
    }
    return database->changes() > 0 ? RC_OK : RC_CHANGE_DROPPED;
}

ResultCode SyncJournal::purgeAcknowledged() {
    return Database::instance()->exec("DELETE FROM " + kJournal + " WHERE acked = " + "1" +
                                      "  and mapped = " + "1");
}

ResultCode SyncJournal::clear() {
    return Database::instance()->exec("DELETE FROM " + kJournal);
}
