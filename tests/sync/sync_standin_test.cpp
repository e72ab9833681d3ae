// Whole synchronisations against the local service stand-in: sign-in, the SyncML exchange, the
// service's own bookkeeping, faults on the wire, and a process that dies while applying a reply.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/registry/registry_store.h"
#include "server/account_service.h"
#include "server/client_api.h"
#include "server/wininet_http_client.h"
#include "store/bookmark.h"
#include "store/database.h"
#include "store/device.h"
#include "store/product_state.h"
#include "store/sync_journal.h"
#include "store/text_annotation.h"
#include "sync/locker_service.h"
#include "sync/sync_apply.h"
#include "tests/server/standin_services.h"
#include "tests/support/occurrences.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kPassword = "pw";
const std::string kFirstEan = "9781000000011";
const std::string kSecondEan = "9781000000028";
const std::string kThirdEan = "9781000000035";
const char* kSyncPath = "/sync/001/Default.aspx";
// An installation's own device id, as a current build makes one.
const std::string kDeviceId = "5d41402abc4b2a76b9719d911017c592";

std::int64_t RealNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Passes every call on, after running a step while the message is on its way.
class InFlightHttpClient : public WinInetHttpClient {
public:
    ResultCode post(const std::string& url, const std::string& text, const std::string& body,
                    std::ostream& out) override {
        if (duringPost) {
            duringPost();
        }
        const ResultCode result = WinInetHttpClient::post(url, text, body, out);
        if (afterPost) {
            afterPost();
        }
        return result;
    }
    std::function<void()> duringPost;
    std::function<void()> afterPost;  // the reply is in, nothing of it applied yet
};

class SyncStandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tqtest::SharedStandin().ok());
        static std::atomic<int> accounts{0};
        email_ =
            "reader" + std::to_string(getpid()) + "-" + std::to_string(++accounts) + "@example.com";
        ASSERT_TRUE(standin().Command("account " + email_ + " " + kPassword));
        platform::SetDataHome(home_.path());
        tqtest::PointServicesAtStandin();
        client_ = std::make_unique<InFlightHttpClient>();
        ASSERT_EQ(open(), RC_OK);
        ASSERT_EQ(AccountService::registerDevice(kDeviceId, "winmobile"), RC_OK);
        ASSERT_EQ(AccountService::signInAndStore(email_, kPassword, kDeviceId, "winmobile"), RC_OK);
    }
    void TearDown() override {
        standin().Command("clear");
        standin().Command("sync-fault none");
        ClientApi::shutdown();
        client_.reset();
        platform::SetDataHome("");
    }
    ResultCode open() {
        return ClientApi::initialize(home_.file("TQ.db3"), client_.get(), "winmobile", "1.0.0.27",
                                     "UJ37127635");
    }

    standin::StandinProcess& standin() { return tqtest::SharedStandin(); }
    // Synchronises in a child process, which `stopPartWay` arranges to end with status 42 in
    // the middle of it; the child's exit status (4: the synchronisation ran to its end).
    int syncInChild(const std::function<void()>& stopPartWay) {
        ClientApi::shutdown();  // no open connection crosses the fork
        const pid_t child = fork();
        if (child == 0) {
            if (open() != RC_OK) {
                _exit(3);
            }
            stopPartWay();
            LockerService::synchronize(nullptr, nullptr);
            _exit(4);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
            return -1;
        }
        return WEXITSTATUS(status);
    }
    ResultCode sync() {
        clock_.Advance(2000);  // every synchronisation in a second of its own
        const ResultCode result = LockerService::synchronize(nullptr, nullptr);
        clock_.Advance(2000);
        return result;
    }
    std::string serverPosition(const std::string& ean) {
        std::string answer;
        EXPECT_TRUE(standin().Query("sync-get-position " + email_ + " " + ean, answer));
        return answer;
    }
    std::string localPosition(const std::string& ean) {
        std::unique_ptr<ProductState> state = ProductState::findByProductEan(ean);
        return state ? state->readingPosition() : "<no state>";
    }
    ResultCode savePosition(const std::string& ean, const std::string& position) {
        std::unique_ptr<ProductState> state = ProductState::findByProductEan(ean);
        if (!state) {
            return RC_DB_ERROR;
        }
        state->setReadingPosition(position);
        return state->saveLocalChange();
    }
    std::int64_t count(const std::string& table) {
        std::unique_ptr<Statement> statement;
        if (Database::instance()->prepare("select count(*) from " + table, statement) != RC_OK ||
            !statement->step()) {
            return -1;
        }
        return statement->columnInt64(0);
    }
    std::int64_t lastSync() { return Device::loadCurrent()->lastSync(); }
    std::string scalar(const std::string& sql) {
        std::unique_ptr<Statement> statement;
        if (Database::instance()->prepare(sql, statement) != RC_OK || !statement->step()) {
            return "";
        }
        return statement->columnText(0);
    }
    // A bookmark and a note made on the device, journaled as Adds.
    void addLocalBookmark(const std::string& position) {
        Bookmark bookmark;
        bookmark.setProductEan(kFirstEan);
        bookmark.setPosition(position);
        ASSERT_EQ(
            SyncJournal::addLocalChange(TABLE_BOOKMARKS, bookmark.insert(), "", OPERATION_ADD, ""),
            RC_OK);
    }
    void addLocalNote(const std::string& content) {
        TextAnnotation annotation;
        annotation.setProductEan(kFirstEan);
        annotation.setPosition("OEBPS/chapter1.xhtml#point(/1/4/8)");
        annotation.setPositionEnd("12");
        annotation.setContent(content);
        ASSERT_EQ(SyncJournal::addLocalChange(TABLE_TEXT_ANNOTATIONS, annotation.insert(), "",
                                              OPERATION_ADD, ""),
                  RC_OK);
    }
    std::string serverList(const std::string& collection) {
        std::string listed;
        EXPECT_TRUE(standin().Query("sync-list " + email_ + " " + collection, listed));
        return listed;
    }
    std::int64_t localCount(const std::string& table, const std::string& column,
                            const std::string& value) {
        return std::stoll(
            scalar("select count(*) from " + table + " where " + column + " = '" + value + "'"));
    }
    // Local changes not yet acknowledged.
    std::int64_t pending() {
        return std::stoll(
            scalar("select count(*) from tq_client_sync_items where "
                   "sync_operation_source = 1 and acked = 0"));
    }

    platform::ScopedMemoryRegistry registry_;
    platform::ManualClock clock_{RealNowMs()};
    platform::ScopedClock scopedClock_{clock_};
    tqtest::TempFolder home_;
    std::unique_ptr<InFlightHttpClient> client_;
    std::string email_;
};

TEST_F(SyncStandinTest, TheFirstSynchronisationFillsTheLibrary) {
    ASSERT_EQ(sync(), RC_OK);
    EXPECT_EQ(count("tq_client_products"), 4);
    EXPECT_EQ(count("tq_client_product_states"), 4);
    EXPECT_EQ(count("tq_client_bookmarks"), 1);
    EXPECT_EQ(count("tq_client_text_annotations"), 1);
    EXPECT_EQ(localPosition(kFirstEan), serverPosition(kFirstEan));
    EXPECT_NE(lastSync(), 0);
    // The next one is a plain two-way exchange that changes nothing.
    const std::int64_t anchor = lastSync();
    ASSERT_EQ(sync(), RC_OK);
    EXPECT_GT(lastSync(), anchor);
    EXPECT_EQ(count("tq_client_products"), 4);
}

// An installation an older release registered under the program version gets an own id at the
// sign-in that starts its next sync, and that sync already speaks under it: the one after it is
// a plain two-way exchange that carries a new reading position, not a slow sync that drops it.
TEST_F(SyncStandinTest, ASharedDeviceIdIsReplacedBeforeTheFirstExchangeUsesIt) {
    std::unique_ptr<Device> device = Device::loadCurrent();
    device->setDeviceId("1.0.0.27");
    ASSERT_EQ(device->save(), RC_OK);
    ASSERT_EQ(sync(), RC_OK);
    const std::string own = Device::loadCurrent()->deviceId();
    EXPECT_NE(own, "1.0.0.27");
    std::string exchanges;
    ASSERT_TRUE(standin().Query("sync-exchanges " + email_ + " 1.0.0.27", exchanges));
    EXPECT_EQ(exchanges.find('>'), std::string::npos)
        << "an exchange went out under the shared id: " << exchanges;

    ASSERT_EQ(savePosition(kSecondEan, "OEBPS/chapter2.xhtml#point(/1/4/7:3)"), RC_OK);
    ASSERT_EQ(sync(), RC_OK);
    EXPECT_EQ(serverPosition(kSecondEan), "OEBPS/chapter2.xhtml#point(/1/4/7:3)");
}

TEST_F(SyncStandinTest, PositionsTravelBothWays) {
    ASSERT_EQ(sync(), RC_OK);
    ASSERT_EQ(savePosition(kSecondEan, "OEBPS/chapter2.xhtml#point(/1/4/7:3)"), RC_OK);
    ASSERT_EQ(sync(), RC_OK);
    EXPECT_EQ(serverPosition(kSecondEan), "OEBPS/chapter2.xhtml#point(/1/4/7:3)");

    ASSERT_TRUE(standin().Command("sync-set-position " + email_ + " " + kSecondEan +
                                  " OEBPS/chapter1.xhtml#point(/1/4/9)"));
    ASSERT_EQ(sync(), RC_OK);
    EXPECT_EQ(localPosition(kSecondEan), "OEBPS/chapter1.xhtml#point(/1/4/9)");
}

TEST_F(SyncStandinTest, APositionSavedDuringASynchronisationIsSentByTheNextOne) {
    ASSERT_EQ(sync(), RC_OK);
    ASSERT_EQ(savePosition(kThirdEan, "first"), RC_OK);
    client_->duringPost = [this] { EXPECT_EQ(savePosition(kThirdEan, "second"), RC_OK); };
    ASSERT_EQ(sync(), RC_OK);
    client_->duringPost = nullptr;
    EXPECT_EQ(serverPosition(kThirdEan), "first");
    ASSERT_EQ(sync(), RC_OK);
    EXPECT_EQ(serverPosition(kThirdEan), "second");
}

TEST_F(SyncStandinTest, FaultsOnTheWireChangeNothingAndTheNextSynchronisationRecovers) {
    ASSERT_EQ(sync(), RC_OK);
    ASSERT_EQ(savePosition(kFirstEan, "kept"), RC_OK);
    ASSERT_TRUE(standin().Command("sync-set-position " + email_ + " " + kSecondEan + " theirs"));
    const std::int64_t anchor = lastSync();
    struct Case {
        std::string command;
        ResultCode result;
    };
    const Case cases[] = {
        {std::string("fault ") + kSyncPath + " truncate=300 times=1", RC_NETWORK_ERROR},
        {std::string("fault ") + kSyncPath + " status=503 times=1", RC_HTTP_SERVER_ERROR},
        {"sync-fault 508", RC_HTTP_SERVER_ERROR},
        {"sync-fault noalert", RC_HTTP_SERVER_ERROR},
        {"sync-fault alert401", RC_AUTH_FAILED},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(standin().Command(c.command)) << c.command;
        EXPECT_EQ(sync(), c.result) << c.command;
        standin().Command("sync-fault none");
        EXPECT_EQ(lastSync(), anchor) << c.command;
        EXPECT_EQ(localPosition(kFirstEan), "kept") << c.command;
        EXPECT_NE(localPosition(kSecondEan), "theirs") << c.command;
        EXPECT_EQ(count("tq_client_products"), 4) << c.command;
    }
    ASSERT_EQ(sync(), RC_OK);
    EXPECT_EQ(serverPosition(kFirstEan), "kept");
    EXPECT_EQ(localPosition(kSecondEan), "theirs");
}

TEST_F(SyncStandinTest, EveryPendingChangeIsCarriedThroughASlowSyncAndArrivesOnce) {
    ASSERT_EQ(sync(), RC_OK);
    const std::string demoBookmark = "OEBPS/chapter2.xhtml#point(/1/4/5)";
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* collection;
        std::string mark;  // what the change leaves on the service
        size_t copies;
    };
    const Case cases[] = {
        {"a state Replace", [&] { ASSERT_EQ(savePosition(kSecondEan, "carried-position"), RC_OK); },
         "books", "carried-position", 1},
        {"a bookmark Add", [&] { addLocalBookmark("carried-bookmark"); }, "bookmarks",
         "carried-bookmark", 1},
        {"an annotation Add", [&] { addLocalNote("carried-note"); }, "annotations", "carried-note",
         1},
        {"a bookmark Delete",
         [&] {
             const std::int64_t id = std::stoll(
                 scalar("select id from tq_client_bookmarks where server_id = 'bookmark|1'"));
             std::unique_ptr<Bookmark> bookmark = Bookmark::findByRowId(id);
             ASSERT_TRUE(bookmark);
             ASSERT_EQ(bookmark->remove(), RC_OK);
             ASSERT_EQ(SyncJournal::addLocalChange(TABLE_BOOKMARKS, id, "bookmark|1",
                                                   OPERATION_DELETE, ""),
                       RC_OK);
         },
         "bookmarks", demoBookmark, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        ASSERT_TRUE(standin().Command("sync-fault 508 times=1"));
        ASSERT_EQ(sync(), RC_OK);  // refused, then slow
        ASSERT_EQ(sync(), RC_OK);  // the next two-way exchange sends the carried change
        ASSERT_EQ(sync(), RC_OK);  // and no later one sends it again
        const std::string listed = serverList(c.collection);
        EXPECT_EQ(tqtest::Occurrences(listed, c.mark), c.copies) << listed;
        std::string exchanges;
        ASSERT_TRUE(standin().Query("sync-exchanges " + email_ + " " + kDeviceId, exchanges));
        EXPECT_EQ(exchanges.substr(exchanges.size() - 31), "200>508 201>200 200>200 200>200")
            << exchanges;
    }
    EXPECT_EQ(pending(), 0);
}

void StopTheProcess() {
    static int applied = 0;
    if (++applied == 2) {
        _exit(42);
    }
}

TEST_F(SyncStandinTest, AProcessKilledWhileApplyingAReplyKeepsAllOrNothingOfIt) {
    ASSERT_EQ(sync(), RC_OK);
    ASSERT_TRUE(standin().Command("sync-set-position " + email_ + " " + kFirstEan + " one"));
    ASSERT_TRUE(standin().Command("sync-set-position " + email_ + " " + kSecondEan + " two"));
    ASSERT_TRUE(standin().Command("sync-remove-book " + email_ + " " + kThirdEan));
    ASSERT_EQ(savePosition(kThirdEan, "mine"), RC_OK);
    const std::string firstBefore = localPosition(kFirstEan);
    clock_.Advance(2000);

    ASSERT_EQ(syncInChild([] { SyncApply::setItemAppliedObserver(&StopTheProcess); }), 42);

    ASSERT_EQ(open(), RC_OK);
    EXPECT_EQ(localPosition(kFirstEan), firstBefore) << "none of the reply was kept";
    EXPECT_NE(localPosition(kSecondEan), "two");
    EXPECT_EQ(count("tq_client_products"), 4);
    EXPECT_EQ(localPosition(kThirdEan), "mine");

    // The service took the exchange as done; the device did not: a slow synchronisation puts
    // the two together again, and the local position is not lost.
    ASSERT_EQ(sync(), RC_OK);
    EXPECT_EQ(localPosition(kFirstEan), "one");
    EXPECT_EQ(localPosition(kSecondEan), "two");
    EXPECT_EQ(count("tq_client_products"), 3);
    EXPECT_EQ(serverPosition(kFirstEan), "one");
}

// The service commits an exchange and the device dies before it does: the device's Adds are
// on the service, and the slow synchronisation that follows brings them back. They are there
// once on each side, and nothing is sent for them again.
TEST_F(SyncStandinTest, AddsTheServiceTookBeforeTheDeviceDiedArriveOnceAfterTheSlowSync) {
    ASSERT_EQ(sync(), RC_OK);
    addLocalBookmark("kept-bookmark");
    addLocalNote("kept-note");
    clock_.Advance(2000);

    ASSERT_EQ(syncInChild([this] { client_->afterPost = [] { _exit(42); }; }), 42);
    ASSERT_EQ(open(), RC_OK);
    ASSERT_EQ(tqtest::Occurrences(serverList("bookmarks"), "kept-bookmark"), 1u);

    ASSERT_EQ(sync(), RC_OK);  // refused (the anchors differ), then slow
    ASSERT_EQ(sync(), RC_OK);  // a two-way exchange after it
    std::string exchanges;
    ASSERT_TRUE(standin().Query("sync-exchanges " + email_ + " " + kDeviceId, exchanges));
    EXPECT_EQ(exchanges.substr(exchanges.size() - 23), "200>508 201>200 200>200") << exchanges;
    EXPECT_EQ(tqtest::Occurrences(serverList("bookmarks"), "kept-bookmark"), 1u);
    EXPECT_EQ(tqtest::Occurrences(serverList("annotations"), "kept-note"), 1u);
    EXPECT_EQ(localCount("tq_client_bookmarks", "position", "kept-bookmark"), 1);
    EXPECT_EQ(localCount("tq_client_text_annotations", "content", "kept-note"), 1);
    EXPECT_NE(scalar("select server_id from tq_client_bookmarks where position = 'kept-bookmark'"),
              "");
    EXPECT_EQ(pending(), 0);
}

// The service applies the message, but its reply is cut short: the device sends the same Adds
// again under the same row ids, the service answers that it has them (418, with its ids), and
// the device takes those ids. One copy each.
TEST_F(SyncStandinTest, AnAddSentAgainAfterACutReplyIsKeptOnce) {
    ASSERT_EQ(sync(), RC_OK);
    addLocalBookmark("retried-bookmark");
    addLocalNote("retried-note");
    ASSERT_TRUE(
        standin().Command(std::string("fault ") + kSyncPath + " truncate=200 applied=1 times=1"));
    ASSERT_EQ(sync(), RC_NETWORK_ERROR);
    ASSERT_EQ(tqtest::Occurrences(serverList("bookmarks"), "retried-bookmark"), 1u);

    ASSERT_EQ(sync(), RC_OK);
    ASSERT_EQ(sync(), RC_OK);
    std::string exchanges;
    ASSERT_TRUE(standin().Query("sync-exchanges " + email_ + " " + kDeviceId, exchanges));
    EXPECT_EQ(exchanges.substr(exchanges.size() - 23), "200>200 200>200 200>200") << exchanges;
    std::string sent;
    ASSERT_TRUE(standin().Query("sync-sent " + email_ + " " + kDeviceId, sent));
    EXPECT_EQ(tqtest::Occurrences(sent, "bookmark:Add:"), 2u) << "sent again: " << sent;
    const std::string bookmarks = serverList("bookmarks");
    EXPECT_EQ(tqtest::Occurrences(bookmarks, "retried-bookmark"), 1u) << bookmarks;
    EXPECT_EQ(tqtest::Occurrences(serverList("annotations"), "retried-note"), 1u);
    EXPECT_EQ(localCount("tq_client_bookmarks", "position", "retried-bookmark"), 1);
    EXPECT_EQ(localCount("tq_client_text_annotations", "content", "retried-note"), 1);
    const std::string serverId =
        scalar("select server_id from tq_client_bookmarks where position = 'retried-bookmark'");
    ASSERT_EQ(serverId.rfind("bookmark|", 0), 0u) << serverId;
    EXPECT_NE(bookmarks.find("\"" + serverId.substr(9) + "\":{\"created\""), std::string::npos)
        << "the device took the service's id: " << bookmarks;
    EXPECT_EQ(pending(), 0);
}

}  // namespace
