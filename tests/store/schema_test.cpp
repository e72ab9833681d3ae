#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/files.h"
#include "store/database.h"
#include "tests/store/old_library_file.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

class SchemaTest : public LibraryFileTest {
protected:
    bool hasColumn(const std::string& table, const std::string& column) {
        return scalar("select count(*) from pragma_table_info('" + table + "') where name = '" +
                      column + "'") == "1";
    }
    // Names are sorted and joined with single spaces, and SQLite's internal objects (names
    // starting with sqlite) are skipped. That gives the form of kAllTables and kAllIndexes.
    std::string objects(const std::string& type) {
        return scalar(
            "select group_concat(name, ' ') from (select name from sqlite_master "
            "where type = '" +
            type + "' and name not like 'sqlite%' order by name)");
    }
    // The columns that each upgrade step adds, as "1"/"0" in step order.
    std::string upgradeColumns() {
        // The step order is: step 1 adds both server_id columns, step 2 the white-label partner id
        // and step 3 is_3gwl. So "1100" means a file at version 1.
        std::string present;
        present += hasColumn("tq_client_bookmarks", "server_id") ? '1' : '0';
        present += hasColumn("tq_client_text_annotations", "server_id") ? '1' : '0';
        present +=
            hasColumn("tq_client_products", "locker_item_white_label_partner_id") ? '1' : '0';
        present += hasColumn("tq_client_products", "is_3gwl") ? '1' : '0';
        return present;
    }
};

// These lists are in alphabetical order so that they match the ordered output of objects.
constexpr char kAllTables[] =
    "tq_client_bookmarks tq_client_contributor tq_client_device tq_client_product_contributor "
    "tq_client_product_states tq_client_products tq_client_sync_items "
    "tq_client_text_annotations tq_local_key_value tq_schema_version";
constexpr char kAllIndexes[] =
    "tq_client_product_states_i1 tq_client_product_states_i2 tq_client_products_i1 "
    "tq_client_products_i2 tq_client_products_i3 tq_client_products_i4 tq_client_products_i5 "
    "tq_client_products_i6";

// Even a brand-new file reports upgraded, and its single version row has id 0 and version 3.
TEST_F(SchemaTest, ANewFileGetsTheWholeSchemaAndEveryUpgradeStep) {
    ASSERT_FALSE(platform::FileExists(path()));
    ASSERT_EQ(open(), RC_OK);
    EXPECT_TRUE(platform::FileExists(path()));
    EXPECT_EQ(objects("table"), kAllTables);
    EXPECT_EQ(objects("index"), kAllIndexes);
    EXPECT_EQ(scalar("select id || ',' || schema_version from tq_schema_version"), "0,3");
    EXPECT_EQ(upgradeColumns(), "1111");
    EXPECT_TRUE(db().upgraded());
    EXPECT_EQ(db().schemaVersion(), 3);
    // The file reads exactly as one that the first version of the program created.
    EXPECT_EQ(scalar("select sql from sqlite_master where name = 'tq_client_device'"),
              "CREATE TABLE tq_client_device(id INTEGER PRIMARY KEY, email TEXT, password TEXT, "
              "last_sync DATE, device_id TEXT, device_name TEXT, created DATE, modified DATE)");
    EXPECT_EQ(scalar("select sql from sqlite_master where name = 'tq_client_contributor'"),
              "CREATE TABLE tq_client_contributor (id INTEGER PRIMARY KEY, firstname TEXT, "
              "lastname TEXT, job TEXT, created DATE, modified DATE)");
    EXPECT_EQ(scalar("select sql from sqlite_master where name = 'tq_client_products_i1'"),
              "CREATE INDEX tq_client_products_i1 ON tq_client_products(type, modified, id, "
              "locker_item_ean)");
    EXPECT_EQ(scalar("select sql from sqlite_master where name = 'tq_client_product_states_i2'"),
              "CREATE UNIQUE INDEX tq_client_product_states_i2 ON "
              "tq_client_product_states(product_ean)");
}

// The second open finds version 3, runs no step and adds no second version row. The inserted
// bookmark shows the data survives.
TEST_F(SchemaTest, ACurrentFileRunsNoStep) {
    ASSERT_EQ(open(), RC_OK);
    ASSERT_EQ(db().exec("insert into tq_client_bookmarks (position) values ('kept')"), RC_OK);
    close();
    ASSERT_EQ(open(), RC_OK);
    EXPECT_FALSE(db().upgraded());
    EXPECT_EQ(scalar("select position from tq_client_bookmarks"), "kept");
    EXPECT_EQ(scalar("select count(*) from tq_schema_version"), "1");
}

TEST_F(SchemaTest, OlderFilesGetTheStepsTheyNeed) {
    struct Case {
        long long stored;
        std::string versionAfter;
        bool upgraded;
    };
    // Versions 0 to 2 are raised to 3. Version 3 and a newer 7 keep their number and report no
    // upgrade.
    const Case cases[] = {
        {0, "3", true},  {1, "3", true},  {2, "3", true},
        {3, "3", false}, {7, "7", false},  // written by a newer program: left alone, and still
                                           // opened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        platform::DeleteFile(path());
        ASSERT_TRUE(BuildOldFile(path(), c.stored,
                                 {"insert into tq_client_bookmarks (position) values ('old')"}));
        ASSERT_EQ(open(), RC_OK);
        EXPECT_EQ(scalar("select schema_version from tq_schema_version"), c.versionAfter);
        EXPECT_EQ(upgradeColumns(), "1111");
        EXPECT_EQ(db().upgraded(), c.upgraded);
        EXPECT_EQ(scalar("select position from tq_client_bookmarks"), "old");
        close();
    }
}

// The step's second ALTER and the version table creation roll back with the failed one, so only
// the pre-existing column remains ("1000"). The open still succeeds. The same result on the second
// attempt shows the step is retried and not skipped.
TEST_F(SchemaTest, AFailedFirstStepRollsBackWholeAndIsTriedAgainNextTime) {
    // A version-0 file whose bookmarks already have server_id: step 1's ALTER fails.
    ASSERT_TRUE(BuildOldFile(path(), 0, {"ALTER TABLE tq_client_bookmarks add server_id TEXT"}));
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_EQ(open(), RC_OK);
        EXPECT_EQ(objects("table").find("tq_schema_version"), std::string::npos);
        EXPECT_EQ(upgradeColumns(), "1000");
        EXPECT_FALSE(db().upgraded());
        EXPECT_EQ(db().schemaVersion(), 0);
        close();
    }
}

TEST_F(SchemaTest, AFailedLaterStepLeavesTheVersionOfTheLastStepThatCommitted) {
    // A version-1 file whose products already have is_3gwl: step 2 commits, step 3 fails. The
    // file must say 2, so that a later open knows the step-3 work is still to do.
    ASSERT_TRUE(BuildOldFile(path(), 1, {"ALTER TABLE tq_client_products add is_3gwl INTEGER"}));
    ASSERT_EQ(open(), RC_OK);
    EXPECT_EQ(db().schemaVersion(), 2);
    EXPECT_TRUE(db().upgraded());
    EXPECT_EQ(upgradeColumns(), "1111");
    // Running step 3 directly fails the same way and leaves the stored version at 2.
    EXPECT_FALSE(db().upgradeToVersion3());
    EXPECT_EQ(db().schemaVersion(), 2);
}

TEST_F(SchemaTest, EachStepWritesItsOwnVersion) {
    // Dropping the version table and the four added columns makes the file read as version 0. Each
    // step then raises the version by exactly one.
    ASSERT_EQ(open(), RC_OK);
    // Take the file back to version 0, then run the steps one by one.
    for (const char* undo :
         {"DROP TABLE tq_schema_version", "ALTER TABLE tq_client_bookmarks DROP COLUMN server_id",
          "ALTER TABLE tq_client_text_annotations DROP COLUMN server_id",
          "ALTER TABLE tq_client_products DROP COLUMN is_3gwl",
          "ALTER TABLE tq_client_products DROP COLUMN "
          "locker_item_white_label_partner_id"}) {
        ASSERT_EQ(db().exec(undo), RC_OK) << undo;
    }
    ASSERT_EQ(db().schemaVersion(), 0);
    ASSERT_TRUE(db().upgradeToVersion1());
    EXPECT_EQ(db().schemaVersion(), 1);
    EXPECT_EQ(upgradeColumns(), "1100");
    ASSERT_TRUE(db().upgradeToVersion2());
    EXPECT_EQ(db().schemaVersion(), 2);
    EXPECT_EQ(upgradeColumns(), "1110");
    ASSERT_TRUE(db().upgradeToVersion3());
    EXPECT_EQ(db().schemaVersion(), 3);
    EXPECT_EQ(upgradeColumns(), "1111");
}

// Keeping the first three creation statements and adding one product row gives a file that has no
// version table and is missing most objects.
TEST_F(SchemaTest, ACreationCutShortIsCompletedOnTheNextOpen) {
    // The first run stopped after the products table and two of its indexes.
    auto statements = OriginalCreationStatements();
    statements.resize(3);
    statements.push_back("insert into tq_client_products (ean) values ('9780000000001')");
    ASSERT_TRUE(BuildFile(path(), statements));
    // The open creates the missing tables and indexes, runs every step, and keeps the row that was
    // already there.
    ASSERT_EQ(open(), RC_OK);
    EXPECT_EQ(objects("table"), kAllTables);
    EXPECT_EQ(objects("index"), kAllIndexes);
    EXPECT_EQ(db().schemaVersion(), 3);
    EXPECT_EQ(upgradeColumns(), "1111");
    EXPECT_EQ(scalar("select ean from tq_client_products"), "9780000000001");
}

// Text that is not a database makes open fail and leaves the database closed, and the file keeps
// its bytes. A path in a folder that does not exist also fails.
TEST_F(SchemaTest, AFileThatCannotBeUsedIsReportedAndLeftAsItWas) {
    ASSERT_TRUE(platform::WriteFileAtomically(path(), "not a database, but someone's notes"));
    EXPECT_EQ(open(), RC_DB_ERROR);
    EXPECT_FALSE(db().isOpen());
    std::string contents;
    ASSERT_TRUE(platform::ReadWholeFile(path(), contents));
    EXPECT_EQ(contents, "not a database, but someone's notes");

    EXPECT_EQ(Database::instance()->open(folder_.file("no/such/folder/TQ.db3")), RC_DB_ERROR);
}

// The unique index on product_ean refuses a second state row for the same EAN, and exec reports
// RC_DB_ERROR.
TEST_F(SchemaTest, OneStateRowPerProductEan) {
    ASSERT_EQ(open(), RC_OK);
    ASSERT_EQ(db().exec("insert into tq_client_product_states (product_ean) values ('1')"), RC_OK);
    EXPECT_EQ(db().exec("insert into tq_client_product_states (product_ean) values ('1')"),
              RC_DB_ERROR);
}

}  // namespace
}  // namespace storetest
