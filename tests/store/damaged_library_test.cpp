// Libraries a careless user, a broken copy or a second program leave behind: the open says what
// is wrong instead of answering RC_OK, leaves the file as it was, and a listing that cannot read
// the library says so instead of showing an empty one.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>

#include "platform/base/clock.h"
#include "store/database.h"
#include "store/library_query.h"
#include "tests/store/product_fixture.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    // The temporary stream truncates the file, and it flushes and closes at the end of the
    // statement, before the next open reads the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class DamagedLibraryTest : public LibraryFileTest {
protected:
    // A library of a few hundred books, closed again: several pages of tables and indexes.
    void MakeLibrary() {
        ASSERT_EQ(db().open(path()), RC_OK);
        ASSERT_EQ(db().openStatus(), StoreOpenStatus::Healthy);
        // All 300 books go in under one transaction, so the loop costs a single commit.
        ASSERT_EQ(db().beginTransaction(), RC_OK);  // one commit: a few hundred would be slow
        for (int i = 0; i < 300; ++i) {
            // Thirteen-digit keys from 9780000010000 to 9780000010299, one for each book, so no
            // two collide.
            auto book = MakeBook("97800000" + std::to_string(10000 + i),
                                 "A title long enough to fill pages " + std::to_string(i),
                                 {"Author" + std::to_string(i)});
            StoreBook(*book);
        }
        ASSERT_EQ(db().commitTransaction(), RC_OK);
        // Closed, so the bytes on disk are complete before the tests read or alter them.
        db().close();
    }

    // Copies the file's bytes first, then requires that the open fails with RC_DB_ERROR, reports
    // `expected`, leaves the database closed, and leaves every byte as it was.
    ResultCode expectRefused(StoreOpenStatus expected) {
        const std::string before = ReadAll(path());
        const ResultCode result = db().open(path());
        EXPECT_EQ(result, RC_DB_ERROR);
        EXPECT_EQ(db().openStatus(), expected);
        EXPECT_FALSE(db().isOpen());
        EXPECT_EQ(ReadAll(path()), before) << "the library file was changed";
        return result;
    }
};

TEST_F(DamagedLibraryTest, DamagedFilesAreReportedAndLeftAsTheyWere) {
    struct Damage {
        const char* name;
        std::function<std::string(std::string)> apply;
    };
    // Each damage takes the healthy bytes and returns the bytes to write in their place.
    const Damage damages[] = {
        {"not a database", [](std::string) { return std::string(8192, 'x'); }},
        {"header overwritten",
         [](std::string bytes) {
             // Zeroes the first 100 bytes, the size of SQLite's file header.
             bytes.replace(0, 100, std::string(100, '\0'));
             return bytes;
         }},
        {"bit flips in table pages",
         [](std::string bytes) {
             // Starts 200 bytes into the second 4096-byte block and repeats in every block after
             // it. In each block it flips 16 bytes, seven apart, with 0x5A; the first round
             // touches 4296, 4303 and so on up to 4401.
             for (std::size_t at = 4096 + 200; at < bytes.size(); at += 4096) {
                 for (int k = 0; k < 16; ++k) {
                     bytes[at + static_cast<std::size_t>(k) * 7] ^= 0x5A;
                 }
             }
             return bytes;
         }},
        {"a page overwritten",
         [](std::string bytes) {
             // Fills the fourth 4096-byte block, from offset 12288, with 0xA5.
             bytes.replace(3 * 4096, 4096, std::string(4096, '\xA5'));
             return bytes;
         }},
        {"cut short", [](std::string bytes) { return bytes.substr(0, bytes.size() / 2 + 100); }},
    };
    MakeLibrary();
    const std::string healthy = ReadAll(path());
    // More than eight 4096-byte blocks, so the offsets used by the damages above all fall inside
    // the file.
    ASSERT_GT(healthy.size(), 8u * 4096);
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Every damage starts again from the healthy bytes, so the damages are never stacked.
        WriteAll(path(), damage.apply(healthy));
        expectRefused(StoreOpenStatus::Damaged);
    }
    // With the healthy bytes back, the open must succeed: a refused open must leave nothing behind
    // that stands in the way of a later open.
    WriteAll(path(), healthy);
    EXPECT_EQ(db().open(path()), RC_OK);
    EXPECT_EQ(db().openStatus(), StoreOpenStatus::Healthy);
}

// An index that no longer matches its table, with every page still well formed: a row removed
// while SQLite did not know the index (hidden from the schema meanwhile), so the index keeps an
// entry for it. Only comparing the index with its table finds this.
void RemoveARowBehindItsIndex(const std::string& path, const char* index, const char* deletion) {
    // Any statement that SQLite does not accept fails the test, and the message shows the
    // statement.
    auto exec = [](sqlite3* db, const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    };
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Lets this connection edit sqlite_master directly.
    exec(db, "PRAGMA writable_schema=ON");
    // Saves the index's schema row, then removes it, so that a new connection no longer knows the
    // index exists.
    exec(db, std::string("CREATE TEMP TABLE hidden AS SELECT * FROM sqlite_master WHERE name='") +
                 index + "'");
    exec(db, std::string("DELETE FROM sqlite_master WHERE name='") + index + "'");
    // The copy goes into a lasting table, because the temp table ends when this connection closes.
    exec(db, "CREATE TABLE kept AS SELECT * FROM temp.hidden");
    // Reopening makes SQLite read the schema without the index, so the deletion changes the table
    // but not the index's pages.
    sqlite3_close(db);
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    exec(db, deletion);
    exec(db, "PRAGMA writable_schema=ON");
    // Puts the index's row back, so the index now holds an entry for a row that its table has
    // lost.
    exec(db, "INSERT INTO sqlite_master SELECT * FROM kept");
    exec(db, "DROP TABLE kept");
    sqlite3_close(db);
}

TEST_F(DamagedLibraryTest, AnIndexThatDisagreesWithItsTableIsDamage) {
    MakeLibrary();
    const std::string healthy = ReadAll(path());
    const struct {
        const char* index;
        const char* deletion;
    } cases[] = {
        {"tq_client_products_i3",
         "DELETE FROM tq_client_products WHERE id = (SELECT max(id) FROM tq_client_products)"},
        {"tq_client_product_states_i2", "DELETE FROM tq_client_product_states WHERE id = 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Each case starts from the healthy library, so only one index disagrees at a time.
        WriteAll(path(), healthy);
        RemoveARowBehindItsIndex(path(), c.index, c.deletion);
        expectRefused(StoreOpenStatus::Damaged);
    }
}

TEST_F(DamagedLibraryTest, AShortFileThatIsNoDatabaseIsDamageAndAnEmptyOneANewLibrary) {
    // One stray character, one NUL byte, a partial magic word, and exactly the 16-byte SQLite
    // magic string: all are too short to be a database.
    for (const std::string& bytes : {std::string("x"), std::string(1, '\0'), std::string("SQLite"),
                                     std::string("SQLite format 3") + std::string(1, '\0')}) {
        // The trace gives only the byte count, so the first two cases both show as 1.
        SCOPED_TRACE(bytes.size());
        WriteAll(path(), bytes);
        expectRefused(StoreOpenStatus::Damaged);
    }
    // A zero-length file must open as a new, empty library and not count as damage.
    WriteAll(path(), "");
    EXPECT_EQ(db().open(path()), RC_OK);
    EXPECT_EQ(db().openStatus(), StoreOpenStatus::Healthy);
}

// Root writes through file modes; the immutable flag stops it too. Returns false where neither
// can be set (the test is then skipped).
bool SetWritable(const std::string& path, bool writable, bool folder) {
    // Without root, the mode bits are enough. A folder keeps its execute bit, so it can still be
    // entered while it cannot be written.
    if (geteuid() != 0) {
        return chmod(path.c_str(), writable ? (folder ? 0700 : 0600) : (folder ? 0500 : 0400)) == 0;
    }
    // As root, the immutable flag is read and set through an open descriptor; O_DIRECTORY is
    // needed when the target is the folder.
    const int fd = open(path.c_str(), O_RDONLY | (folder ? O_DIRECTORY : 0));
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Only the immutable bit changes, and every other flag of the file is kept.
        flags = writable ? (flags & ~FS_IMMUTABLE_FL) : (flags | FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    // False if either ioctl fails, for example on a file system without the flag.
    return done;
}

TEST_F(DamagedLibraryTest, ReadOnlyFileOrFolderIsReported) {
    MakeLibrary();
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        const std::string target = folder ? folder_.path() : path();
        if (!SetWritable(target, false, folder)) {
            // GTEST_SKIP leaves the whole test, including the folder case.
            GTEST_SKIP() << "cannot make a file read-only here";
        }
        expectRefused(StoreOpenStatus::ReadOnly);
        // Made writable again before the next case, so the folder case runs with a writable file
        // and the last open can succeed.
        ASSERT_TRUE(SetWritable(target, true, folder));
    }
    EXPECT_EQ(db().open(path()), RC_OK);
}

// Another program holds the file: SQLite's locks between connections are those between
// processes.
class LockedLibraryTest : public DamagedLibraryTest {
protected:
    void SetUp() override {
        MakeLibrary();
        // A second, separate connection to the same file stands for the other program.
        ASSERT_EQ(sqlite3_open(path().c_str(), &other_), SQLITE_OK);
    }
    void TearDown() override {
        sqlite3_close(other_);
        DamagedLibraryTest::TearDown();
    }
    // An exclusive transaction keeps every other connection from reading or writing the file until
    // release commits it.
    void lockOut() { ASSERT_EQ(sqlite3_exec(other_, "BEGIN EXCLUSIVE", 0, 0, 0), SQLITE_OK); }
    void release() { ASSERT_EQ(sqlite3_exec(other_, "COMMIT", 0, 0, 0), SQLITE_OK); }

    sqlite3* other_ = nullptr;
    // Declared before scoped_, so the clock is built first and outlives the scope that installs
    // it.
    platform::ManualClock clock_;
    platform::ScopedClock scoped_{clock_};
};

TEST_F(LockedLibraryTest, ASaveWaitsForALockReleasedWithinTheTimeout) {
    ASSERT_EQ(db().open(path()), RC_OK);
    lockOut();
    // The save runs on its own thread, so this thread can drive the manual clock while the save
    // waits.
    auto save = std::async(std::launch::async, [] {
        auto book = MakeBook("9781111111111", "Saved while locked");
        return StoreBook(*book);
    });
    // Returns once one thread sleeps on the clock, meaning the save has met the lock and is
    // waiting.
    ASSERT_TRUE(clock_.AwaitSleepers(1));
    clock_.Advance(1000);
    // One simulated second later the save is still waiting, so it has not given up within that
    // second.
    ASSERT_TRUE(clock_.AwaitSleepers(1));  // still waiting, a second later
    release();
    // Once the lock is gone, advancing the clock wakes the save; a positive result means the book
    // was stored.
    clock_.Advance(100);
    EXPECT_GT(save.get(), 0);
}

TEST_F(LockedLibraryTest, ALockHeldPastTheTimeoutFailsTheListingAndTheOpen) {
    ASSERT_EQ(db().open(path()), RC_OK);
    ResultCode outcome = RC_DB_ERROR;
    // With nothing holding the lock, the listing returns all 300 books and reports RC_OK.
    EXPECT_EQ(LibraryQuery::getProductSummaries(0, 5, 0, 2, 2, &outcome).size(), 300u);
    EXPECT_EQ(outcome, RC_OK);

    lockOut();
    auto listing = std::async(std::launch::async, [&] {
        // Reuses `outcome`, which the listing above set to RC_OK, so RC_DB_ERROR below can only
        // come from this listing.
        return LibraryQuery::getProductSummaries(0, 5, 0, 2, 2, &outcome).size();
    });
    ASSERT_TRUE(clock_.AwaitSleepers(1));
    // Six simulated seconds carry the wait past the listing's timeout.
    clock_.Advance(6000);
    EXPECT_EQ(listing.get(), 0u);
    EXPECT_EQ(outcome, RC_DB_ERROR) << "a library that could not be read listed as empty";

    db().close();
    // The open after close must also meet the lock; it times out the same way and reports Locked,
    // not Damaged.
    auto reopen = std::async(std::launch::async, [&] { return db().open(path()); });
    ASSERT_TRUE(clock_.AwaitSleepers(1));
    clock_.Advance(6000);
    EXPECT_EQ(reopen.get(), RC_DB_ERROR);
    EXPECT_EQ(db().openStatus(), StoreOpenStatus::Locked);
    // Releases the lock, so the transaction is committed before TearDown closes the other
    // connection.
    release();
}

}  // namespace
}  // namespace storetest
