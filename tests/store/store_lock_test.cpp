#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/base/event.h"
#include "store/bookmark.h"
#include "store/local_store.h"
#include "store/sync_journal.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using StoreLockTest = StoreTest;

// What the reader's position save does: its own transaction around an update and a journal
// entry.
ResultCode SavePosition(Bookmark& bookmark, const std::string& position) {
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

    for (const bool syncCommits : {false, true, false, true}) {
        SCOPED_TRACE(syncCommits ? "sync commits" : "sync rolls back");
        ASSERT_EQ(SyncJournal::clear(), RC_OK);
        const std::string position = syncCommits ? "read while committing" : "read while failing";
        platform::Event transactionOpen =
            platform::Event::Create(platform::Event::Mode::ManualReset);
        platform::Event saveStarting = platform::Event::Create(platform::Event::Mode::ManualReset);
        std::atomic<ResultCode> syncBegin{0};
        std::atomic<ResultCode> syncEnd{0};

        // The synchronisation: one transaction over many server writes.
        std::thread sync([&] {
            syncBegin = LocalStore::instance()->beginTransaction();
            SyncJournal::add(TABLE_PRODUCTS, 1, "first", SOURCE_SERVER, OPERATION_ADD, false, false,
                             1, "");
            transactionOpen.Set();
            saveStarting.Wait();
            for (int i = 2; i <= 300; ++i) {
                SyncJournal::add(TABLE_PRODUCTS, i, "s" + std::to_string(i), SOURCE_SERVER,
                                 OPERATION_ADD, false, false, 1, "");
            }
            syncEnd = syncCommits ? LocalStore::instance()->commitTransaction()
                                  : LocalStore::instance()->rollbackTransaction();
        });
        // The user interface saves its reading position meanwhile.
        std::atomic<ResultCode> saved{0};
        std::thread ui([&] {
            transactionOpen.Wait();
            saveStarting.Set();
            saved = SavePosition(bookmark, position);
        });
        sync.join();
        ui.join();

        EXPECT_EQ(syncBegin, RC_OK);
        EXPECT_EQ(syncEnd, RC_OK);
        EXPECT_EQ(saved, RC_OK);
        EXPECT_EQ(Bookmark::findByRowId(bookmark.id())->position(), position);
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
    ASSERT_EQ(db().rollbackTransaction(), RC_OK);
    other.join();
    EXPECT_EQ(otherCommit, RC_DB_ERROR);
    EXPECT_EQ(count("tq_client_bookmarks"), 0);
}

}  // namespace
}  // namespace storetest
