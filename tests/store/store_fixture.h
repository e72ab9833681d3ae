#pragma once

// A library file in a fresh temporary folder, used through the one Database instance and
// closed and released after the test; StoreTest opens it for the length of the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "store/database.h"
#include "store/local_store.h"
#include "tests/support/temp_folder.h"

namespace storetest {

class LibraryFileTest : public ::testing::Test {
protected:
    void TearDown() override { close(); }

    ResultCode open() { return Database::instance()->open(path()); }
    void close() {
        Database::instance()->close();
        Database::destroy();
    }
    void reopen() {
        close();
        ASSERT_EQ(open(), RC_OK);
    }
    std::string path() const { return folder_.file("TQ.db3"); }

    Database& db() { return *Database::instance(); }
    LocalStore& store() { return *LocalStore::instance(); }

    // The first column of the first row of a query, as text ("" without a row).
    std::string scalar(const std::string& sql) {
        std::unique_ptr<Statement> statement;
        if (db().prepare(sql, statement) != RC_OK || !statement->step()) {
            return "";
        }
        return statement->columnText(0);
    }
    std::int64_t count(const std::string& table) {
        return std::stoll(scalar("select count(*) from " + table));
    }

    tqtest::TempFolder folder_;
};

class StoreTest : public LibraryFileTest {
protected:
    void SetUp() override { ASSERT_EQ(open(), RC_OK); }
};

}  // namespace storetest
