/*
 * Keeps one process-wide LocalStore and turns column maps into parameterised SQL against the
 * shared Database. find, insert and update first check every map key with isSafeKey. They then
 * build text that names the keys as columns in the map's iteration order, and bind the values as
 * text in that same order, so placeholders and bindings line up. insert holds the database lock
 * from prepare until the rowid is read. clearSyncedData holds it across a series of DELETE
 * statements, wrapped in a transaction of its own unless one is already open. updateInTransaction
 * wraps Record::update in the forwarding transaction helpers.
 */
#include "store/local_store.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "foundation/conversions.h"
#include "store/database.h"
#include "store/record.h"
#include "store/schema.h"

namespace {

// Serialises creation and deletion of the single instance; lookups that find it already set skip
// the mutex.
std::mutex g_instanceMutex;
// The acquire loads in instance() pair with its release store, so a caller that sees the pointer
// also sees a fully constructed store.
std::atomic<LocalStore*> g_instance{nullptr};

Database* OpenDatabase() {
    return Database::instance();
}

// Returns false at the first key outside [a-z0-9_]; an empty map passes, since no key can fail.
bool AllKeysSafe(const ColumnMap& map) {
    for (const auto& entry : map) {
        if (!LocalStore::isSafeKey(entry.first)) {
            return false;
        }
    }
    return true;
}

// The length of the keys with `extra` characters for each: the SQL texts below are built for
// every row a synchronisation writes, so each is sized once.
size_t KeysLength(const ColumnMap& map, size_t extra) {
    size_t length = 0;
    for (const auto& entry : map) {
        // With keys "ean" and "type" and extra 3 this sums (3+3)+(4+3) = 13; the extra stands for
        // the separator and placeholder text each key brings.
        length += entry.first.size() + extra;
    }
    return length;
}

// "insert into <table> (k1,k2) values (?,?)"
std::string InsertSql(std::string_view table, const ColumnMap& values) {
    std::string sql;
    // The 32 covers the fixed words, and 3 per key covers a comma and its ",?"; the reservation is
    // only a capacity hint, so a short guess costs a reallocation, not correctness.
    sql.reserve(32 + table.size() + KeysLength(values, 3));
    sql += "insert into ";
    sql += table;
    sql += " (";
    for (auto entry = values.begin(); entry != values.end(); ++entry) {
        // A separator goes before every key but the first, giving "k1,k2" with no trailing comma.
        if (entry != values.begin()) {
            sql += ',';
        }
        sql += entry->first;
    }
    sql += ") values (";
    // One placeholder per key, so the count matches the column list: two keys give "?,?".
    for (size_t i = 0; i < values.size(); ++i) {
        sql += i == 0 ? "?" : ",?";
    }
    sql += ')';
    return sql;
}

// "update <table> set k1 = ?, k2 = ? where rowid = N"
std::string UpdateSql(std::string_view table, const ColumnMap& values, std::int64_t rowid) {
    std::string sql;
    // 6 per key covers ", " and " = ?"; the 48 covers the fixed words and the rowid's digits.
    sql.reserve(48 + table.size() + KeysLength(values, 6));
    sql += "update ";
    sql += table;
    sql += " set ";
    for (auto entry = values.begin(); entry != values.end(); ++entry) {
        if (entry != values.begin()) {
            sql += ", ";
        }
        sql += entry->first;
        sql += " = ?";
    }
    sql += " where rowid = ";
    // The rowid is written into the text rather than bound, so the bound values are exactly the
    // map's values in order.
    sql += Int64ToString(rowid);
    return sql;
}

// "select * from <table> where k1 = ? and k2 = ?"
std::string FindSql(std::string_view table, const ColumnMap& criteria) {
    std::string sql;
    // 9 per key covers " where " or " and " plus " = ?".
    sql.reserve(32 + table.size() + KeysLength(criteria, 9));
    sql += "select * from ";
    sql += table;
    for (auto entry = criteria.begin(); entry != criteria.end(); ++entry) {
        // The first key opens the where clause and later ones join with "and"; with no criteria
        // the text selects every row of the table.
        sql += entry == criteria.begin() ? " where " : " and ";
        sql += entry->first;
        sql += " = ?";
    }
    return sql;
}

}  // namespace

LocalStore* LocalStore::instance() {
    // Fast path: once the pointer is set it is returned without taking the mutex.
    if (LocalStore* existing = g_instance.load(std::memory_order_acquire)) {
        return existing;
    }
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    // Rechecked under the mutex: two threads may both have missed on the fast path, and only the
    // first to lock creates the store.
    LocalStore* current = g_instance.load(std::memory_order_relaxed);
    if (!current) {
        // With nothrow, a failed allocation leaves current null; null is stored and returned, and
        // the next call tries again.
        current = new (std::nothrow) LocalStore();
        g_instance.store(current, std::memory_order_release);
    }
    return current;
}

void LocalStore::release() {
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    // The pointer is taken out before the delete, so a later instance() call creates a fresh
    // store.
    delete g_instance.exchange(nullptr);
}

bool LocalStore::isSafeKey(const std::string& key) {
    // Every key of every row written passes here: one table lookup per character.
    static constexpr auto kSafe = [] {
        // Only a to z, 0 to 9 and '_' are true: "product_ean" passes, while "Product" fails on 'P'
        // and "a b" on the space.
        std::array<bool, 256> safe{};
        for (char c = 'a'; c <= 'z'; ++c) {
            safe[static_cast<unsigned char>(c)] = true;
        }
        for (char c = '0'; c <= '9'; ++c) {
            safe[static_cast<unsigned char>(c)] = true;
        }
        safe['_'] = true;
        return safe;
    }();
    // An empty key would leave a blank column name in the SQL.
    if (key.empty()) {
        return false;
    }
    for (const char c : key) {
        // The cast keeps bytes above 127 from becoming negative indices where char is signed;
        // those bytes land on false entries.
        if (!kSafe[static_cast<unsigned char>(c)]) {
            return false;
        }
    }
    return true;
}

ResultCode LocalStore::tableName(int table, std::string& name) {
    // A null result for an unknown table id leaves name as it was.
    const char* found = TableNameOf(table);
    if (!found) {
        return RC_DB_ERROR;
    }
    name = found;
    return RC_OK;
}

std::int64_t LocalStore::find(int table, ColumnMap& row, ColumnMap& criteria) {
    // Only the remaining columns are matched; the caller's map loses these three keys, since it is
    // taken by reference.
    criteria.erase("created");
    criteria.erase("modified");
    criteria.erase("id");
    if (!AllKeysSafe(criteria)) {
        return 0;
    }
    std::string name;
    tableName(table, name);
    std::unique_ptr<Statement> statement;
    if (OpenDatabase()->prepare(FindSql(name, criteria), statement) != RC_OK) {
        return 0;
    }
    // Values are bound in the same iteration order FindSql used for the placeholders, so each
    // value meets its own column.
    for (const auto& entry : criteria) {
        statement->bindNextText(entry.second);
    }
    // No matching row gives false here; row is left untouched and 0 returned.
    if (!statement->step()) {
        return 0;
    }
    // The whole row is copied into row; its "id" text, say "42", becomes 42, and a row without
    // "id" gives 0.
    statement->rowToMap(row);
    const auto id = row.find("id");
    return id == row.end() ? 0 : StringToInt64(id->second);
}

std::int64_t LocalStore::insert(int table, ColumnMap& values) {
    // Dropping "id" lets the database assign the rowid; the caller's map is changed too.
    values.erase("id");
    if (!AllKeysSafe(values)) {
        return 0;
    }
    std::string name;
    tableName(table, name);
    // The SQL is built before the lock is taken, so the lock covers only prepare, bind, step and
    // the rowid read.
    const std::string sql = InsertSql(name, values);
    Database* database = OpenDatabase();
    // The rowid is the connection's: no other thread may insert between the step and reading it.
    Database::Lock guard = database->lock();
    std::unique_ptr<Statement> statement;
    if (database->prepare(sql, statement) != RC_OK) {
        return 0;
    }
    for (const auto& entry : values) {
        statement->bindNextText(entry.second);
    }
    const bool done = statement->stepDone();
    // The statement is finalised while the lock is still held; the guard releases it on return.
    statement->finalize();
    return done ? database->lastInsertRowId() : 0;
}

ResultCode LocalStore::update(int table, std::int64_t rowid, const ColumnMap& values) {
    if (!AllKeysSafe(values)) {
        return RC_DB_ERROR;
    }
    std::string name;
    tableName(table, name);
    std::unique_ptr<Statement> statement;
    if (OpenDatabase()->prepare(UpdateSql(name, values, rowid), statement) != RC_OK) {
        // Failures report the database's last failure rather than a fixed code, so the caller
        // learns why the write failed.
        return OpenDatabase()->lastFailure();
    }
    for (const auto& entry : values) {
        statement->bindNextText(entry.second);
    }
    return statement->stepDone() ? RC_OK : OpenDatabase()->lastFailure();
}

ResultCode LocalStore::remove(int table, std::int64_t rowid) {
    std::string name;
    tableName(table, name);
    return OpenDatabase()->exec("DELETE FROM  " + name + " WHERE id=" + Int64ToString(rowid));
}

ResultCode LocalStore::clearSyncedData(bool onlyStoreBooks) {
    // A row is kept only when it belongs to a product that is sideloaded (sideloaded = 1; NULL
    // counts as not sideloaded, as in every listing). States belong to their product through
    // the locker-item EAN, as every listing joins them; annotations and bookmarks are kept when
    // they name a sideloaded product by either of its EANs.
    const std::string products = TableNameOf(TABLE_PRODUCTS);
    const std::string states = TableNameOf(TABLE_PRODUCT_STATES);
    const std::string annotations = TableNameOf(TABLE_TEXT_ANNOTATIONS);
    const std::string bookmarks = TableNameOf(TABLE_BOOKMARKS);
    const std::string links = TableNameOf(TABLE_PRODUCT_CONTRIBUTOR);
    const std::string journal = TableNameOf(TABLE_SYNC_ITEMS);

    std::vector<std::string> deletions;
    if (onlyStoreBooks) {
        // A state stays when a product with sideloaded = 1 has a locker_item_ean equal to the
        // state's product_ean; a state whose product has sideloaded 0 or NULL, or has no product,
        // goes.
        deletions.push_back(
            "DELETE FROM " + states + " WHERE NOT EXISTS ( select 1 from " + products +
            " p where p.sideloaded = 1 and p.locker_item_ean = " + states + ".product_ean ) ");
        // Annotations and bookmarks share one statement shape and differ only in the table name.
        for (const std::string& table : {annotations, bookmarks}) {
            deletions.push_back("DELETE FROM " + table + " WHERE NOT EXISTS ( select 1 from " +
                                products + " p where p.sideloaded = 1 and ( p.ean = " + table +
                                ".product_ean or p.locker_item_ean = " + table +
                                ".product_ean ) ) ");
        }
        deletions.push_back("DELETE FROM " + links + " WHERE product_id not in  ( select id from " +
                            products + " where sideloaded = 1 ) ");
        // "is not 1" also removes rows whose sideloaded is NULL, which "!= 1" would keep, since
        // any comparison with NULL is not true.
        deletions.push_back("DELETE FROM " + products + " where sideloaded is not 1 ");
    } else {
        // Without the flag every table is emptied in full.
        for (const std::string& table : {states, annotations, bookmarks, links, products}) {
            deletions.push_back("DELETE FROM " + table);
        }
    }
    // The journal is emptied in both cases, last.
    deletions.push_back("DELETE FROM " + journal);

    Database* database = OpenDatabase();
    // The lock is held across the transaction check and every deletion, so no other thread's
    // statements interleave on the connection.
    Database::Lock guard = database->lock();
    // Outside a transaction of the caller's (signing out) the tables go together or not at all:
    // one by one, a disk filling up part way would leave books without their states.
    const bool ownTransaction = !database->transactionOpen();
    if (ownTransaction) {
        // A failed begin returns before any deletion has run.
        if (const ResultCode begun = database->beginTransaction(); begun != RC_OK) {
            return begun;
        }
    }
    for (const std::string& deletion : deletions) {
        if (const ResultCode result = database->exec(deletion); result != RC_OK) {
            // Inside a caller's transaction the failure is returned without rollback; the
            // deletions already run stay pending in that transaction for the caller to settle.
            if (ownTransaction) {
                database->rollbackTransaction();
            }
            return result;
        }
    }
    if (ownTransaction) {
        if (const ResultCode committed = database->commitTransaction(); committed != RC_OK) {
            // A failed commit is rolled back so the connection is not left inside an open
            // transaction.
            database->rollbackTransaction();
            return committed;
        }
    }
    return RC_OK;
}

ResultCode LocalStore::beginTransaction() {
    return OpenDatabase()->beginTransaction();
}

ResultCode LocalStore::rollbackTransaction() {
    return OpenDatabase()->rollbackTransaction();
}

ResultCode LocalStore::commitTransaction() {
    return OpenDatabase()->commitTransaction();
}

// A failed begin changes nothing; a failed update or commit is rolled back, and its own code is
// returned.
ResultCode LocalStore::updateInTransaction(Record& record) {
    if (beginTransaction() != RC_OK) {
        return RC_DB_ERROR;
    }
    const ResultCode result = record.update();
    if (result != RC_OK) {
        rollbackTransaction();
        return result;
    }
    if (const ResultCode committed = commitTransaction(); committed != RC_OK) {
        rollbackTransaction();
        return committed;
    }
    return RC_OK;
}

bool LocalStore::createSchema() {
    return CreateSchema(*OpenDatabase());
}
