// Bringing an older file up to the current schema, one step per version.

#include "store/database.h"

namespace {

constexpr char kCreateVersionTable[] =
    "CREATE TABLE tq_schema_version (id INTEGER PRIMARY KEY, schema_version UNSIGNED INTEGER)";
constexpr char kInsertVersion[] = "insert into tq_schema_version values (0,?)";
constexpr char kUpdateVersion[] = "update tq_schema_version set schema_version = ? where id = 0";

constexpr const char* kStep1Alters[] = {
    "ALTER TABLE tq_client_bookmarks add server_id TEXT",
    "ALTER TABLE tq_client_text_annotations add server_id TEXT",
    nullptr,
};
constexpr const char* kStep2Alters[] = {
    "ALTER TABLE tq_client_products add locker_item_white_label_partner_id TEXT",
    nullptr,
};
constexpr const char* kStep3Alters[] = {
    "ALTER TABLE tq_client_products add is_3gwl INTEGER",
    nullptr,
};

}  // namespace

std::int64_t Database::schemaVersion() {
    std::unique_ptr<Statement> statement;
    if (prepare("select schema_version from tq_schema_version where id = 0", statement) != RC_OK) {
        return 0;  // no version table yet
    }
    return statement->step() ? statement->columnInt64("schema_version") : 0;
}

bool Database::upgrade(std::int64_t version) {
    switch (version) {
        case 0:
            return upgradeToVersion1() && upgradeToVersion2() && upgradeToVersion3();
        case 1:
            return upgradeToVersion2() && upgradeToVersion3();
        case 2:
            return upgradeToVersion3();
        default:
            return true;  // current, or written by a newer program
    }
}

bool Database::upgradeToVersion1() {
    return runUpgradeStep(1, kStep1Alters, true);
}

bool Database::upgradeToVersion2() {
    return runUpgradeStep(2, kStep2Alters, false);
}

bool Database::upgradeToVersion3() {
    return runUpgradeStep(3, kStep3Alters, false);
}

bool Database::writeVersion(const char* sql, std::int64_t version) {
    std::unique_ptr<Statement> statement;
    if (prepare(sql, statement) != RC_OK) {
        return false;
    }
    return statement->bindInt64(version) && statement->stepDone();
}

// Each step stores its own version inside its own transaction, so a step that fails leaves the
// file at the last version whose columns it really has, and the next open tries again.
bool Database::runUpgradeStep(std::int64_t version, const char* const* alters,
                              bool createVersionTable) {
    Lock guard(storeLock_);
    if (beginTransaction() != RC_OK) {
        return false;
    }
    bool ok = createVersionTable
                  ? exec(kCreateVersionTable) == RC_OK && writeVersion(kInsertVersion, version)
                  : writeVersion(kUpdateVersion, version);
    for (const char* const* alter = alters; ok && *alter; ++alter) {
        ok = exec(*alter) == RC_OK;
    }
    if (!ok || commitTransaction() != RC_OK) {
        rollbackTransaction();
        return false;
    }
    upgraded_ = true;
    return true;
}
