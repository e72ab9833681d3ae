/*
 * Implements the shared record plumbing: time stamps, conversion to column maps, and insert,
 * update, remove and save through LocalStore, keyed by tableId. Subclasses extend toMap, so every
 * write carries the subclass's columns together with created and modified.
 */
#include "store/record.h"

#include "foundation/conversions.h"
#include "store/database.h"
#include "store/local_store.h"
#include "store/statement.h"

Record::Record() : created_(NowUnixSeconds()), modified_(created_) {}

Record::Record(Statement& row)
    : created_(row.columnInt64("created")),
      modified_(row.columnInt64("modified")),
      id_(row.columnInt64("id")) {}

void Record::toMap(ColumnMap& map) const {
    map["modified"] = Int64ToString(modified_);
    map["created"] = Int64ToString(created_);
}

void Record::fromMap(ColumnMap& map) {
    modified_ = StringToInt64(map["modified"]);
    created_ = StringToInt64(map["created"]);
}

void Record::readRow(Statement&) {}

std::int64_t Record::insert() {
    // Both times are reset to now even when the record carried older ones, for example times read
    // from a row.
    created_ = modified_ = NowUnixSeconds();
    ColumnMap map;
    toMap(map);
    id_ = LocalStore::instance()->insert(tableId(), map);
    return id_;
}

ResultCode Record::update() {
    modified_ = NowUnixSeconds();
    ColumnMap map;
    toMap(map);
    return LocalStore::instance()->update(tableId(), id_, map);
}

ResultCode Record::remove() {
    return LocalStore::instance()->remove(tableId(), id_);
}

ResultCode Record::save() {
    // A nonzero id means the record is stored: a record read from a row with id 7 is updated, and
    // a new one with id 0 is inserted.
    if (id_ != 0) {
        return update();
    }
    return insert() != 0 ? RC_OK : Database::instance()->lastFailure();
}

std::int64_t Record::find(int table, ColumnMap& row, ColumnMap& criteria) {
    return LocalStore::instance()->find(table, row, criteria);
}

std::int64_t Record::findOrInsert(int table, ColumnMap& row, ColumnMap& criteria) {
    LocalStore* store = LocalStore::instance();
    // Another thread must not insert the same row between the find and the insert.
    Database::Lock guard = Database::instance()->lock();
    const std::int64_t id = store->find(table, row, criteria);
    // With no match, the criteria are inserted and the row is not, so the new row holds only the
    // criteria columns.
    return id != 0 ? id : store->insert(table, criteria);
}
