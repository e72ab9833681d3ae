/*
 * Builds SQLite library files in earlier layouts for the upgrade tests. OriginalCreationStatements
 * gives the first layout's tables and indexes, StatementsUpTo the steps that bring it to a given
 * schema version, and BuildOldFile puts these in that order, followed by any extra statements.
 * BuildFile then runs them all in one transaction on the file at the given path. Extra statements
 * come last, so they may use columns the version steps add.
 */
#pragma once

// Library files as earlier versions of the program left them, built statement by statement
// with SQLite itself, so that opening them exercises the upgrade steps.

#include <sqlite3.h>

#include <string>
#include <vector>

namespace storetest {

// The creation statements as the first version of the program ran them (no IF NOT EXISTS).
inline std::vector<std::string> OriginalCreationStatements() {
    // Both names are reused to build the index statements below, so each index name is its table
    // name followed by _i1, _i2 and so on.
    const std::string products = "tq_client_products";
    const std::string states = "tq_client_product_states";
    // The states table gets a unique index on product_ean, so these files allow one state row per
    // EAN, though SQLite lets several NULLs share a unique index.
    return {
        "CREATE TABLE tq_client_products(id INTEGER PRIMARY KEY, type TEXT, ean TEXT, isbn TEXT, "
        "product_code TEXT, titles TEXT COLLATE NOCASE, synopsis TEXT, contributors TEXT, "
        "categories TEXT, editorial_reviews TEXT, customer_review_count INTEGER, age_range TEXT, "
        "file_size INTEGER, free BOOLEAN, display BOOLEAN, available BOOLEAN, format_code TEXT, "
        "format TEXT, page_count INTEGER, publisher TEXT, published DATE, cover_image TEXT, "
        "subscription INTEGER, subscription_ean TEXT, current_issue_ean TEXT, current_issue_date "
        "DATE, thumb_image TEXT, locker_item_ean TEXT, locker_item_date_added DATE, "
        "locker_item_download_status INTEGER, locker_item_order_number TEXT, locker_item_sample "
        "INTEGER, is_loanable INTEGER, is_free_product INTEGER, locker_item_delivery_id TEXT, "
        "locker_item_category_name TEXT, locker_item_purchase_status TEXT, contributor_sort TEXT "
        "COLLATE NOCASE, sideloaded INTEGER, local_filename TEXT, created DATE, modified DATE )",
        "CREATE INDEX " + products + "_i1 ON " + products + "(type, modified, id, locker_item_ean)",
        "CREATE INDEX " + products + "_i2 ON " + products +
            "(subscription, modified, id, locker_item_ean)",
        "CREATE INDEX " + products + "_i3 ON " + products + "(type, titles, id, locker_item_ean)",
        "CREATE INDEX " + products + "_i4 ON " + products +
            "(subscription, titles, id, locker_item_ean)",
        "CREATE INDEX " + products + "_i5 ON " + products +
            "(type, contributor_sort, id, locker_item_ean)",
        "CREATE INDEX " + products + "_i6 ON " + products +
            "(subscription, contributor_sort, id, locker_item_ean)",
        "CREATE TABLE tq_client_product_states(id INTEGER PRIMARY KEY, product_ean TEXT, "
        "delivery_id TEXT, reading_position TEXT, reading_position_timestamp INTEGER, rating "
        "INTEGER, locker_status TEXT, lend_id TEXT, lendable INTEGER, lending_state TEXT, lendee "
        "TEXT, lender TEXT, offer_expires INTEGER, lend_started INTEGER, lend_expires INTEGER, "
        "application_data TEXT, created INTEGER, modified INTEGER )",
        "CREATE INDEX " + states + "_i1 ON " + states + "(locker_status, product_ean)",
        "CREATE UNIQUE INDEX " + states + "_i2 ON " + states + "(product_ean)",
        "CREATE TABLE tq_client_text_annotations( id INTEGER PRIMARY KEY, product_ean TEXT, "
        "content TEXT, position TEXT, position_end TEXT, color INTEGER, created DATE, modified "
        "DATE )",
        "CREATE TABLE tq_client_bookmarks( id INTEGER PRIMARY KEY, product_ean TEXT, position "
        "TEXT, created DATE, modified DATE )",
        "CREATE TABLE tq_client_sync_items( id INTEGER PRIMARY KEY, data_type TEXT, data_id "
        "INTEGER, server_id TEXT, sync_operation_source TEXT, sync_operation TEXT, acked BOOLEAN, "
        "mapped BOOLEAN, sync_anchor DATE, data TEXT, created DATE, modified DATE )",
        "CREATE TABLE tq_client_device(id INTEGER PRIMARY KEY, email TEXT, password TEXT, "
        "last_sync DATE, device_id TEXT, device_name TEXT, created DATE, modified DATE)",
        "CREATE TABLE tq_client_contributor (id INTEGER PRIMARY KEY, firstname TEXT, lastname "
        "TEXT, job TEXT, created DATE, modified DATE)",
        "CREATE TABLE tq_client_product_contributor (product_id INTEGER, contributor_id INTEGER, "
        "PRIMARY KEY (product_id, contributor_id))",
        "CREATE TABLE tq_local_key_value (id INTEGER PRIMARY KEY, keyname TEXT SECONDARY KEY, "
        "value_1 TEXT, value_2 TEXT, value_3 TEXT, created DATE, modified DATE)",
    };
}

// Statements that bring a fresh original file to `version` (0 to 3, or any later number, which
// gets every column and just a different version row).
inline std::vector<std::string> StatementsUpTo(long long version) {
    // Version 0 or below returns nothing, leaving a file with no tq_schema_version table at all;
    // for version 5 all three blocks run and the version row holds 5.
    std::vector<std::string> statements;
    if (version >= 1) {
        statements.push_back(
            "CREATE TABLE tq_schema_version (id INTEGER PRIMARY KEY, schema_version UNSIGNED "
            "INTEGER)");
        // The row stores the requested number as given, not capped at 3.
        statements.push_back("insert into tq_schema_version values (0," + std::to_string(version) +
                             ")");
        // Version 1 is also where bookmarks and annotations gain server_id.
        statements.push_back("ALTER TABLE tq_client_bookmarks add server_id TEXT");
        statements.push_back("ALTER TABLE tq_client_text_annotations add server_id TEXT");
    }
    if (version >= 2) {
        statements.push_back(
            "ALTER TABLE tq_client_products add locker_item_white_label_partner_id TEXT");
    }
    if (version >= 3) {
        statements.push_back("ALTER TABLE tq_client_products add is_3gwl INTEGER");
    }
    return statements;
}

// Runs the statements on a new file at `path`; false when any fails.
inline bool BuildFile(const std::string& path, const std::vector<std::string>& statements) {
    // sqlite3_open can leave a handle even when it fails, and sqlite3_close accepts that or a null
    // pointer, so the close below runs on every path.
    sqlite3* handle = nullptr;
    bool ok = sqlite3_open(path.c_str(), &handle) == SQLITE_OK;
    // BEGIN and COMMIT wrap everything in one transaction; closing without the COMMIT makes SQLite
    // roll back, so a failed build applies none of the statements.
    std::vector<std::string> all = {"BEGIN"};
    all.insert(all.end(), statements.begin(), statements.end());
    all.push_back("COMMIT");
    for (const std::string& statement : all) {
        // The && stops at the first failure, so no later statement, COMMIT included, runs once one
        // fails.
        ok = ok && sqlite3_exec(handle, statement.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(handle);
    return ok;
}

inline bool BuildOldFile(const std::string& path, long long version,
                         const std::vector<std::string>& extra = {}) {
    // Creation first, then the version steps, then extra, which may rely on any column added up to
    // `version`.
    std::vector<std::string> statements = OriginalCreationStatements();
    for (const std::string& statement : StatementsUpTo(version)) {
        statements.push_back(statement);
    }
    statements.insert(statements.end(), extra.begin(), extra.end());
    return BuildFile(path, statements);
}

}  // namespace storetest
