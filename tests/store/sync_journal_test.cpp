/*
 * Tests the sync journal's rules: how a new local change merges with its item's pending row, which
 * timestamps an absorbed change moves, which rows count as the same item, that refused writes are
 * reported, how query filters, and that rows from add, from save and through column maps hold the
 * same stored types and values. The fixture reads every row back through query with all wildcards,
 * and change() always targets one item.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/conversions.h"
#include "platform/base/clock.h"
#include "store/database.h"
#include "store/sync_journal.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using Items = std::vector<std::unique_ptr<SyncItem>>;

// Marks a case with no pending row; it is never passed to the journal.
constexpr int kNone = 0;
constexpr int ADD = OPERATION_ADD;
constexpr int DEL = OPERATION_DELETE;
constexpr int REP = OPERATION_REPLACE;

class SyncJournalTest : public StoreTest {
protected:
    // Every row of the journal in the order query gives them; the query cases below expect the
    // order the rows were added in.
    Items all() {
        Items items;
        SyncJournal::query(SyncJournal::kAnyDataType, SyncJournal::kAnyFlag, SyncJournal::kAnyFlag,
                           SyncJournal::kAnyOperation, SyncJournal::kAnyAnchor,
                           SyncJournal::kAnySource, SyncJournal::kAnyDataId, items);
        return items;
    }
    std::vector<int> operations() {
        std::vector<int> result;
        for (const auto& item : all()) {
            result.push_back(item->operation());
        }
        return result;
    }
    // Always id 42 of the product states table with no server id, so successive calls meet the
    // same pending row; another data text makes another item.
    ResultCode change(int operation, const std::string& data = "delivery-1") {
        return SyncJournal::addLocalChange(TABLE_PRODUCT_STATES, 42, "", operation, data);
    }
};

TEST_F(SyncJournalTest, LocalChangesCoalesceToOnePendingRowPerItem) {
    struct Case {
        int pending;
        int next;
        ResultCode result;
        std::vector<int> rows;
    };
    // Read across a row: a Delete takes the place of whatever is pending, a Replace onto an Add or
    // Replace is absorbed into it, an Add onto any pending row is dropped, and once a Delete is
    // pending every later change is dropped.
    const Case cases[] = {
        {kNone, ADD, RC_OK, {ADD}},
        {kNone, REP, RC_OK, {REP}},
        {kNone, DEL, RC_OK, {DEL}},
        {ADD, ADD, RC_CHANGE_DROPPED, {ADD}},
        {ADD, REP, RC_OK, {ADD}},
        {ADD, DEL, RC_OK, {DEL}},  // the pending Add is removed, not left beside the Delete
        {REP, ADD, RC_CHANGE_DROPPED, {REP}},
        {REP, REP, RC_OK, {REP}},
        {REP, DEL, RC_OK, {DEL}},
        {DEL, ADD, RC_CHANGE_DROPPED, {DEL}},
        {DEL, REP, RC_CHANGE_DROPPED, {DEL}},
        {DEL, DEL, RC_CHANGE_DROPPED, {DEL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pending " << c.pending << ", new " << c.next);
        // Each case starts from an empty journal so only its own rows are counted.
        ASSERT_EQ(SyncJournal::clear(), RC_OK);
        if (c.pending != kNone) {
            ASSERT_EQ(change(c.pending), RC_OK);
        }
        EXPECT_EQ(change(c.next), c.result);
        EXPECT_EQ(operations(), c.rows);
    }
}

TEST_F(SyncJournalTest, AnAbsorbedChangeMovesThePendingRowsModifiedTime) {
    // The clock counts milliseconds and the journal stores seconds: 2,200,000,000,000 ms gives
    // created 2,200,000,000, and the 90,000 ms advance adds 90 to modified.
    platform::ManualClock clock(2'200'000'000'000);
    platform::ScopedClock scoped(clock);
    ASSERT_EQ(change(REP), RC_OK);
    clock.Advance(90'000);
    // Both later Replaces are absorbed; created keeps the first time and modified takes the last,
    // which equals the second's since the clock did not move between them.
    ASSERT_EQ(change(REP), RC_OK);
    ASSERT_EQ(change(REP), RC_OK);
    Items items = all();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->created(), 2'200'000'000);
    EXPECT_EQ(items[0]->modified(), 2'200'000'090);
    EXPECT_EQ(items[0]->dataType(), TABLE_PRODUCT_STATES);
    EXPECT_EQ(items[0]->dataId(), 42);
    EXPECT_EQ(items[0]->source(), SOURCE_LOCAL);
    EXPECT_EQ(items[0]->serverId(), "");
    EXPECT_EQ(items[0]->data(), "delivery-1");
    // An anchor read back as 0 is stored as null for a pending local row, as the count below
    // checks.
    EXPECT_EQ(items[0]->anchor(), 0);
    EXPECT_EQ(scalar("select count(*) from tq_client_sync_items where sync_anchor is null"), "1");
}

TEST_F(SyncJournalTest, OnlyAPendingLocalRowOfTheSameItemCoalesces) {
    // Acknowledged, mapped or server rows of the item, or another data text, are other items.
    EXPECT_EQ(SyncJournal::add(TABLE_PRODUCT_STATES, 42, "", SOURCE_LOCAL, REP, true, false, 0,
                               "delivery-1"),
              RC_OK);
    EXPECT_EQ(SyncJournal::add(TABLE_PRODUCT_STATES, 42, "", SOURCE_LOCAL, DEL, false, true, 0,
                               "delivery-1"),
              RC_OK);
    EXPECT_EQ(SyncJournal::add(TABLE_PRODUCT_STATES, 42, "", SOURCE_SERVER, DEL, false, false, 0,
                               "delivery-1"),
              RC_OK);
    // Each of these four differs from every earlier row in flags, source, data text, table or
    // server id, so each adds a row: three plus four gives seven.
    EXPECT_EQ(change(REP), RC_OK);
    EXPECT_EQ(change(REP, "delivery-2"), RC_OK);
    EXPECT_EQ(SyncJournal::addLocalChange(TABLE_BOOKMARKS, 42, "", REP, "delivery-1"), RC_OK);
    EXPECT_EQ(SyncJournal::addLocalChange(TABLE_PRODUCT_STATES, 42, "srv", REP, "delivery-1"),
              RC_OK);
    EXPECT_EQ(all().size(), 7u);
}

TEST_F(SyncJournalTest, AChangeTheJournalCannotRecordIsReportedAsAFailure) {
    // The pending row exists before the triggers, so the later changes have a row to absorb into
    // or replace.
    ASSERT_EQ(change(REP), RC_OK);
    // A journal that refuses every write: the row cannot be touched, removed or added.
    ASSERT_EQ(Database::instance()->exec("CREATE TRIGGER refuse_update BEFORE UPDATE ON "
                                         "tq_client_sync_items BEGIN SELECT RAISE(ABORT, 'no'); "
                                         "END; CREATE TRIGGER refuse_delete BEFORE DELETE ON "
                                         "tq_client_sync_items BEGIN SELECT RAISE(ABORT, 'no'); "
                                         "END; CREATE TRIGGER refuse_insert BEFORE INSERT ON "
                                         "tq_client_sync_items BEGIN SELECT RAISE(ABORT, 'no'); "
                                         "END;"),
              RC_OK);
    EXPECT_EQ(change(REP), RC_DB_ERROR);  // absorbing into the pending row
    EXPECT_EQ(change(DEL), RC_DB_ERROR);  // replacing the pending row
    // Another item needs an insert, which the third trigger refuses.
    EXPECT_EQ(SyncJournal::addLocalChange(TABLE_BOOKMARKS, 7, "", ADD, ""), RC_DB_ERROR);
}

TEST_F(SyncJournalTest, QueryFiltersByEveryArgument) {
    const std::int64_t anchor = 4'102'444'800;  // past 2038
    const std::int64_t bigId = 5'000'000'000;   // above 2^31
    // Four rows over both sources, three tables, two non-zero anchors and three of the four
    // acked/mapped pairings.
    EXPECT_EQ(
        SyncJournal::add(TABLE_PRODUCTS, bigId, "s1", SOURCE_SERVER, ADD, false, false, anchor, ""),
        RC_OK);
    EXPECT_EQ(SyncJournal::add(TABLE_PRODUCT_STATES, 7, "s2", SOURCE_SERVER, REP, true, false,
                               anchor, ""),
              RC_OK);
    EXPECT_EQ(
        SyncJournal::add(TABLE_PRODUCT_STATES, 7, "", SOURCE_LOCAL, REP, false, false, 0, "d"),
        RC_OK);
    EXPECT_EQ(SyncJournal::add(TABLE_BOOKMARKS, 8, "s3", SOURCE_SERVER, DEL, true, true, 100, ""),
              RC_OK);

    struct Case {
        int dataType, acked, mapped, operation;
        std::int64_t anchor;
        int source;
        std::int64_t dataId;
        std::vector<std::string> serverIds;
    };
    const int any = SyncJournal::kAnyFlag;
    // The values the first case passes match all four rows and act as no filter in the others;
    // each later case narrows one or two arguments, e.g. acked 0 keeps s1 and the local row with
    // no server id.
    const Case cases[] = {
        {0, any, any, 1, 0, 3, 0, {"s1", "s2", "", "s3"}},
        {0, 0, any, 1, 0, 3, 0, {"s1", ""}},
        {0, 1, 1, 1, 0, 3, 0, {"s3"}},
        {0, any, 0, 1, 0, 3, 0, {"s1", "s2", ""}},
        {TABLE_PRODUCT_STATES, any, any, 1, 0, 3, 0, {"s2", ""}},
        {0, any, any, REP, 0, 3, 0, {"s2", ""}},
        {0, any, any, 1, anchor, 3, 0, {"s1", "s2"}},
        {0, any, any, 1, 0, SOURCE_LOCAL, 0, {""}},
        {0, any, any, 1, 0, 3, bigId, {"s1"}},
        {0, any, any, 1, 0, 3, 5, {}},
        {TABLE_PRODUCT_STATES, 0, any, 1, 0, SOURCE_LOCAL, 0, {""}},
    };
    for (const Case& c : cases) {
        Items items;
        ASSERT_EQ(SyncJournal::query(c.dataType, c.acked, c.mapped, c.operation, c.anchor, c.source,
                                     c.dataId, items),
                  RC_OK);
        std::vector<std::string> serverIds;
        for (const auto& item : items) {
            serverIds.push_back(item->serverId());
        }
        EXPECT_EQ(serverIds, c.serverIds)
            << c.dataType << " " << c.acked << " " << c.mapped << " " << c.operation << " "
            << c.anchor << " " << c.source << " " << c.dataId;
    }
    // Reads the big-id row back to check that its 64-bit id, anchor, operation and flag come out
    // of query unchanged.
    Items first;
    SyncJournal::query(0, any, any, 1, 0, 3, bigId, first);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->dataId(), bigId);
    EXPECT_EQ(first[0]->anchor(), anchor);
    EXPECT_EQ(first[0]->operation(), ADD);
    EXPECT_FALSE(first[0]->acked());
}

TEST_F(SyncJournalTest, AServerRowIsStoredAsARecordOfTheSameValuesIs) {
    // add writes its row with a statement of its own; the stored types and values must match
    // what a row saved through its column map holds, for the queries and readers of both.
    EXPECT_EQ(SyncJournal::add(TABLE_PRODUCTS, 5'000'000'000, "locker|1", SOURCE_SERVER, ADD, true,
                               false, 4'102'444'800, "9780000000001"),
              RC_OK);
    // The same values saved through SyncItem's column map become id 2, to be compared with id 1.
    SyncItem item;
    item.setDataType(TABLE_PRODUCTS);
    item.setSource(SOURCE_SERVER);
    item.setDataId(5'000'000'000);
    item.setServerId("locker|1");
    item.setOperation(ADD);
    item.setAnchor(4'102'444'800);
    item.setAcked(true);
    item.setData("9780000000001");
    ASSERT_EQ(item.save(), RC_OK);
    // A local, mapped Delete with a negative id, written both ways as ids 3 and 4; the SyncItem
    // leaves anchor, server id and data unset.
    EXPECT_EQ(SyncJournal::add(TABLE_BOOKMARKS, -3, "", SOURCE_LOCAL, DEL, false, true, 0, ""),
              RC_OK);
    SyncItem other;
    other.setDataType(TABLE_BOOKMARKS);
    other.setSource(SOURCE_LOCAL);
    other.setDataId(-3);
    other.setOperation(DEL);
    other.setMapped(true);
    ASSERT_EQ(other.save(), RC_OK);

    std::string columns;
    for (const char* column : {"data_type", "data_id", "server_id", "sync_operation_source",
                               "sync_operation", "acked", "mapped", "sync_anchor", "data"}) {
        // Each column adds '|', its storage type and its quoted value, so a text '1' and an
        // integer 1 give different strings.
        columns += std::string(" || '|' || typeof(") + column + ") || quote(" + column + ")";
    }
    // created and modified must be integers and equal on a fresh row, giving the trailing
    // integerinteger1.
    columns += " || '|' || typeof(created) || typeof(modified) || (created = modified)";
    const std::string first =
        "|text'1'|integer5000000000|text'locker|1'|text'2'|text'2'|integer1|"
        "integer0|integer4102444800|text'9780000000001'|integerinteger1";
    const std::string second =
        "|text'9'|integer-3|text''|text'1'|text'3'|integer0|integer1|"
        "integer0|text''|integerinteger1";
    for (std::int64_t id : {1, 2}) {
        EXPECT_EQ(scalar("select ''" + columns +
                         " from tq_client_sync_items where id = " + std::to_string(id)),
                  first);
    }
    for (std::int64_t id : {3, 4}) {
        EXPECT_EQ(scalar("select ''" + columns +
                         " from tq_client_sync_items where id = " + std::to_string(id)),
                  second);
    }
}

TEST_F(SyncJournalTest, RowsRoundTripThroughTheirMaps) {
    SyncItem item;
    item.setDataType(TABLE_TEXT_ANNOTATIONS);
    item.setSource(SOURCE_SERVER);
    item.setDataId(3'000'000'001);
    item.setServerId("srv|77");
    item.setOperation(ADD);
    item.setAnchor(4'102'444'800);
    item.setAcked(true);
    item.setData("x");
    ASSERT_EQ(item.save(), RC_OK);
    ColumnMap map;
    // toMap writes flags as "1" and "0" and the anchor in decimal; fromMap must read them back,
    // values above 2^31 included.
    item.toMap(map);
    EXPECT_EQ(map["acked"], "1");
    EXPECT_EQ(map["mapped"], "0");
    EXPECT_EQ(map["sync_anchor"], "4102444800");
    SyncItem copy;
    copy.fromMap(map);
    EXPECT_EQ(copy.dataId(), 3'000'000'001);
    EXPECT_EQ(copy.anchor(), 4'102'444'800);
    EXPECT_EQ(copy.serverId(), "srv|77");
    EXPECT_TRUE(copy.acked());
    EXPECT_FALSE(copy.mapped());

    // The synchronisation marks rows through update; purge takes only rows with both flags.
    Items stored = all();
    ASSERT_EQ(stored.size(), 1u);
    // The stored row is already acked; marking it mapped through update gives it both flags, which
    // purge needs.
    stored[0]->setMapped(true);
    ASSERT_EQ(stored[0]->update(), RC_OK);
    // Rows 1 and 2 each carry only one of the two flags, so both must outlive the purge.
    EXPECT_EQ(SyncJournal::add(TABLE_BOOKMARKS, 1, "", SOURCE_SERVER, ADD, true, false, 0, ""),
              RC_OK);
    EXPECT_EQ(SyncJournal::add(TABLE_BOOKMARKS, 2, "", SOURCE_SERVER, ADD, false, true, 0, ""),
              RC_OK);
    EXPECT_EQ(SyncJournal::purgeAcknowledged(), RC_OK);
    std::vector<std::int64_t> left;
    for (const auto& row : all()) {
        left.push_back(row->dataId());
    }
    EXPECT_EQ(left, (std::vector<std::int64_t>{1, 2}));
    // clear removes the remaining rows whatever their flags.
    EXPECT_EQ(SyncJournal::clear(), RC_OK);
    EXPECT_TRUE(all().empty());
}

}  // namespace
}  // namespace storetest
