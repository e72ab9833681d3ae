/*
 * Loads, converts and looks up product state rows. A state arrives from a statement row, read by
 * column name in readRow, or from a text column map in fromMap, and toMap turns it back into text
 * for LocalStore writes. Each finder builds a select on the states table, binds at most one text
 * parameter and keeps the last row it gets, so no match gives null.
 */
#include "store/product_state.h"

#include <cstdlib>

#include "foundation/conversions.h"
#include "store/database.h"
#include "store/statement.h"

namespace {

std::string StatesTable() {
    return TableNameOf(TABLE_PRODUCT_STATES);
}

// The state of the last row of the statement, or null.
std::unique_ptr<ProductState> LastState(Statement& statement) {
    // Each row replaces the previous state, so only the last one survives; no rows leave null.
    std::unique_ptr<ProductState> state;
    while (statement.step()) {
        state = std::make_unique<ProductState>(statement);
    }
    return state;
}

// The condition is appended right after the table name, so it must begin with a space; text, when
// given, fills its single ? placeholder.
std::unique_ptr<ProductState> FindWhere(const std::string& condition, const std::string* text) {
    std::unique_ptr<Statement> statement;
    if (Database::instance()->prepare("select * from " + StatesTable() + condition, statement) !=
        RC_OK) {
        // A prepare failure returns null, the same as finding no row.
        return nullptr;
    }
    if (text) {
        statement->bindNextText(*text);
    }
    return LastState(*statement);
}

}  // namespace

// Record(row) reads the id and times first; the qualified call binds readRow to this class without
// virtual dispatch.
ProductState::ProductState(Statement& row) : Record(row) {
    ProductState::readRow(row);
}

// The base default constructor stamps created and modified with the current time and sets id to 0.
ProductState::ProductState(ColumnMap& map) {
    ProductState::fromMap(map);
}

void ProductState::readRow(Statement& row) {
    productEan_ = row.columnText("product_ean");
    readingPosition_ = row.columnText("reading_position");
    lendId_ = row.columnText("lend_id");
    deliveryId_ = row.columnText("delivery_id");
    lendee_ = row.columnText("lendee");
    lender_ = row.columnText("lender");
    applicationData_ = row.columnText("application_data");
    readingPositionTimestamp_ = row.columnInt64("reading_position_timestamp");
    rating_ = row.columnInt64("rating");
    offerExpires_ = row.columnInt64("offer_expires");
    lendStarted_ = row.columnInt64("lend_started");
    lendExpires_ = row.columnInt64("lend_expires");
    // Any nonzero integer counts as lendable here, while fromMap accepts only the text "1".
    lendable_ = row.columnInt64("lendable") != 0;
    lendingState_ = static_cast<int>(row.columnInt64("lending_state"));
    // locker_status is a TEXT column, and atoi turns empty or non-numeric text into 0: "3" reads 3
    // and "" reads 0.
    lockerStatus_ = std::atoi(row.columnText("locker_status").c_str());
}

void ProductState::fromMap(ColumnMap& map) {
    // Times are 64-bit: a lending that ends after January 2038, or a service that counts in
    // milliseconds, must not read as 2^31 - 1.
    productEan_ = map["product_ean"];
    readingPosition_ = map["reading_position"];
    readingPositionTimestamp_ = StringToInt64(map["reading_position_timestamp"]);
    rating_ = StringToInt(map["rating"]);
    lockerStatus_ = StringToInt(map["locker_status"]);
    deliveryId_ = map["delivery_id"];
    lendable_ = map["lendable"] == "1";
    lendId_ = map["lend_id"];
    lendingState_ = StringToInt(map["lending_state"]);
    offerExpires_ = StringToInt64(map["offer_expires"]);
    lendStarted_ = StringToInt64(map["lend_started"]);
    lendExpires_ = StringToInt64(map["lend_expires"]);
    lendee_ = map["lendee"];
    lender_ = map["lender"];
    applicationData_ = map["application_data"];
}

void ProductState::toMap(ColumnMap& map) const {
    // Only the times come from the base; the id is passed to LocalStore::update on its own, not as
    // a key.
    Record::toMap(map);
    map["product_ean"] = productEan_;
    map["locker_status"] = Int64ToString(lockerStatus_);
    map["reading_position"] = readingPosition_;
    map["reading_position_timestamp"] = Int64ToString(readingPositionTimestamp_);
    map["rating"] = Int64ToString(rating_);
    map["lend_id"] = lendId_;
    map["lendable"] = BoolToString(lendable_);
    map["lending_state"] = Int64ToString(lendingState_);
    map["lendee"] = lendee_;
    map["lender"] = lender_;
    map["offer_expires"] = Int64ToString(offerExpires_);
    map["lend_started"] = Int64ToString(lendStarted_);
    map["lend_expires"] = Int64ToString(lendExpires_);
    map["application_data"] = applicationData_;
    map["delivery_id"] = deliveryId_;
}

std::unique_ptr<ProductState> ProductState::findByProductEan(const std::string& ean) {
    // The unique index on product_ean allows at most one match; ps is only an alias.
    return FindWhere(" ps where ps.product_ean = ?", &ean);
}

std::unique_ptr<ProductState> ProductState::findByRowId(std::int64_t rowid) {
    // rowid is numeric, so it is spliced into the SQL as decimal text and not bound.
    return FindWhere(" where rowid = " + Int64ToString(rowid), nullptr);
}

std::unique_ptr<ProductState> ProductState::findByDeliveryId(std::int64_t deliveryId) {
    // The column holds text: it compares equal to the number's decimal text.
    const std::string text = Int64ToString(deliveryId);
    return FindWhere(" where delivery_id = ?", &text);
}

std::unique_ptr<ProductState> ProductState::fromListingRow(Statement& row) {
    // The default state's current-time stamps are overwritten by the prefixed listing columns, and
    // then readRow reads the unprefixed state columns of the same row.
    auto state = std::make_unique<ProductState>();
    state->id_ = row.columnInt64("state_id");
    state->created_ = row.columnInt64("state_created");
    state->modified_ = row.columnInt64("state_modified");
    state->readRow(row);
    return state;
}
