/*
 * Checks that a store transaction belongs to the thread that began it. A position save made during
 * a long synchronisation keeps its own transaction whether the sync commits or rolls back. Another
 * thread's commit cannot end this thread's transaction.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "store/bookmark.h"
#include "store/local_store.h"
#include "store/sync_journal.h"
#include "tests/store/save_during_sync.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using StoreLockTest = StoreTest;

// What the reader's position save does: its own transaction around an update and a journal
// entry.
ResultCode SavePosition(Bookmark& bookmark, const std::string& position) {
    // Begin, update and journal entry all run on the calling thread; a failure after the begin
    // rolls back both the position and the journal row, so neither is left without the other.
    LocalStore& store = *LocalStore::instance();
    const ResultCode begun = store.beginTransaction();
    if (begun != RC_OK) {
        return begun;
    }
    bookmark.setPosition(position);
    ResultCode result = bookmark.update();
    if (result == RC_OK) {
        result =
            SyncJournal::addLocalChange(TABLE_BOOKMARKS, bookmark.id(), "", OPERATION_REPLACE, "");
    }
    if (result != RC_OK) {
        store.rollbackTransaction();
        return result;
    }
    return store.commitTransaction();
}

TEST_F(StoreLockTest, ASaveOnAnotherThreadNeitherJoinsNorEndsALongTransaction) {
    Bookmark bookmark;
    bookmark.setPosition("start");
    ASSERT_EQ(bookmark.save(), RC_OK);

    // The outcomes alternate, so every round after the first follows a sync that ended the other
    // way; clearing the journal makes the counts below belong to this round alone.
    for (const bool syncCommits : {false, true, false, true}) {
        SCOPED_TRACE(syncCommits ? "sync commits" : "sync rolls back");
        ASSERT_EQ(SyncJournal::clear(), RC_OK);
        const std::string position = syncCommits ? "read while committing" : "read while failing";
        const SaveDuringSync run = SaveDuringASynchronisation(
            300, syncCommits, [&] { return SavePosition(bookmark, position); });
        EXPECT_EQ(run.syncBegin, RC_OK);
        EXPECT_EQ(run.syncEnd, RC_OK);
        EXPECT_EQ(run.saved, RC_OK);
        EXPECT_EQ(Bookmark::findByRowId(bookmark.id())->position(), position);
        // One row of data type 9 remains in every round, while the 300 of data type 1 remain only
        // when the sync commits, so the save was neither undone with the sync nor held back by it.
        EXPECT_EQ(scalar("select count(*) from tq_client_sync_items where data_type = 9"), "1");
        EXPECT_EQ(scalar("select count(*) from tq_client_sync_items where data_type = 1"),
                  syncCommits ? "300" : "0");
    }
}

TEST_F(StoreLockTest, ATransactionStaysWithItsThreadUntilItEnds) {
    ASSERT_EQ(db().beginTransaction(), RC_OK);
    ASSERT_EQ(db().exec("insert into tq_client_bookmarks (position) values ('mine')"), RC_OK);
    // Another thread's commit waits for this transaction instead of committing it.
    std::atomic<ResultCode> otherCommit{0};
    std::thread other([&] { otherCommit = db().commitTransaction(); });
    // Whether the other thread's commit is already waiting or has not run yet, after this rollback
    // it finds no transaction to commit and fails with RC_DB_ERROR, and the insert is undone.
    ASSERT_EQ(db().rollbackTransaction(), RC_OK);
    other.join();
    EXPECT_EQ(otherCommit, RC_DB_ERROR);
    EXPECT_EQ(count("tq_client_bookmarks"), 0);
}

}  // namespace
}  // namespace storetest
