#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "store/database.h"
#include "tests/store/full_disk.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using DatabaseTest = StoreTest;

TEST_F(DatabaseTest, PrepareRefusesTextsWithoutAStatementAndKeepsTheOutPointer) {
    std::unique_ptr<Statement> statement;
    ASSERT_EQ(db().prepare("select 1", statement), RC_OK);
    Statement* before = statement.get();
    for (const char* sql : {"", "-- only a comment", "selec 1", "select * from no_such_table"}) {
        EXPECT_EQ(db().prepare(sql, statement), RC_DB_ERROR) << sql;
        EXPECT_EQ(statement.get(), before) << sql;
    }
    EXPECT_EQ(db().exec("create tabel x (a)"), RC_DB_ERROR);
    EXPECT_EQ(db().exec("create table t (a, b, c)"), RC_OK);
}

TEST_F(DatabaseTest, SequentialBindsFillParametersInOrder) {
    ASSERT_EQ(db().exec("create table t (a, b, c)"), RC_OK);
    std::unique_ptr<Statement> insert;
    ASSERT_EQ(db().prepare("insert into t values (?, ?, ?)", insert), RC_OK);
    EXPECT_TRUE(insert->bindNextText("first"));
    EXPECT_TRUE(insert->bindInt64(3'000'000'000));  // above 2^31
    EXPECT_TRUE(insert->bindNextText("caf\xc3\xa9 \xe6\x9b\xb8"));
    EXPECT_FALSE(insert->bindNextText("one too many"));
    EXPECT_TRUE(insert->stepDone());
    insert->finalize();
    insert->finalize();  // a second finalize does nothing

    std::unique_ptr<Statement> select;
    ASSERT_EQ(db().prepare("select a, b, c, null as d from t", select), RC_OK);
    ASSERT_TRUE(select->step());
    EXPECT_EQ(select->nextText(), "first");
    EXPECT_EQ(select->nextInt64(), 3'000'000'000);
    EXPECT_EQ(select->nextText(), "caf\xc3\xa9 \xe6\x9b\xb8");
    EXPECT_FALSE(select->step());
}

TEST_F(DatabaseTest, ColumnAccessByIndexCursorAndName) {
    ASSERT_EQ(db().exec("create table t (id INTEGER PRIMARY KEY, name TEXT, n INTEGER)"), RC_OK);
    ASSERT_EQ(db().exec("insert into t values (7, 'seven', NULL), (8, 'eight', 80)"), RC_OK);
    std::unique_ptr<Statement> s;
    ASSERT_EQ(db().prepare("select t.id, t.name, n, n * 2 as twice from t order by id", s), RC_OK);
    ASSERT_EQ(s->columnCount(), 4);
    ASSERT_TRUE(s->step());
    // Out of range and NULL.
    EXPECT_EQ(s->columnInt64(4), 0);
    EXPECT_EQ(s->columnText(4), "");
    EXPECT_EQ(s->columnText(-1), "");
    EXPECT_EQ(s->columnText(2), "");
    EXPECT_EQ(s->columnInt64(2), 0);
    // By name: qualified columns report their bare name, expressions their alias; an unknown
    // name or one in another case reads column 0.
    EXPECT_EQ(s->columnText("name"), "seven");
    EXPECT_EQ(s->columnInt64("id"), 7);
    EXPECT_EQ(s->columnText("NAME"), "7");
    EXPECT_EQ(s->columnText("missing"), "7");
    // The cursor.
    EXPECT_EQ(s->nextText(), "7");
    EXPECT_EQ(s->nextText(), "seven");
    ASSERT_TRUE(s->step());
    EXPECT_EQ(s->nextInt64(), 8);  // every step starts again at column 0
    EXPECT_EQ(s->columnInt64("twice"), 160);
    EXPECT_FALSE(s->step());
}

TEST_F(DatabaseTest, RowToMapOverwritesItsColumnsAndKeepsOtherKeys) {
    ASSERT_EQ(db().exec("create table t (id INTEGER PRIMARY KEY, name TEXT, note TEXT)"), RC_OK);
    ASSERT_EQ(db().exec("insert into t values (5, 'five', NULL)"), RC_OK);
    std::unique_ptr<Statement> s;
    ASSERT_EQ(db().prepare("select * from t", s), RC_OK);
    ASSERT_TRUE(s->step());
    ColumnMap map = {{"id", "1"}, {"other", "kept"}, {"note", "old"}};
    EXPECT_EQ(s->rowToMap(map), 3);
    EXPECT_EQ(map, (ColumnMap{{"id", "5"}, {"name", "five"}, {"note", ""}, {"other", "kept"}}));

    std::unique_ptr<Statement> none;
    ASSERT_EQ(db().prepare("create table u (a)", none), RC_OK);
    ColumnMap untouched = {{"a", "b"}};
    EXPECT_EQ(none->rowToMap(untouched), 0);
    EXPECT_EQ(untouched, (ColumnMap{{"a", "b"}}));
}

TEST_F(DatabaseTest, AFailedStepReadsAsTheEnd) {
    ASSERT_EQ(db().exec("create table t (a UNIQUE)"), RC_OK);
    ASSERT_EQ(db().exec("insert into t values (1)"), RC_OK);
    std::unique_ptr<Statement> s;
    ASSERT_EQ(db().prepare("insert into t values (1)", s), RC_OK);
    EXPECT_FALSE(s->stepDone());
    ASSERT_EQ(db().prepare("insert into t values (1) returning a", s), RC_OK);
    EXPECT_FALSE(s->step());
}

TEST_F(DatabaseTest, TransactionsNestAndEndCleanly) {
    ASSERT_EQ(db().exec("create table t (a)"), RC_OK);
    EXPECT_EQ(db().commitTransaction(), RC_DB_ERROR);
    EXPECT_EQ(db().rollbackTransaction(), RC_DB_ERROR);

    ASSERT_EQ(db().beginTransaction(), RC_OK);
    EXPECT_EQ(db().beginTransaction(), RC_DB_ERROR);  // nested: refused, the first stays open
    ASSERT_EQ(db().exec("insert into t values (1)"), RC_OK);
    EXPECT_EQ(db().rollbackTransaction(), RC_OK);
    EXPECT_EQ(count("t"), 0);
    EXPECT_EQ(db().rollbackTransaction(), RC_DB_ERROR);

    ASSERT_EQ(db().beginTransaction(), RC_OK);
    ASSERT_EQ(db().exec("insert into t values (2)"), RC_OK);
    EXPECT_EQ(db().commitTransaction(), RC_OK);
    EXPECT_EQ(db().commitTransaction(), RC_DB_ERROR);
    EXPECT_EQ(count("t"), 1);
}

TEST_F(DatabaseTest, LastInsertRowIdIsSixtyFourBit) {
    ASSERT_EQ(db().exec("create table t (id INTEGER PRIMARY KEY, a)"), RC_OK);
    ASSERT_EQ(db().exec("insert into t values (5000000000, 'x')"), RC_OK);
    EXPECT_EQ(db().lastInsertRowId(), 5'000'000'000);
}

TEST_F(DatabaseTest, ReusedStatementsGiveTheSameResults) {
    // The same text prepared again, while an earlier statement of that text is still live and
    // after it was returned, binds and reads exactly like a fresh one.
    ASSERT_EQ(db().exec("create table t (a INTEGER, b TEXT)"), RC_OK);
    ASSERT_EQ(db().exec("insert into t values (1, 'one'), (2, 'two')"), RC_OK);
    const std::string sql = "select b from t where a = ?";
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<Statement> first;
        std::unique_ptr<Statement> second;
        ASSERT_EQ(db().prepare(sql, first), RC_OK);
        ASSERT_EQ(db().prepare(sql, second), RC_OK);
        first->bindNextText("1");
        second->bindNextText("2");
        ASSERT_TRUE(first->step());
        ASSERT_TRUE(second->step());
        EXPECT_EQ(first->columnText("b"), "one");
        EXPECT_EQ(second->columnText("b"), "two");
        // Left mid-rows: the next use must start afresh, without the old binding.
        std::unique_ptr<Statement> unbound;
        first.reset();
        ASSERT_EQ(db().prepare(sql, unbound), RC_OK);
        EXPECT_FALSE(unbound->step());
    }
    // A schema change under a kept statement is picked up.
    std::unique_ptr<Statement> all;
    ASSERT_EQ(db().prepare("select * from t", all), RC_OK);
    all.reset();
    ASSERT_EQ(db().exec("alter table t add c"), RC_OK);
    ASSERT_EQ(db().prepare("select * from t", all), RC_OK);
    ASSERT_TRUE(all->step());
    EXPECT_EQ(all->columnCount(), 3);
}

TEST_F(DatabaseTest, AStatementThatOutlivesItsConnectionIsNeverReused) {
    ASSERT_EQ(db().exec("create table t (a)"), RC_OK);
    std::unique_ptr<Statement> old;
    ASSERT_EQ(db().prepare("select count(*) from t", old), RC_OK);
    ASSERT_EQ(db().open(folder_.file("other.db3")), RC_OK);  // reopened elsewhere meanwhile
    old.reset();
    // The new file has no table t: a statement of the old connection would still find it.
    std::unique_ptr<Statement> fresh;
    EXPECT_EQ(db().prepare("select count(*) from t", fresh), RC_DB_ERROR);
}

TEST_F(DatabaseTest, CloseReportsAndRefusesLaterWork) {
    std::unique_ptr<Statement> kept;
    ASSERT_EQ(db().prepare("select 1", kept), RC_OK);
    kept.reset();
    EXPECT_TRUE(db().close());
    EXPECT_FALSE(db().close());
    std::unique_ptr<Statement> s;
    EXPECT_EQ(db().prepare("select 1", s), RC_DB_ERROR);
    EXPECT_EQ(db().exec("select 1"), RC_DB_ERROR);
    EXPECT_EQ(db().beginTransaction(), RC_DB_ERROR);
}

// A write that finds the disk full may make SQLite roll the whole transaction back by itself.
// What follows must not commit piecemeal outside it: writes are refused until the transaction's
// owner ends it, its commit reports the full disk, and only then does a new one begin.
TEST_F(DatabaseTest, AFullDiskThatEndsATransactionRefusesWritesUntilItIsEnded) {
    FullDisk disk;
    reopen();  // through the full disk's file layer
    ASSERT_EQ(db().exec("create table t (a TEXT)"), RC_OK);
    ASSERT_EQ(db().exec("insert into t values ('before')"), RC_OK);

    ASSERT_EQ(db().beginTransaction(), RC_OK);
    ASSERT_EQ(db().exec("insert into t values ('in the transaction')"), RC_OK);
    disk.leaveRoom(0);
    const std::string big(100000, 'x');
    std::unique_ptr<Statement> insert;
    ASSERT_EQ(db().prepare("insert into t values (?)", insert), RC_OK);
    insert->bindNextText(big);
    EXPECT_FALSE(insert->stepDone());
    insert.reset();
    EXPECT_EQ(db().lastFailure(), RC_NO_SPACE);
    ASSERT_TRUE(db().transactionLost());
    disk.unlimited();

    // There is room again, but the transaction is gone: nothing may commit on its own.
    EXPECT_EQ(db().exec("insert into t values ('after')"), RC_NO_SPACE);
    ASSERT_EQ(db().prepare("insert into t values ('after')", insert), RC_OK);
    EXPECT_FALSE(insert->stepDone());
    insert.reset();
    EXPECT_NE(db().beginTransaction(), RC_OK) << "the lost one is still open";
    EXPECT_EQ(scalar("select group_concat(a) from t"), "before") << "reads go on";
    EXPECT_EQ(db().commitTransaction(), RC_NO_SPACE);
    EXPECT_FALSE(db().transactionLost());
    EXPECT_EQ(db().rollbackTransaction(), RC_DB_ERROR) << "nothing is open any more";

    ASSERT_EQ(db().beginTransaction(), RC_OK);
    ASSERT_EQ(db().exec("insert into t values ('next')"), RC_OK);
    ASSERT_EQ(db().commitTransaction(), RC_OK);
    EXPECT_EQ(scalar("select group_concat(a) from t"), "before,next");
    db().close();
}

TEST_F(DatabaseTest, ARollbackEndsALostTransaction) {
    FullDisk disk;
    reopen();
    ASSERT_EQ(db().exec("create table t (a TEXT)"), RC_OK);
    ASSERT_EQ(db().beginTransaction(), RC_OK);
    disk.leaveRoom(0);
    EXPECT_EQ(db().exec("insert into t values ('" + std::string(100000, 'x') + "')"), RC_NO_SPACE);
    disk.unlimited();
    ASSERT_TRUE(db().transactionLost());
    EXPECT_EQ(db().rollbackTransaction(), RC_OK);
    EXPECT_FALSE(db().transactionLost());
    EXPECT_EQ(db().exec("insert into t values ('after')"), RC_OK);
    EXPECT_EQ(count("t"), 1);
    db().close();
}

}  // namespace
}  // namespace storetest
