/*
 * Exercises the local store through the StoreTest fixture's store(), db(), count() and scalar():
 * table names by number, insert, find, update and remove with their key filtering, the Record
 * save, findOrInsert and fromMap helpers, and transactions. ClearSyncedDataTest fills products
 * with their states, bookmarks, annotations, contributor links and one journal row, then checks
 * which rows clearSyncedData keeps with and without its flag. The last test limits disk room step
 * by step and requires each run of clearSyncedData either to finish or to leave every table as it
 * was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/base/clock.h"
#include "store/bookmark.h"
#include "store/local_store.h"
#include "store/sync_journal.h"
#include "tests/store/full_disk.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using LocalStoreTest = StoreTest;

// Numbers outside the known tables fail with RC_DB_ERROR and must leave the output string as it
// was, so a caller's old value survives a bad lookup; valid numbers overwrite it.
TEST_F(LocalStoreTest, TableNamesByNumber) {
    std::string name = "unchanged";
    for (int table : {0, 11, -1}) {
        EXPECT_EQ(store().tableName(table, name), RC_DB_ERROR) << table;
        EXPECT_EQ(name, "unchanged");
    }
    EXPECT_EQ(store().tableName(TABLE_BOOKMARKS, name), RC_OK);
    EXPECT_EQ(name, "tq_client_bookmarks");
    EXPECT_EQ(store().tableName(TABLE_LOCAL_KEY_VALUE, name), RC_OK);
    EXPECT_EQ(name, "tq_local_key_value");
    EXPECT_EQ(store().tableName(TABLE_PRODUCTS, name), RC_OK);
    EXPECT_EQ(name, "tq_client_products");
}

TEST_F(LocalStoreTest, InsertFindUpdateRemove) {
    // The caller's "id" is dropped from the map before the row is written, so the rowid comes from
    // the database; the map itself loses that key, as the count check below shows.
    ColumnMap values = {{"id", "99"}, {"product_ean", "9781"}, {"position", "p1"}};
    const std::int64_t id = store().insert(TABLE_BOOKMARKS, values);
    ASSERT_NE(id, 0);
    EXPECT_NE(id, 99);  // the database chose the rowid
    EXPECT_EQ(values.count("id"), 0u);

    // find removes created, modified and id from the criteria before matching, so only product_ean
    // is used; the row map keeps keys it already had and gains every column of the match, id
    // included.
    ColumnMap criteria = {
        {"product_ean", "9781"}, {"created", "1"}, {"modified", "2"}, {"id", "3"}};
    ColumnMap row = {{"extra", "kept"}};
    EXPECT_EQ(store().find(TABLE_BOOKMARKS, row, criteria), id);
    EXPECT_EQ(criteria, (ColumnMap{{"product_ean", "9781"}}));
    EXPECT_EQ(row["position"], "p1");
    EXPECT_EQ(row["extra"], "kept");
    EXPECT_EQ(row["id"], std::to_string(id));

    // After the update both new values must match together, and the old position must match
    // nothing.
    EXPECT_EQ(store().update(TABLE_BOOKMARKS, id, {{"position", "p2"}, {"server_id", "s"}}), RC_OK);
    ColumnMap byTwo = {{"position", "p2"}, {"server_id", "s"}};
    ColumnMap found;
    EXPECT_EQ(store().find(TABLE_BOOKMARKS, found, byTwo), id);
    ColumnMap none = {{"position", "p1"}};
    ColumnMap untouched = {{"a", "b"}};
    // With no match find returns 0 and leaves the row map exactly as given.
    EXPECT_EQ(store().find(TABLE_BOOKMARKS, untouched, none), 0);
    EXPECT_EQ(untouched, (ColumnMap{{"a", "b"}}));

    // An empty column set, an unknown column and table number 0 all fail rather than running a
    // partial statement.
    EXPECT_EQ(store().update(TABLE_BOOKMARKS, id, {}), RC_DB_ERROR);
    EXPECT_EQ(store().update(TABLE_BOOKMARKS, id, {{"no_such_column", "x"}}), RC_DB_ERROR);
    EXPECT_EQ(store().update(0, id, {{"position", "x"}}), RC_DB_ERROR);

    EXPECT_EQ(store().remove(TABLE_BOOKMARKS, id), RC_OK);
    EXPECT_EQ(count("tq_client_bookmarks"), 0);
    // Table 11 is refused as in the first test, so remove fails; an empty map gives insert nothing
    // to write and it returns 0.
    EXPECT_EQ(store().remove(11, id), RC_DB_ERROR);
    ColumnMap empty;
    EXPECT_EQ(store().insert(TABLE_BOOKMARKS, empty), 0);
}

TEST_F(LocalStoreTest, FindWithoutCriteriaReadsTheFirstRowAndIdsAreSixtyFourBit) {
    // 4,000,000,000 is above 2,147,483,647, the largest signed 32-bit value, so the id only comes
    // back whole if it travels as 64 bits; empty criteria make find read the first row.
    ASSERT_EQ(db().exec("insert into tq_client_device (id, email) values (4000000000, 'a@b')"),
              RC_OK);
    ColumnMap row;
    ColumnMap criteria;
    EXPECT_EQ(store().find(TABLE_DEVICE, row, criteria), 4'000'000'000);
    EXPECT_EQ(row["email"], "a@b");
    // A table without an "id" column finds rows but gives no id.
    ColumnMap link = {{"product_id", "1"}, {"contributor_id", "2"}};
    EXPECT_NE(store().insert(TABLE_PRODUCT_CONTRIBUTOR, link), 0);
    ColumnMap linkRow;
    EXPECT_EQ(store().find(TABLE_PRODUCT_CONTRIBUTOR, linkRow, link), 0);
    EXPECT_EQ(linkRow["contributor_id"], "2");
}

TEST_F(LocalStoreTest, KeysOutsideTheColumnAlphabetNeverReachSql) {
    ColumnMap seed = {{"position", "p"}};
    const std::int64_t id = store().insert(TABLE_BOOKMARKS, seed);
    // Each key tries a different way out of a bare column name: SQL fragments, a capital letter, a
    // space, an empty name, quotes, a semicolon and a hyphen. Every one must be refused by insert,
    // update and find.
    const char* keys[] = {
        "position = position or 1 = 1 --",
        "position) values ('x'); DROP TABLE tq_client_device;--",
        "Position",
        "pos ition",
        "",
        "\"position\"",
        "position;",
        "pos-ition",
    };
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        ColumnMap values = {{key, "x"}};
        EXPECT_EQ(store().insert(TABLE_BOOKMARKS, values), 0);
        EXPECT_EQ(store().update(TABLE_BOOKMARKS, id, {{key, "x"}}), RC_DB_ERROR);
        ColumnMap row;
        ColumnMap criteria = {{key, "x"}};
        EXPECT_EQ(store().find(TABLE_BOOKMARKS, row, criteria), 0);
        // A refused find must also leave the row map empty rather than partly filled.
        EXPECT_TRUE(row.empty());
    }
    // Only the seed row remains and the device table still exists, so none of the keys reached the
    // database as SQL.
    EXPECT_EQ(count("tq_client_bookmarks"), 1);
    EXPECT_EQ(scalar("select count(*) from sqlite_master where name = 'tq_client_device'"), "1");
    // A name mixing lowercase letters, a digit and underscores passes, so the check is not letters
    // only.
    EXPECT_TRUE(LocalStore::isSafeKey("is_3gwl"));
}

TEST_F(LocalStoreTest, SaveInsertsThenUpdatesTheSameRow) {
    platform::ManualClock clock(2'500'000'000'000);  // past 2038
    platform::ScopedClock scoped(clock);
    Bookmark bookmark;
    bookmark.setProductEan("9781");
    bookmark.setPosition("start");
    // The manual clock counts milliseconds while the stored times are seconds: 2,500,000,000,000
    // ms plus 5,000 ms becomes 2,500,000,005 s for both created and modified on the first save.
    clock.Advance(5'000);
    ASSERT_EQ(bookmark.save(), RC_OK);
    ASSERT_NE(bookmark.id(), 0);
    EXPECT_EQ(bookmark.created(), 2'500'000'005);
    EXPECT_EQ(bookmark.modified(), 2'500'000'005);

    // Sixty more seconds move only modified, to 2,500,000,065; the second save updates the same
    // row instead of inserting, so the row count stays 1 and created keeps its first value.
    clock.Advance(60'000);
    bookmark.setPosition("later");
    const std::int64_t id = bookmark.id();
    ASSERT_EQ(bookmark.save(), RC_OK);
    EXPECT_EQ(bookmark.id(), id);
    EXPECT_EQ(count("tq_client_bookmarks"), 1);
    auto stored = Bookmark::findByRowId(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->position(), "later");
    EXPECT_EQ(stored->created(), 2'500'000'005);
    EXPECT_EQ(stored->modified(), 2'500'000'065);

    // Once the table is gone, a refused insert keeps id 0, and both report the failure.
    ASSERT_EQ(db().exec("DROP TABLE tq_client_bookmarks"), RC_OK);
    Bookmark refused;
    EXPECT_EQ(refused.save(), RC_DB_ERROR);
    EXPECT_EQ(refused.id(), 0);
    EXPECT_EQ(bookmark.update(), RC_DB_ERROR);
}

TEST_F(LocalStoreTest, FindOrInsertStoresOneRowPerCriteria) {
    ColumnMap row;
    ColumnMap contributor = {{"firstname", "Ann"},
                             {"lastname", "Lee"},
                             {"job", "Author"},
                             {"created", "5"},
                             {"modified", "5"}};
    // findOrInsert drops created from the criteria, and the test expects both stored rows to end
    // with created null, so the passed times neither match nor get written.
    const std::int64_t id = Record::findOrInsert(TABLE_CONTRIBUTOR, row, contributor);
    ASSERT_NE(id, 0);
    EXPECT_EQ(contributor.count("created"), 0u);
    ColumnMap again = {{"firstname", "Ann"}, {"lastname", "Lee"}, {"job", "Author"}};
    // The same three names find the first row again; changing only job makes a second row.
    EXPECT_EQ(Record::findOrInsert(TABLE_CONTRIBUTOR, row, again), id);
    ColumnMap other = {{"firstname", "Ann"}, {"lastname", "Lee"}, {"job", "Editor"}};
    EXPECT_NE(Record::findOrInsert(TABLE_CONTRIBUTOR, row, other), id);
    EXPECT_EQ(count("tq_client_contributor"), 2);
    EXPECT_EQ(scalar("select count(*) from tq_client_contributor where created is null"), "2");
}

TEST_F(LocalStoreTest, FromMapReadsMissingTimesAsZeroAndAddsTheKeys) {
    Bookmark bookmark;
    ColumnMap map = {{"modified", "3000000000"}};
    // Calling the Record base version reads an absent created as 0 and writes that key back into
    // the map with an empty value, while 3,000,000,000 seconds, past the signed 32-bit limit, is
    // kept whole.
    bookmark.Record::fromMap(map);
    EXPECT_EQ(bookmark.created(), 0);
    EXPECT_EQ(bookmark.modified(), 3'000'000'000);
    EXPECT_EQ(map, (ColumnMap{{"created", ""}, {"modified", "3000000000"}}));
}

TEST_F(LocalStoreTest, UpdateInTransactionRefusesToRunInsideAnotherTransaction) {
    Bookmark bookmark;
    bookmark.setPosition("a");
    ASSERT_EQ(bookmark.save(), RC_OK);

    // With a transaction already open, updateInTransaction must fail rather than run inside it;
    // after the rollback the stored position is still "a".
    ASSERT_EQ(store().beginTransaction(), RC_OK);
    bookmark.setPosition("b");
    // It would otherwise commit the open transaction as its own.
    EXPECT_EQ(store().updateInTransaction(bookmark), RC_DB_ERROR);
    EXPECT_EQ(store().rollbackTransaction(), RC_OK);
    EXPECT_EQ(Bookmark::findByRowId(bookmark.id())->position(), "a");

    // Outside any transaction it opens and commits its own, so no transaction remains for
    // commitTransaction to end.
    EXPECT_EQ(store().updateInTransaction(bookmark), RC_OK);
    EXPECT_EQ(Bookmark::findByRowId(bookmark.id())->position(), "b");
    EXPECT_EQ(store().commitTransaction(), RC_DB_ERROR);  // nothing left open
}

// One product with its dependants, as the product model stores them.
struct Book {
    // The product's own EAN, written to the ean column.
    const char* ean;
    // The EAN that the product's locker item and all of its dependant rows (state, bookmark,
    // annotation) carry as product_ean.
    const char* lockerEan;
    const char* sideloaded;  // null for NULL
};

class ClearSyncedDataTest : public StoreTest {
protected:
    // Inserts the product with id `index`, one state, bookmark and annotation keyed by the locker
    // EAN, and a link from the product to contributor 1, which fillRows creates first.
    void addBook(const Book& book, int index) {
        // A null pointer becomes a bare NULL; any other value is quoted as text.
        const std::string sideloaded =
            book.sideloaded ? std::string("'") + book.sideloaded + "'" : "NULL";
        ASSERT_EQ(db().exec(std::string("insert into tq_client_products (id, ean, "
                                        "locker_item_ean, sideloaded) values (") +
                            std::to_string(index) + ", '" + book.ean + "', '" + book.lockerEan +
                            "', " + sideloaded + ")"),
                  RC_OK);
        for (const char* table :
             {"tq_client_product_states", "tq_client_bookmarks", "tq_client_text_annotations"}) {
            ASSERT_EQ(db().exec(std::string("insert into ") + table + " (product_ean) values ('" +
                                book.lockerEan + "')"),
                      RC_OK);
        }
        ASSERT_EQ(db().exec("insert into tq_client_product_contributor values (" +
                            std::to_string(index) + ", 1)"),
                  RC_OK);
    }
    void fill() {
        // One transaction: a commit per row would make the test wait on the disk.
        ASSERT_EQ(store().beginTransaction(), RC_OK);
        fillRows();
        ASSERT_EQ(store().commitTransaction(), RC_OK);
    }
    // Four books cover each case clearSyncedData must tell apart, then two states with no product
    // (EAN 999 and NULL) and one journal row.
    void fillRows() {
        ASSERT_EQ(db().exec("insert into tq_client_contributor (id, lastname) values (1, 'Lee')"),
                  RC_OK);
        addBook({"100", "100", "0"}, 1);      // a store book
        addBook({"200", "200", nullptr}, 2);  // a store book from before the sideloaded column
        addBook({"300", "301", "0"}, 3);      // a store book whose product EAN differs
        addBook({"400", "400", "1"}, 4);      // the sideloaded book
        // A state, bookmark and annotation without any product.
        ASSERT_EQ(db().exec("insert into tq_client_product_states (product_ean) values ('999')"),
                  RC_OK);
        ASSERT_EQ(db().exec("insert into tq_client_product_states (product_ean) values (NULL)"),
                  RC_OK);
        // Gives the journal one row, so that an empty tq_client_sync_items after the clear is a
        // real check.
        EXPECT_EQ(SyncJournal::add(TABLE_PRODUCT_STATES, 1, "", SOURCE_LOCAL, OPERATION_REPLACE,
                                   false, false, 0, "d"),
                  RC_OK);
    }
    // Joins the column's values in ascending order with commas, so a single remaining row reads as
    // just its value, such as 400.
    std::string column(const std::string& table, const std::string& column) {
        return scalar("select group_concat(" + column + ", ',') from (select " + column + " from " +
                      table + " order by 1)");
    }
};

TEST_F(ClearSyncedDataTest, KeepsOnlyWhatBelongsToSideloadedBooks) {
    fill();
    // Only book 400 has sideloaded 1; book 200 with a NULL flag is cleared like the other store
    // books, the orphan states go too, and the contributor row stays.
    EXPECT_EQ(store().clearSyncedData(true), RC_OK);
    EXPECT_EQ(column("tq_client_products", "ean"), "400");
    EXPECT_EQ(column("tq_client_product_states", "product_ean"), "400");
    EXPECT_EQ(column("tq_client_bookmarks", "product_ean"), "400");
    EXPECT_EQ(column("tq_client_text_annotations", "product_ean"), "400");
    EXPECT_EQ(column("tq_client_product_contributor", "product_id"), "4");
    EXPECT_EQ(count("tq_client_sync_items"), 0);
    EXPECT_EQ(count("tq_client_contributor"), 1);
    // The slow sync's Add of every store book's state goes in again.
    for (const char* ean : {"100", "200", "301", "999"}) {
        ColumnMap state = {{"product_ean", ean}};
        EXPECT_NE(store().insert(TABLE_PRODUCT_STATES, state), 0) << ean;
    }
}

TEST_F(ClearSyncedDataTest, WithoutTheFlagEverythingSyncedGoes) {
    fill();
    // Without the flag the sideloaded book and its rows go as well, while the contributor table is
    // left alone.
    EXPECT_EQ(store().clearSyncedData(false), RC_OK);
    for (const char* table :
         {"tq_client_products", "tq_client_product_states", "tq_client_bookmarks",
          "tq_client_text_annotations", "tq_client_product_contributor", "tq_client_sync_items"}) {
        EXPECT_EQ(count(table), 0) << table;
    }
    EXPECT_EQ(count("tq_client_contributor"), 1);
}

// Signing out clears the account's part of the library on its own, outside any synchronisation.
// On a disk that fills up part way, every table must stay as it was (it used to go table by
// table: the states and notes gone, the books still listed).
TEST_F(ClearSyncedDataTest, OnAFullDiskItClearsAllOrNothing) {
    FullDisk disk;
    reopen();
    fill();
    ASSERT_EQ(store().beginTransaction(), RC_OK);
    // Enough books that deleting them takes more room than deleting any other table.
    for (int i = 10; i < 400; ++i) {
        ASSERT_EQ(db().exec("insert into tq_client_products (id, ean, titles) values (" +
                            std::to_string(i) + ", 'E" + std::to_string(i) + "', '" +
                            std::string(300, 't') + "')"),
                  RC_OK);
    }
    ASSERT_EQ(store().commitTransaction(), RC_OK);
    const std::string tables[] = {
        "tq_client_products",         "tq_client_product_states",      "tq_client_bookmarks",
        "tq_client_text_annotations", "tq_client_product_contributor", "tq_client_sync_items"};
    auto counts = [&] {
        std::string text;
        for (const std::string& table : tables) {
            text += std::to_string(count(table)) + " ";
        }
        return text;
    };
    // The counts before the clear, as a space-separated string, are what each failed attempt must
    // leave behind.
    const std::string before = counts();
    // Closed first so the baseline copy is not taken from a file the database has open.
    Database::instance()->close();
    std::filesystem::copy_file(path(), path() + ".baseline");
    int failures = 0;
    // Each pass restores the baseline, reopens it and allows 1,024 more bytes than the last: 0,
    // 1,024, 2,048 and so on until a clear succeeds.
    for (std::int64_t room = 0;; room += 1024) {
        SCOPED_TRACE("room " + std::to_string(room));
        Database::instance()->close();
        Database::destroy();
        std::filesystem::copy_file(path() + ".baseline", path(),
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(open(), RC_OK);
        disk.leaveRoom(room);
        const ResultCode result = store().clearSyncedData(true);
        // The limit is lifted before counting and before the next pass copies the baseline back
        // over the file.
        disk.unlimited();
        if (result == RC_OK) {
            // Success leaves one row in each of the five product tables, all for book 400, and an
            // empty journal.
            EXPECT_EQ(counts(), "1 1 1 1 1 0 ");
            break;
        }
        ++failures;
        // A refused clear must report RC_NO_SPACE and leave every count as it was, never a mix.
        EXPECT_EQ(result, RC_NO_SPACE);
        ASSERT_EQ(counts(), before);
    }
    // At least one limited pass must fail, or the all-or-nothing path was never exercised.
    EXPECT_GT(failures, 0);
    Database::instance()->close();
}

}  // namespace
}  // namespace storetest
