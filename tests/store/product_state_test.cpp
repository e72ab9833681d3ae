/*
 * Tests ProductState conversion between service maps, stored rows and lookups, then
 * saveLocalChange, which writes a state's change and, for a book that is not sideloaded, one local
 * journal row. The SaveLocalChangeTest fixture stores one book with delivery id 42 and gives its
 * state a new reading position that is not yet saved, so the stored position stays empty until a
 * save succeeds. The cases cover a pending journal delete, failures at update or commit, an open
 * transaction on the calling thread, and a save made while a synchronisation is running. A last
 * test reads a locker item from a row with NULL flags.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "store/local_store.h"
#include "store/product.h"
#include "store/product_state.h"
#include "store/sync_journal.h"
#include "tests/store/product_fixture.h"
#include "tests/store/save_during_sync.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using ProductStateTest = StoreTest;

TEST_F(ProductStateTest, ColumnsAndMapsReadTheirOwnForms) {
    // Times go past 32 bits: 4,102,444,800 and 2,147,483,648 both exceed 2,147,483,647, so any
    // 32-bit step would change them.
    ColumnMap map = {{"product_ean", "E"},
                     {"lendable", "true"},
                     {"locker_status", "3"},
                     {"rating", "4"},
                     {"lending_state", "5"},
                     {"lend_expires", "1700000000"},
                     {"lend_started", "4102444800"},  // 2100, past 2^31
                     {"offer_expires", "2147483648"},
                     {"reading_position_timestamp", "1700000000123"}};  // in milliseconds
    ProductState fromService(map);
    EXPECT_FALSE(fromService.isLendable());  // only the exact "1" is true in a map
    EXPECT_EQ(fromService.lockerStatus(), 3);
    EXPECT_EQ(fromService.lendExpires(), 1700000000);
    EXPECT_EQ(fromService.lendStarted(), 4102444800);
    EXPECT_EQ(fromService.offerExpires(), 2147483648);
    EXPECT_EQ(fromService.readingPositionTimestamp(), 1700000000123);
    EXPECT_EQ(fromService.id(), 0);

    // last_download is set here, but toMap leaves it out of the map it writes.
    fromService.setLendable(true);
    fromService.setDeliveryId("42");
    fromService.setApplicationData("{opaque}");
    fromService.setLastDownload(99);
    ASSERT_NE(fromService.insert(), 0);
    ColumnMap written;
    fromService.toMap(written);
    EXPECT_EQ(written.count("last_download"), 0u);

    // The delivery id was set as the string "42" and is looked up by number.
    const std::unique_ptr<ProductState> byDelivery = ProductState::findByDeliveryId(42);
    ASSERT_TRUE(byDelivery);
    EXPECT_TRUE(byDelivery->isLendable());  // a stored 1 reads as true
    EXPECT_EQ(byDelivery->lendingState(), 5);
    EXPECT_EQ(byDelivery->rating(), 4);
    EXPECT_EQ(byDelivery->lendStarted(), 4102444800);
    // A state replaced from the service's map keeps the whole time too.
    ColumnMap replaced;
    // Reading back the map keeps the full millisecond timestamp, the application data and created,
    // while lastDownload falls to 0 because the map has no such key.
    fromService.toMap(replaced);
    byDelivery->fromMap(replaced);
    EXPECT_EQ(byDelivery->readingPositionTimestamp(), 1700000000123);
    EXPECT_EQ(byDelivery->applicationData(), "{opaque}");
    EXPECT_EQ(byDelivery->lastDownload(), 0);
    EXPECT_EQ(byDelivery->created(), fromService.created());
    EXPECT_EQ(ProductState::findByRowId(fromService.id())->productEan(), "E");
    EXPECT_EQ(ProductState::findByProductEan("E")->id(), fromService.id());
    // A quoted EAN is matched as a plain value and finds nothing.
    EXPECT_FALSE(ProductState::findByProductEan("E' or 1=1 --"));
    EXPECT_FALSE(ProductState::findByDeliveryId(43));

    // An empty stored locker_status reads as 0.
    EXPECT_EQ(db().exec("update tq_client_product_states set locker_status = '' where id = " +
                        std::to_string(fromService.id())),
              RC_OK);
    EXPECT_EQ(ProductState::findByRowId(fromService.id())->lockerStatus(), 0);
}

// A stored book with its state, whose reading position the user then changes.
class SaveLocalChangeTest : public StoreTest {
protected:
    // The new position is set on the found state but not saved, so each test decides how it
    // reaches the table.
    std::unique_ptr<ProductState> storeBook(bool sideloaded) {
        std::unique_ptr<Product> book = MakeBook("9781111111111", "Book");
        book->setSideloaded(sideloaded);
        StoreBook(*book, true, "42");
        std::unique_ptr<ProductState> state = ProductState::findByProductEan("9781111111111");
        state->setReadingPosition("OEBPS/c1.xhtml#point(/1/4:10)");
        return state;
    }
    std::string storedPosition() {
        // The fixture stores a single state row, so this reads that row.
        return scalar("select reading_position from tq_client_product_states");
    }
    std::int64_t journalRows() { return count("tq_client_sync_items"); }
};

TEST_F(SaveLocalChangeTest, ASideloadedBookIsStoredWithoutJournal) {
    const std::unique_ptr<ProductState> state = storeBook(true);
    EXPECT_EQ(state->saveLocalChange(), RC_OK);
    EXPECT_EQ(storedPosition(), "OEBPS/c1.xhtml#point(/1/4:10)");
    EXPECT_EQ(journalRows(), 0);
}

TEST_F(SaveLocalChangeTest, AStoreBookIsJournaledOnceWhileThatChangeIsPending) {
    const std::unique_ptr<ProductState> state = storeBook(false);
    // Two saves of the same state while its first change is still pending leave one REPLACE row,
    // whose data is the delivery id 42 and whose server id is empty; the second save only updates
    // the stored position.
    EXPECT_EQ(state->saveLocalChange(), RC_OK);
    state->setReadingPosition("later");
    EXPECT_EQ(state->saveLocalChange(), RC_OK);
    EXPECT_EQ(storedPosition(), "later");
    std::vector<std::unique_ptr<SyncItem>> items;
    SyncJournal::query(0, 2, 2, 1, 0, 3, 0, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->dataType(), TABLE_PRODUCT_STATES);
    EXPECT_EQ(items[0]->dataId(), state->id());
    EXPECT_EQ(items[0]->operation(), OPERATION_REPLACE);
    EXPECT_EQ(items[0]->source(), SOURCE_LOCAL);
    EXPECT_EQ(items[0]->serverId(), "");
    EXPECT_EQ(items[0]->data(), "42");

    // Without the journal flag the change is stored and nothing more is journaled.
    EXPECT_EQ(SyncJournal::clear(), RC_OK);
    state->setReadingPosition("quiet");
    // With false the position is stored and the journal stays empty.
    EXPECT_EQ(state->saveLocalChange(false), RC_OK);
    EXPECT_EQ(storedPosition(), "quiet");
    EXPECT_EQ(journalRows(), 0);
}

TEST_F(SaveLocalChangeTest, AJournalRefusalUndoesTheChange) {
    const std::unique_ptr<ProductState> state = storeBook(false);
    // A pending local DELETE for this state makes the next save return RC_CHANGE_DROPPED: the
    // position is not stored and the journal keeps only the delete row.
    EXPECT_EQ(
        SyncJournal::addLocalChange(TABLE_PRODUCT_STATES, state->id(), "", OPERATION_DELETE, "42"),
        RC_OK);
    EXPECT_EQ(state->saveLocalChange(), RC_CHANGE_DROPPED);
    EXPECT_EQ(storedPosition(), "");
    EXPECT_EQ(journalRows(), 1);
}

TEST_F(SaveLocalChangeTest, AFailingBeginUpdateOrCommitChangesNothing) {
    const std::unique_ptr<ProductState> state = storeBook(false);
    struct Case {
        const char* name;
        const char* setUp;
        const char* tearDown;
    };
    // The first case aborts the update from a trigger; the second inserts a child whose parent 7
    // does not exist, which the deferred key allows until COMMIT.
    const Case cases[] = {
        {"update",
         "create trigger refuse before update on tq_client_product_states begin select "
         "raise(abort, 'no'); end",
         "drop trigger refuse"},
        // A deferred foreign key that the update breaks makes the COMMIT itself fail.
        {"commit",
         "pragma foreign_keys = on; create table parents (id integer primary key); create table "
         "children (parent integer references parents(id) deferrable initially deferred); create "
         "trigger orphan after update on tq_client_product_states begin insert into children "
         "values (7); end",
         "drop trigger orphan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(db().exec(c.setUp), RC_OK);
        // Whichever step fails, the state and its journal row go back together: no position and no
        // journal row remain.
        EXPECT_EQ(state->saveLocalChange(), RC_DB_ERROR);
        EXPECT_EQ(storedPosition(), "");
        EXPECT_EQ(journalRows(), 0);
        // Only the trigger is dropped; the parents and children tables and the foreign key setting
        // remain for the rest of the test.
        ASSERT_EQ(db().exec(c.tearDown), RC_OK);
    }
    // A begin inside this thread's own open transaction fails at once.
    ASSERT_EQ(db().beginTransaction(), RC_OK);
    EXPECT_EQ(state->saveLocalChange(), RC_DB_ERROR);
    ASSERT_EQ(db().rollbackTransaction(), RC_OK);
    // After the rollback the same save succeeds and writes one journal row.
    EXPECT_EQ(state->saveLocalChange(), RC_OK);
    EXPECT_EQ(journalRows(), 1);
}

TEST_F(SaveLocalChangeTest, ASaveDuringASynchronisationWaitsForIt) {
    const std::unique_ptr<ProductState> state = storeBook(false);
    // Both endings of the synchronisation are run: the save must succeed, be stored and add its
    // own journal row, while the synchronisation's 100 rows remain only if it commits.
    for (const bool syncCommits : {true, false}) {
        SCOPED_TRACE(syncCommits ? "sync commits" : "sync rolls back");
        EXPECT_EQ(SyncJournal::clear(), RC_OK);
        const SaveDuringSync run = SaveDuringASynchronisation(100, syncCommits, [&] {
            state->setReadingPosition(syncCommits ? "during commit" : "during rollback");
            return state->saveLocalChange();
        });
        EXPECT_EQ(run.syncBegin, RC_OK);
        EXPECT_EQ(run.syncEnd, RC_OK);
        EXPECT_EQ(run.saved, RC_OK);
        EXPECT_EQ(storedPosition(), syncCommits ? "during commit" : "during rollback");
        EXPECT_EQ(scalar("select count(*) from tq_client_sync_items where data_type = 8"), "1");
        EXPECT_EQ(scalar("select count(*) from tq_client_sync_items where data_type = 1"),
                  syncCommits ? "100" : "0");
    }
}

TEST(LockerItemTest, AListingRowWithNullFlagsIsNotASample) {
    tqtest::TempFolder folder;
    // Opens its own database in a temporary folder, without the StoreTest fixture.
    ASSERT_EQ(Database::instance()->open(folder.file("TQ.db3")), RC_OK);
    std::unique_ptr<Statement> row;
    ASSERT_EQ(Database::instance()->prepare(
                  "select 'E' as locker_item_ean, NULL as locker_item_sample, NULL as "
                  "locker_item_download_status, 5 as locker_item_date_added",
                  row),
              RC_OK);
    // NULL for the sample and download status flags must read as false.
    ASSERT_TRUE(row->step());
    LockerItem item;
    item.readRow(*row);
    EXPECT_EQ(item.ean(), "E");
    EXPECT_FALSE(item.isSample());
    EXPECT_FALSE(item.downloadStatus());
    EXPECT_EQ(item.dateAdded(), 5);
    // The statement is released before the database that prepared it is closed and destroyed.
    row.reset();
    Database::instance()->close();
    Database::destroy();
}

}  // namespace
}  // namespace storetest
