#include "sync/slow_sync_carry.h"

#include <memory>

#include "foundation/conversions.h"
#include "store/bookmark.h"
#include "store/database.h"
#include "store/local_store.h"
#include "store/product_state.h"
#include "store/sync_journal.h"
#include "store/text_annotation.h"

namespace {

// The record's columns and its own server id; false when the record is gone.
bool ReadRecord(int table, std::int64_t rowId, ColumnMap& values, std::string& serverId) {
    std::unique_ptr<Record> record;
    if (table == TABLE_BOOKMARKS) {
        record = Bookmark::findByRowId(rowId);
    } else if (table == TABLE_TEXT_ANNOTATIONS) {
        record = TextAnnotation::findByRowId(rowId);
    }
    if (!record) {
        return false;
    }
    record->toMap(values);
    serverId = values["server_id"];
    return true;
}

// The columns that make a bookmark or an annotation the same item as another, whatever its ids
// and times: the service keeps no more of it than these.
const std::vector<std::string>& ContentColumns(int table) {
    static const std::vector<std::string> bookmark = {"product_ean", "position"};
    static const std::vector<std::string> annotation = {"product_ean", "position", "position_end",
                                                        "content"};
    return table == TABLE_BOOKMARKS ? bookmark : annotation;
}

bool SameContent(int table, ColumnMap& one, ColumnMap& other) {
    for (const std::string& column : ContentColumns(table)) {
        if (one[column] != other[column]) {
            return false;
        }
    }
    return true;
}

// The row that carries the service's id again after the slow reply; 0 when none does.
std::int64_t FindByServerId(int table, const std::string& serverId) {
    ColumnMap criteria{{"server_id", serverId}};
    ColumnMap row;
    return LocalStore::instance()->find(table, row, criteria);
}

// A change that the journal's coalescing rules absorb or refuse is no failure of the store.
ResultCode Journaled(ResultCode result) {
    return result == RC_CHANGE_DROPPED ? RC_OK : result;
}

}  // namespace

void SlowSyncCarry::collect() {
    clear();
    std::vector<std::unique_ptr<SyncItem>> rows;
    SyncJournal::query(SyncJournal::kAnyDataType, 0, 0, SyncJournal::kAnyOperation,
                       SyncJournal::kAnyAnchor, SOURCE_LOCAL, SyncJournal::kAnyDataId, rows);
    for (const auto& row : rows) {
        if (row->dataType() == TABLE_PRODUCT_STATES) {
            collectState(*row);
        } else if (row->dataType() == TABLE_BOOKMARKS ||
                   row->dataType() == TABLE_TEXT_ANNOTATIONS) {
            collectItem(*row);
        }
    }
}

void SlowSyncCarry::collectState(const SyncItem& row) {
    if (row.operation() != OPERATION_REPLACE) {
        return;
    }
    std::unique_ptr<ProductState> state = ProductState::findByRowId(row.dataId());
    if (!state || state->productEan().empty()) {
        return;
    }
    states_.push_back(
        {state->productEan(), state->readingPosition(), state->rating(), row.modified()});
}

void SlowSyncCarry::collectItem(const SyncItem& row) {
    PendingItem change;
    change.table = row.dataType();
    change.operation = row.operation();
    change.serverId = row.serverId();
    change.data = row.data();
    if (change.operation != OPERATION_DELETE) {
        std::string ownServerId;
        if (!ReadRecord(change.table, row.dataId(), change.values, ownServerId)) {
            return;  // nothing left to send
        }
        if (change.serverId.empty()) {
            change.serverId = ownServerId;
        }
        if (change.serverId.empty()) {
            change.operation = OPERATION_ADD;  // the service has never had it
        }
    } else if (change.serverId.empty()) {
        return;  // the service never had what was deleted
    }
    items_.push_back(std::move(change));
}

ResultCode SlowSyncCarry::restore() {
    ResultCode result = RC_OK;
    for (const PendingState& change : states_) {
        if (result == RC_OK) {
            result = restoreState(change);
        }
    }
    if (result == RC_OK && !items_.empty()) {
        collectBroughtBack();
    }
    for (PendingItem& change : items_) {
        if (result == RC_OK) {
            result = restoreItem(change);
        }
    }
    clear();
    return result;
}

void SlowSyncCarry::collectBroughtBack() {
    broughtBack_.clear();
    for (int table : {TABLE_BOOKMARKS, TABLE_TEXT_ANNOTATIONS}) {
        // The journal held nothing else before the slow reply: its server Adds are the reply's.
        std::vector<std::unique_ptr<SyncItem>> rows;
        SyncJournal::query(table, SyncJournal::kAnyFlag, SyncJournal::kAnyFlag, OPERATION_ADD,
                           SyncJournal::kAnyAnchor, SOURCE_SERVER, SyncJournal::kAnyDataId, rows);
        for (const auto& row : rows) {
            BroughtBack item;
            item.table = table;
            item.id = row->dataId();
            std::string ignored;
            if (item.id != 0 && ReadRecord(table, item.id, item.values, ignored)) {
                broughtBack_.push_back(std::move(item));
            }
        }
    }
}

std::int64_t SlowSyncCarry::claimBroughtBack(const PendingItem& change) {
    ColumnMap carried = change.values;
    for (BroughtBack& item : broughtBack_) {
        if (item.claimed || item.table != change.table) {
            continue;
        }
        const bool same = change.serverId.empty() ? SameContent(change.table, carried, item.values)
                                                  : item.values["server_id"] == change.serverId;
        if (same) {
            item.claimed = true;
            return item.id;
        }
    }
    return 0;
}

ResultCode SlowSyncCarry::restoreState(const PendingState& change) {
    std::unique_ptr<ProductState> state = ProductState::findByProductEan(change.ean);
    if (!state || state->readingPositionTimestamp() > change.changedAt) {
        return RC_OK;  // the book left the locker, or the service has a newer position
    }
    state->setReadingPosition(change.readingPosition);
    state->setRating(static_cast<int>(change.rating));
    if (const ResultCode updated = state->update(); updated != RC_OK) {
        return updated;
    }
    return Journaled(SyncJournal::addLocalChange(TABLE_PRODUCT_STATES, state->id(), "",
                                                 OPERATION_REPLACE, state->deliveryId()));
}

ResultCode SlowSyncCarry::restoreItem(PendingItem& change) {
    LocalStore* store = LocalStore::instance();
    if (change.operation == OPERATION_ADD) {
        // A record of a sideloaded book outlives the clearing; otherwise it is stored again.
        ColumnMap criteria = change.values;
        ColumnMap row;
        std::int64_t id = store->find(change.table, row, criteria);
        if (const std::int64_t held = claimBroughtBack(change); held != 0) {
            // The service holds it already: the slow reply's copy is this item, with the
            // service's id. Sending it again, or keeping a second row, would make two.
            return id != 0 && id != held ? store->remove(change.table, id) : RC_OK;
        }
        if (id == 0 && (id = store->insert(change.table, change.values)) == 0) {
            return Database::instance()->lastFailure();
        }
        return Journaled(
            SyncJournal::addLocalChange(change.table, id, "", OPERATION_ADD, change.data));
    }
    const std::int64_t id = FindByServerId(change.table, change.serverId);
    if (id == 0) {
        return RC_OK;  // the service no longer has the item
    }
    ResultCode changed = RC_OK;
    if (change.operation == OPERATION_DELETE) {
        changed = store->remove(change.table, id);
    } else {
        change.values["server_id"] = change.serverId;
        change.values["modified"] = Int64ToString(NowUnixSeconds());
        change.values.erase("id");
        changed = store->update(change.table, id, change.values);
    }
    if (changed != RC_OK) {
        return changed;
    }
    return Journaled(SyncJournal::addLocalChange(change.table, id, change.serverId,
                                                 change.operation, change.data));
}
