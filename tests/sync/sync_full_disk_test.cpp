// A synchronisation on a disk that fills up at every point of its exchange: it fails as a whole,
// says that the disk is full, leaves the library, the journal and the anchor as they were, and
// the next synchronisation with room completes.

#include <filesystem>

#include "store/bookmark.h"
#include "store/device.h"
#include "store/product.h"
#include "store/product_state.h"
#include "store/sync_journal.h"
#include "sync/locker_service.h"
#include "sync/sync_account.h"
#include "tests/store/full_disk.h"
#include "tests/sync/sync_fixture.h"

namespace synctest {
namespace {

const std::string kLocker = kLockerStore.uri;
const std::string kStates = kStatesStore.uri;
const std::string kBookmarks = kBookmarksStore.uri;

constexpr int kNewBooks = 24;
// Small enough to stop the exchange at many points, large enough to keep the sweep short.
constexpr std::int64_t kRoomStep = 2048;

std::string EanOf(int i) {
    return "97800000" + std::to_string(10000 + i);
}

std::string BookmarkPayload(const std::string& id, const std::string& ean,
                            const std::string& start) {
    return "<Bookmark Id=\"" + id + "\" Ean=\"" + ean +
           "\" DateCreated=\"5\" DateModified=\"6\" StartAbs=\"" + start + "\" />";
}

class SyncFullDiskTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        SetSyncAccountOperations([] { return true; }, [] { return RC_OK; });
    }
    void TearDown() override {
        SetSyncAccountOperations(nullptr, nullptr);
        SyncTest::TearDown();
    }

    // Every row of every table, in row order: the library, the journal and the anchor.
    std::string dump() {
        std::vector<std::string> tables;
        {
            std::unique_ptr<Statement> names;
            EXPECT_EQ(db().prepare("select name from sqlite_master where type = 'table' "
                                   "order by name",
                                   names),
                      RC_OK);
            while (names && names->step()) {
                tables.push_back(names->columnText(0));
            }
        }
        std::string text;
        for (const std::string& table : tables) {
            text += "[" + table + "]\n";
            std::unique_ptr<Statement> rows;
            if (db().prepare("select * from " + table + " order by rowid", rows) != RC_OK) {
                continue;
            }
            while (rows->step()) {
                for (int column = 0; column < rows->columnCount(); ++column) {
                    text += rows->columnText(column) + "|";
                }
                text += "\n";
            }
        }
        return text;
    }

    void keepBaseline() {
        Database::instance()->close();
        std::filesystem::copy_file(path(), baseline(),
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(open(), RC_OK);
    }
    void restoreBaseline() {
        Database::instance()->close();
        Database::destroy();
        ASSERT_FALSE(std::filesystem::exists(path() + "-journal"));
        std::filesystem::copy_file(baseline(), path(),
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(open(), RC_OK);
    }
    std::string baseline() const { return path() + ".baseline"; }

    std::int64_t lastSync() { return Device::loadCurrent()->lastSync(); }

    // Runs the synchronisation with `room` bytes left on the disk, at every room from none up
    // to enough, each time from the same library. A synchronisation that runs out of room
    // must leave everything as it was and report the full disk; one with room must complete
    // and leave what `completed` expects.
    void sweep(const Replies& replies, const std::function<void()>& completed) {
        keepBaseline();
        const std::string before = dump();
        int failures = 0;
        for (std::int64_t room = 0;; room += kRoomStep) {
            SCOPED_TRACE("room " + std::to_string(room));
            restoreBaseline();
            ASSERT_EQ(dump(), before);
            http_.replies = replies;
            http_.sent.clear();
            disk_.leaveRoom(room);
            const ResultCode result = LockerService::synchronize(nullptr, nullptr);
            disk_.unlimited();
            if (result == RC_OK) {
                completed();
                break;
            }
            ++failures;
            EXPECT_EQ(result, RC_NO_SPACE);
            reopen();
            ASSERT_EQ(dump(), before) << "nothing of a failed exchange stays";
            http_.sent.clear();
            ASSERT_EQ(LockerService::synchronize(nullptr, nullptr), RC_OK)
                << "the next synchronisation with room completes";
            completed();
            ASSERT_LT(failures, 2000);
        }
        EXPECT_GE(failures, 5) << "the disk filled at several points";
    }

    storetest::FullDisk disk_;  // made before the library is opened, so that it writes through it
    ScriptedHttpClient http_;
};

TEST_F(SyncFullDiskTest, ATwoWayExchangeThatRunsOutOfRoomLeavesEverythingAsItWas) {
    // A library that a first synchronisation filled: its Adds wait for their Status and Map.
    const std::int64_t stateId = addBook("E1", "101", "start");
    addBook("E3", "303", "three");
    std::vector<std::string> lockerAdds, stateAdds;
    for (int i = 0; i < 4; ++i) {
        const std::string ean = EanOf(i), delivery = std::to_string(500 + i);
        lockerAdds.push_back(ItemCommand("Add", "locker|" + delivery, "",
                                         LockerItemPayload(ean, delivery, "Old " + ean)));
        stateAdds.push_back(
            ItemCommand("Add", "state|" + delivery, "", StatePayload(ean, delivery, "p", 1)));
    }
    http_.replies = {
        {RC_OK,
         ReplyBuilder().alerts(200).sync(kLocker, lockerAdds).sync(kStates, stateAdds).text()}};
    ASSERT_EQ(LockerService::synchronize(nullptr, nullptr), RC_OK);
    advanceSeconds(60);
    ASSERT_EQ(savePosition("E1", "local"), RC_OK);
    advanceSeconds(60);

    // The reply: new books, a position from elsewhere, a book gone, a bookmark, and the
    // statuses of the device's Map and Replace.
    lockerAdds.clear();
    stateAdds.clear();
    for (int i = 10; i < 10 + kNewBooks; ++i) {
        const std::string ean = EanOf(i), delivery = std::to_string(500 + i);
        lockerAdds.push_back(ItemCommand("Add", "locker|" + delivery, "",
                                         LockerItemPayload(ean, delivery, "New " + ean)));
        stateAdds.push_back(
            ItemCommand("Add", "state|" + delivery, "", StatePayload(ean, delivery, "q", 2)));
    }
    lockerAdds.push_back(ItemCommand("Delete", "locker|303", "", ""));
    stateAdds.push_back(ItemCommand("Replace", "state|101", std::to_string(stateId),
                                    StatePayload("E1", "101", "elsewhere", kStartSeconds)));
    const std::string reply =
        ReplyBuilder()
            .alerts(200)
            .status("Map", kLocker, std::string(kDeviceId) + "/products", 200)
            .status("Map", kStates, std::string(kDeviceId) + "/product_states", 200)
            .status("Sync", kStates, std::string(kDeviceId) + "/product_states", 200)
            .status("Replace", "", std::to_string(stateId), 200)
            .sync(kLocker, lockerAdds)
            .sync(kStates, stateAdds)
            .sync(kBookmarks,
                  {ItemCommand("Add", "bookmark|9", "", BookmarkPayload("bookmark|9", "E1", "b"))})
            .text();
    const std::int64_t anchor = kStartSeconds + 120;
    sweep({{RC_OK, reply}}, [&] {
        EXPECT_EQ(count("tq_client_products"), 2 + 4 + kNewBooks - 1);
        EXPECT_EQ(count("tq_client_bookmarks"), 1);
        EXPECT_EQ(positionOf("E1"), "elsewhere");
        EXPECT_EQ(lastSync(), anchor);
    });
}

TEST_F(SyncFullDiskTest, ASlowExchangeThatRunsOutOfRoomLeavesEverythingAsItWas) {
    addBook("E1", "101", "start");
    addBook("E2", "202", "two");
    ASSERT_EQ(savePosition("E1", "local"), RC_OK);
    advanceSeconds(60);
    std::vector<std::string> lockerAdds, stateAdds;
    for (int i = 0; i < kNewBooks; ++i) {
        const std::string ean = i == 0 ? "E1" : EanOf(i);
        const std::string delivery = i == 0 ? "101" : std::to_string(500 + i);
        lockerAdds.push_back(ItemCommand("Add", "locker|" + delivery, "",
                                         LockerItemPayload(ean, delivery, "Book " + ean)));
        stateAdds.push_back(
            ItemCommand("Add", "state|" + delivery, "", StatePayload(ean, delivery, "s", 1)));
    }
    const std::string slowReply =
        ReplyBuilder().alerts(200).sync(kLocker, lockerAdds).sync(kStates, stateAdds).text();
    sweep({{RC_OK, ReplyBuilder().alerts(508).text()}, {RC_OK, slowReply}}, [&] {
        EXPECT_EQ(count("tq_client_products"), kNewBooks);
        EXPECT_FALSE(Product::findByEan("E2"));
        EXPECT_EQ(positionOf("E1"), "local") << "the unsent position is carried";
        EXPECT_EQ(lastSync(), kStartSeconds + 60);
    });
}

}  // namespace
}  // namespace synctest
