/*
 * Defines each table of the library file as a name and a column body, builds CREATE TABLE and
 * CREATE INDEX statements from them, and runs all of them under the database lock in one
 * transaction. IF NOT EXISTS turns each statement into a no-op for an object already present, so
 * running it on an existing file adds only what is missing. TableNameOf maps table ids to the same
 * names, which the record finders splice into their selects.
 */
#include "store/schema.h"

#include <string>

#include "store/database.h"
#include "store/table_id.h"

namespace {

// name is the SQL table name; body is the parenthesised column list appended straight after it, so
// any leading blank in the body is kept.
struct Table {
    const char* name;
    const char* body;
};

// The bodies are part of the file format, blanks included.
constexpr Table kProducts = {
    "tq_client_products",
    "(id INTEGER PRIMARY KEY, type TEXT, ean TEXT, isbn TEXT, product_code TEXT, titles TEXT "
    "COLLATE NOCASE, synopsis TEXT, contributors TEXT, categories TEXT, editorial_reviews TEXT, "
    "customer_review_count INTEGER, age_range TEXT, file_size INTEGER, free BOOLEAN, display "
    "BOOLEAN, available BOOLEAN, format_code TEXT, format TEXT, page_count INTEGER, publisher "
    "TEXT, published DATE, cover_image TEXT, subscription INTEGER, subscription_ean TEXT, "
    "current_issue_ean TEXT, current_issue_date DATE, thumb_image TEXT, locker_item_ean TEXT, "
    "locker_item_date_added DATE, locker_item_download_status INTEGER, locker_item_order_number "
    "TEXT, locker_item_sample INTEGER, is_loanable INTEGER, is_free_product INTEGER, "
    "locker_item_delivery_id TEXT, locker_item_category_name TEXT, locker_item_purchase_status "
    "TEXT, contributor_sort TEXT COLLATE NOCASE, sideloaded INTEGER, local_filename TEXT, "
    "created DATE, modified DATE )"};
// Here the times are INTEGER, while locker_status and lending_state are TEXT columns that
// ProductState reads as numbers.
constexpr Table kProductStates = {
    "tq_client_product_states",
    "(id INTEGER PRIMARY KEY, product_ean TEXT, delivery_id TEXT, reading_position TEXT, "
    "reading_position_timestamp INTEGER, rating INTEGER, locker_status TEXT, lend_id TEXT, "
    "lendable INTEGER, lending_state TEXT, lendee TEXT, lender TEXT, offer_expires INTEGER, "
    "lend_started INTEGER, lend_expires INTEGER, application_data TEXT, created INTEGER, "
    "modified INTEGER )"};
constexpr Table kTextAnnotations = {
    "tq_client_text_annotations",
    "( id INTEGER PRIMARY KEY, product_ean TEXT, content TEXT, position TEXT, position_end TEXT, "
    "color INTEGER, created DATE, modified DATE )"};
constexpr Table kBookmarks = {
    "tq_client_bookmarks",
    "( id INTEGER PRIMARY KEY, product_ean TEXT, position TEXT, created DATE, modified DATE )"};
constexpr Table kSyncItems = {
    "tq_client_sync_items",
    "( id INTEGER PRIMARY KEY, data_type TEXT, data_id INTEGER, server_id TEXT, "
    "sync_operation_source TEXT, sync_operation TEXT, acked BOOLEAN, mapped BOOLEAN, "
    "sync_anchor DATE, data TEXT, created DATE, modified DATE )"};
constexpr Table kDevice = {"tq_client_device",
                           "(id INTEGER PRIMARY KEY, email TEXT, password TEXT, last_sync DATE, "
                           "device_id TEXT, device_name TEXT, created DATE, modified DATE)"};
constexpr Table kContributor = {
    "tq_client_contributor",
    " (id INTEGER PRIMARY KEY, firstname TEXT, lastname TEXT, job TEXT, created DATE, modified "
    "DATE)"};
// A link table keyed by the pair product_id and contributor_id, with no id, created or modified
// column.
constexpr Table kProductContributor = {
    "tq_client_product_contributor",
    " (product_id INTEGER, contributor_id INTEGER, PRIMARY KEY (product_id, contributor_id))"};
constexpr Table kLocalKeyValue = {
    "tq_local_key_value",
    " (id INTEGER PRIMARY KEY, keyname TEXT SECONDARY KEY, value_1 TEXT, value_2 TEXT, value_3 "
    "TEXT, created DATE, modified DATE)"};

// For example, kBookmarks gives "CREATE TABLE IF NOT EXISTS tq_client_bookmarks( id INTEGER
// PRIMARY KEY, ...)", with the body following the name directly.
std::string CreateTable(const Table& table) {
    return std::string("CREATE TABLE IF NOT EXISTS ") + table.name + table.body;
}

// kind must end with a blank and suffix must contain " ON ". For example, "CREATE INDEX ",
// kProducts, "_i1 ON " and "(type, ...)" give "CREATE INDEX IF NOT EXISTS tq_client_products_i1 ON
// tq_client_products(type, ...)".
std::string CreateIndex(const char* kind, const Table& table, const char* suffix,
                        const char* columns) {
    return std::string(kind) + "IF NOT EXISTS " + table.name + suffix + table.name + columns;
}

}  // namespace

bool CreateSchema(Database& database) {
    const char* kIndex = "CREATE INDEX ";
    // Each table comes before its indexes, because an index on a missing table fails and rolls
    // everything back. The unique index on product_ean limits the states table to one row per
    // product, and building it fails on a file that already holds duplicates.
    const std::string statements[] = {
        CreateTable(kProducts),
        CreateIndex(kIndex, kProducts, "_i1 ON ", "(type, modified, id, locker_item_ean)"),
        CreateIndex(kIndex, kProducts, "_i2 ON ", "(subscription, modified, id, locker_item_ean)"),
        CreateIndex(kIndex, kProducts, "_i3 ON ", "(type, titles, id, locker_item_ean)"),
        CreateIndex(kIndex, kProducts, "_i4 ON ", "(subscription, titles, id, locker_item_ean)"),
        CreateIndex(kIndex, kProducts, "_i5 ON ", "(type, contributor_sort, id, locker_item_ean)"),
        CreateIndex(kIndex, kProducts, "_i6 ON ",
                    "(subscription, contributor_sort, id, locker_item_ean)"),
        CreateTable(kProductStates),
        CreateIndex(kIndex, kProductStates, "_i1 ON ", "(locker_status, product_ean)"),
        CreateIndex("CREATE UNIQUE INDEX ", kProductStates, "_i2 ON ", "(product_ean)"),
        CreateTable(kTextAnnotations),
        CreateTable(kBookmarks),
        CreateTable(kSyncItems),
        CreateTable(kDevice),
        CreateTable(kContributor),
        CreateTable(kProductContributor),
        CreateTable(kLocalKeyValue),
    };
    // The lock is held for the whole transaction, from begin to commit or rollback.
    Database::Lock guard = database.lock();
    if (database.beginTransaction() != RC_OK) {
        return false;
    }
    for (const std::string& statement : statements) {
        // Any failing statement rolls back all the earlier ones, so this call never leaves a
        // half-created schema behind.
        if (database.exec(statement) != RC_OK) {
            database.rollbackTransaction();
            return false;
        }
    }
    // A failed commit is rolled back as well, and the result is false.
    if (database.commitTransaction() != RC_OK) {
        database.rollbackTransaction();
        return false;
    }
    return true;
}

// Maps a table id to its SQL name; an id with no case, such as an out-of-range value, gives
// nullptr.
const char* TableNameOf(int table) {
    switch (table) {
        case TABLE_PRODUCTS:
            return kProducts.name;
        case TABLE_DEVICE:
            return kDevice.name;
        case TABLE_TEXT_ANNOTATIONS:
            return kTextAnnotations.name;
        case TABLE_SOFTWARE_VERSION:
            return "tq_client_software_version";
        case TABLE_SYNC_ITEMS:
            return kSyncItems.name;
        case TABLE_CONTRIBUTOR:
            return kContributor.name;
        case TABLE_PRODUCT_CONTRIBUTOR:
            return kProductContributor.name;
        case TABLE_PRODUCT_STATES:
            return kProductStates.name;
        case TABLE_BOOKMARKS:
            return kBookmarks.name;
        case TABLE_LOCAL_KEY_VALUE:
            return kLocalKeyValue.name;
        default:
            return nullptr;
    }
}
