#pragma once

// A library file in a fresh temporary folder, opened through the one Database instance for the
// length of a test, and closed and released after it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "store/database.h"
#include "store/local_store.h"
#include "tests/support/temp_folder.h"

namespace storetest {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(open(), RC_OK); }
    void TearDown() override {
        Database::instance()->close();
        Database::destroy();
    }

    ResultCode open() { return Database::instance()->open(path()); }
    void reopen() {
        Database::instance()->close();
        Database::destroy();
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

}  // namespace storetest
