/*
 * Drives LockerService::synchronize end to end against a scripted HTTP client and checks the
 * progress events, the messages posted, the library tables and the sync journal after each run.
 * Each test puts replies in http_.replies, may run code in the middle of a post through
 * http_.duringPost, calls sync(), and then reads http_.sent, events_ and database queries. SetUp
 * leaves one book E1 whose locally saved position is still an unacknowledged journal row, and
 * moves the clock 60 seconds on. As a result, most tests start with pendingLocalRows() == 1 and
 * expect a successful run to store the clock's value as the new anchor.
 */
#include <thread>

#include "store/bookmark.h"
#include "store/device.h"
#include "store/product.h"
#include "store/product_state.h"
#include "store/sync_journal.h"
#include "store/text_annotation.h"
#include "sync/locker_service.h"
#include "sync/sync_account.h"
#include "tests/support/occurrences.h"
#include "tests/sync/sync_fixture.h"

namespace synctest {
namespace {

// Store URIs that replies name as the targets of their Sync blocks and item statuses.
const std::string kLocker = kLockerStore.uri;
const std::string kStates = kStatesStore.uri;

// One callback from synchronize, reduced to its event kind and code; operator== lets EXPECT_EQ
// compare whole event sequences.
struct Event {
    int event;
    int code;
    bool operator==(const Event& other) const { return event == other.event && code == other.code; }
};

// Callback passed to synchronize: context must point at a std::vector<Event>, the third argument
// is ignored, and 1 is returned on every call.
int Record(int event, int code, int, void* context) {
    static_cast<std::vector<Event>*>(context)->push_back({event, code});
    return 1;
}

// Lets gtest print an Event as "event/code" when a sequence comparison fails.
std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << e.event << "/" << e.code;
}

// Progress events carry code 0; only the final event carries synchronize's result, so Finished
// builds it from that result.
const Event kStarted{SYNC_EVENT_STARTED, 0};
const Event kSending{SYNC_EVENT_SENDING, 0};
const Event kReceived{SYNC_EVENT_RECEIVED, 0};
Event Finished(int code) {
    return {SYNC_EVENT_FINISHED, code};
}

class SyncSessionTest : public SyncTest {
protected:
    // The registration check is fixed to true, while sign-in returns signInResult_ at each run, so
    // a test can make sign-in fail by assigning that field. The position is saved before the clock
    // moves, so the first sync happens 60 seconds after the change was recorded.
    void SetUp() override {
        SyncTest::SetUp();
        SetSyncAccountOperations([] { return true; }, [this] { return signInResult_; });
        addBook("E1", "101", "start");
        ASSERT_EQ(savePosition("E1", "local"), RC_OK);
        advanceSeconds(60);
    }
    // The sign-in lambda captures this, so it is cleared before the fixture goes away.
    void TearDown() override {
        SetSyncAccountOperations(nullptr, nullptr);
        SyncTest::TearDown();
    }
    // events_ is cleared first so each assertion sees only the events of this run.
    ResultCode sync() {
        events_.clear();
        return LockerService::synchronize(&Record, &events_);
    }
    // The anchor kept on the current device: a successful run sets it to the clock at that run,
    // and a failed one leaves kLastAnchor from the fixture.
    std::int64_t lastSync() { return Device::loadCurrent()->lastSync(); }
    // Counts journal rows that came from local changes and are not yet acknowledged; right after
    // SetUp this is 1, the E1 position.
    std::int64_t pendingLocalRows() {
        return std::stoll(
            scalar("select count(*) from tq_client_sync_items where "
                   "sync_operation_source = 1 and acked = 0"));
    }
    // A reply that brings a second book with its state.
    static std::string NewBookReply(int alertCode = 200) {
        // alertCode replaces the 200 alert so a caller can get a refused reply whose body would
        // otherwise still add E2 and its state.
        return ReplyBuilder()
            .alerts(alertCode)
            .sync(kLocker,
                  {ItemCommand("Add", "locker|202", "", LockerItemPayload("E2", "202", "Second"))})
            .sync(kStates, {ItemCommand("Add", "state|202", "", StatePayload("E2", "202", "s", 1))})
            .text();
    }

    // Replies are consumed one per post; sent and urls record each message body and address in
    // order, and duringPost runs inside the post.
    ScriptedHttpClient http_;
    std::vector<Event> events_;
    // Read by the sign-in lambda from SetUp each time synchronize runs.
    ResultCode signInResult_ = RC_OK;
};

// A single exchange: its reply adds E2 and its state, and the anchor becomes kStartSeconds + 60
// because SetUp advanced the clock by 60. The position stays pending because the reply carried no
// status for it.
TEST_F(SyncSessionTest, AnAcceptedReplyIsAppliedAndCommittedWithTheNewAnchor) {
    http_.replies = {{RC_OK, NewBookReply()}};
    EXPECT_EQ(sync(), RC_OK);
    EXPECT_EQ(events_, (std::vector<Event>{kStarted, kSending, kReceived, Finished(RC_OK)}));
    ASSERT_EQ(http_.sent.size(), 1u);
    EXPECT_EQ(http_.urls[0], kEndpoint);
    EXPECT_NE(http_.sent[0].find("Offset=\"local\""), std::string::npos);
    EXPECT_TRUE(Product::findByEan("E2"));
    EXPECT_EQ(lastSync(), kStartSeconds + 60);
    EXPECT_EQ(pendingLocalRows(), 1) << "the reply said nothing of the sent position";

    // The next message acknowledges and maps the service's two Adds, and sends the position
    // again.
    http_.replies = {{RC_OK, ReplyBuilder().alerts(200).text()}};
    // The second run happens 5 seconds later, yet its message carries the anchor stored by the
    // first run, kStartSeconds + 60, as Last.
    advanceSeconds(5);
    EXPECT_EQ(sync(), RC_OK);
    EXPECT_NE(http_.sent[1].find("<Last>" + std::to_string(kStartSeconds + 60) + "</Last>"),
              std::string::npos);
    EXPECT_NE(http_.sent[1].find("<MapItem><Target><LocURI>202</LocURI>"), std::string::npos);
    EXPECT_NE(http_.sent[1].find("Offset=\"local\""), std::string::npos);
}

// E3's local position is saved at kStartSeconds + 60 and the run happens at kStartSeconds + 70.
// The first reply's 508 alert leads to a second exchange. In that exchange the service's E1 state,
// timed 5, loses to the pending local one, while its E3 state, timed kStartSeconds + 65, wins and
// also removes E3's local change from the journal, leaving one pending row.
TEST_F(SyncSessionTest, ASlowSyncRefillsTheLibraryAndKeepsUnsentPositions) {
    addBook("E3", "303", "three");
    ASSERT_EQ(savePosition("E3", "three-local"), RC_OK);
    advanceSeconds(10);
    const std::string slowReply =
        ReplyBuilder()
            .alerts(200)
            .sync(kLocker,
                  {ItemCommand("Add", "locker|101", "", LockerItemPayload("E1", "101", "First")),
                   ItemCommand("Add", "locker|303", "", LockerItemPayload("E3", "303", "Third"))})
            .sync(kStates,
                  {ItemCommand("Add", "state|101", "", StatePayload("E1", "101", "server-old", 5)),
                   ItemCommand("Add", "state|303", "",
                               StatePayload("E3", "303", "server-newer", kStartSeconds + 65))})
            .text();
    http_.replies = {{RC_OK, ReplyBuilder().alerts(508).text()}, {RC_OK, slowReply}};
    EXPECT_EQ(sync(), RC_OK);
    EXPECT_EQ(events_, (std::vector<Event>{kStarted, kSending, kReceived, kSending, kReceived,
                                           Finished(RC_OK)}));
    ASSERT_EQ(http_.sent.size(), 2u);
    // The second message holds four 201 alerts and none of the statuses, maps, Sync blocks or 200
    // alerts that a normal message carries.
    EXPECT_EQ(tqtest::Occurrences(http_.sent[1], "<Data>201</Data>"), 4u);
    for (const char* absent : {"<Status>", "<Map>", "<Sync>", "<Data>200</Data>"}) {
        EXPECT_EQ(http_.sent[1].find(absent), std::string::npos) << absent;
    }
    EXPECT_EQ(count("tq_client_products"), 2);
    EXPECT_EQ(positionOf("E1"), "local") << "the unsent local position wins over an older one";
    EXPECT_EQ(positionOf("E3"), "server-newer") << "a newer position of the service wins";
    EXPECT_EQ(pendingLocalRows(), 1) << "the kept position goes with the next message";
    // The anchor takes the clock of the whole run, kStartSeconds + 70, even though that run took
    // two exchanges.
    EXPECT_EQ(lastSync(), kStartSeconds + 70);

    http_.replies = {{RC_OK, ReplyBuilder().alerts(200).text()}};
    advanceSeconds(5);
    EXPECT_EQ(sync(), RC_OK);
    // The position that survived the refill is sent with the next normal message.
    EXPECT_NE(http_.sent[2].find("Offset=\"local\""), std::string::npos);
}

TEST_F(SyncSessionTest, ASlowSyncWhoseReplyIsOverTenMegabytesApplies) {
    // 220 titles of at least 50,000 characters each add up to over 11,000,000 bytes; the assertion
    // below keeps the reply above 10,000,000 even if the payload format shrinks.
    constexpr int kBooks = 220;
    const std::string longTitle(50'000, 't');
    std::vector<std::string> products;
    for (int i = 0; i < kBooks; ++i) {
        const std::string id = std::to_string(1000 + i);
        products.push_back(ItemCommand("Add", "locker|" + id, "",
                                       LockerItemPayload("E" + id, id, longTitle + id)));
    }
    const std::string slowReply = ReplyBuilder().alerts(200).sync(kLocker, products).text();
    ASSERT_GT(slowReply.size(), 10'000'000u);
    http_.replies = {{RC_OK, ReplyBuilder().alerts(508).text()}, {RC_OK, slowReply}};
    EXPECT_EQ(sync(), RC_OK);
    EXPECT_EQ(count("tq_client_products"), kBooks);
    // The clock was not moved here, so the anchor is the SetUp value, kStartSeconds + 60.
    EXPECT_EQ(lastSync(), kStartSeconds + 60);
}

// The service took these Adds in an exchange whose end the device never recorded; the slow
// reply brings them back, and they are that copy, not new items to send.
TEST_F(SyncSessionTest, ASlowSyncSendsNoAddThatItsReplyBroughtBack) {
    // With SetUp's position row, the journal now holds four pending rows. Bookmarks "held" and
    // "side" match the reply's items by ean and position; "new" has no match.
    addBook("S1", "0", "", /*sideloaded=*/true);
    for (const auto& [ean, position] :
         {std::pair<const char*, const char*>{"E1", "held"}, {"E1", "new"}, {"S1", "side"}}) {
        Bookmark bookmark;
        bookmark.setProductEan(ean);
        bookmark.setPosition(position);
        ASSERT_EQ(
            SyncJournal::addLocalChange(TABLE_BOOKMARKS, bookmark.insert(), "", OPERATION_ADD, ""),
            RC_OK);
    }
    // Builds a service Add whose Bookmark payload carries the given service id, ean and StartAbs
    // position.
    auto bookmarkAdd = [](const std::string& id, const std::string& ean,
                          const std::string& position) {
        return ItemCommand("Add", id, "",
                           "<Bookmark Id=\"" + id + "\" Ean=\"" + ean +
                               "\" DateCreated=\"1\" DateModified=\"1\" StartAbs=\"" + position +
                               "\" />");
    };
    const std::string slowReply =
        ReplyBuilder()
            .alerts(200)
            .sync(kBookmarksStore.uri, {bookmarkAdd("bookmark|1", "E1", "held"),
                                        bookmarkAdd("bookmark|2", "S1", "side")})
            .text();
    http_.replies = {{RC_OK, ReplyBuilder().alerts(508).text()}, {RC_OK, slowReply}};
    ASSERT_EQ(sync(), RC_OK);
    // Rows sort by position, so the expected string reads held, new, side; the unmatched bookmark
    // keeps an empty server id instead of taking one from the reply.
    EXPECT_EQ(scalar("select group_concat(position || '=' || server_id, ' ') from (select * "
                     "from tq_client_bookmarks order by position)"),
              "held=bookmark|1 new= side=bookmark|2");
    EXPECT_EQ(pendingLocalRows(), 1) << "only the bookmark the service lacks goes";

    http_.replies = {{RC_OK, ReplyBuilder().alerts(200).text()}};
    advanceSeconds(5);
    ASSERT_EQ(sync(), RC_OK);
    // Exactly one Add goes in the following message, the "new" bookmark; the two matched ones are
    // not sent back to the service.
    EXPECT_EQ(tqtest::Occurrences(http_.sent[2], "<Add>"), 1u);
    EXPECT_NE(http_.sent[2].find("StartAbs=\"new\""), std::string::npos);
}

// A sideloaded book's bookmarks and notes outlive the slow sync's clearing; the slow reply's
// copies of those the service already holds are the same items (they came back doubled).
TEST_F(SyncSessionTest, ASlowSyncKeepsOneCopyOfASideloadedBooksSyncedItems) {
    // The bookmark and the note are stored already carrying the service ids that the slow reply
    // will bring again.
    addBook("S1", "0", "", /*sideloaded=*/true);
    Bookmark bookmark;
    bookmark.setProductEan("S1");
    bookmark.setPosition("side");
    bookmark.setServerId("bookmark|2");
    ASSERT_NE(bookmark.insert(), 0);
    TextAnnotation note;
    note.setProductEan("S1");
    note.setContent("kept");
    note.setServerId("annotation|3");
    ASSERT_NE(note.insert(), 0);
    const std::string slowReply =
        ReplyBuilder()
            .alerts(200)
            .sync(kBookmarksStore.uri,
                  {ItemCommand("Add", "bookmark|2", "",
                               "<Bookmark Id=\"bookmark|2\" Ean=\"S1\" DateCreated=\"1\" "
                               "DateModified=\"1\" StartAbs=\"side\" />")})
            .sync(kAnnotationsStore.uri,
                  {ItemCommand("Add", "annotation|3", "",
                               "<AnnotationItem><Id>annotation|3</Id><Created>50</Created>"
                               "<Modified>60</Modified><productid>S1</productid><Position>"
                               "<AbsOffset>a</AbsOffset><Length>b</Length></Position><Context>"
                               "<Prolog/><Epilog/></Context><Content>kept</Content>"
                               "</AnnotationItem>")})
            .text();
    http_.replies = {{RC_OK, ReplyBuilder().alerts(508).text()}, {RC_OK, slowReply}};
    ASSERT_EQ(sync(), RC_OK);
    // Each table must end with a single row keyed by the service id, not a local row plus a copy
    // from the reply.
    EXPECT_EQ(scalar("select group_concat(position || '=' || server_id) from "
                     "tq_client_bookmarks"),
              "side=bookmark|2");
    EXPECT_EQ(scalar("select group_concat(content || '=' || server_id) from "
                     "tq_client_text_annotations"),
              "kept=annotation|3");
    // Neither the pre-synced items nor SetUp's position leave a pending row after this refill.
    EXPECT_EQ(pendingLocalRows(), 0);
}

TEST_F(SyncSessionTest, AFailedSlowExchangeLeavesTheLibraryAsItWas) {
    // The 508 reply starts a second exchange, which then fails with a server error.
    http_.replies = {{RC_OK, ReplyBuilder().alerts(508).text()}, {RC_HTTP_SERVER_ERROR, "oops"}};
    EXPECT_EQ(sync(), RC_HTTP_SERVER_ERROR);
    EXPECT_EQ(count("tq_client_products"), 1);
    EXPECT_EQ(positionOf("E1"), "local");
    EXPECT_EQ(pendingLocalRows(), 1);
    // Nothing from the failed run is kept: the product count, E1's position, the pending row and
    // the anchor are all as SetUp left them.
    EXPECT_EQ(lastSync(), kLastAnchor);
}

TEST_F(SyncSessionTest, EveryRefusedOrBrokenReplyChangesNothing) {
    const std::string good = NewBookReply();
    // headerStatus is set before text() so the rendered reply carries 401 in its header rather
    // than in its alerts.
    ReplyBuilder header401;
    header401.headerStatus = 401;
    struct Case {
        const char* name;
        Replies replies;
        ResultCode result;
    };
    // Each case maps one broken or refused reply to the result synchronize must return. The cases
    // run in one fixture in sequence, so any case that changed state would make every later case
    // fail. "cut off" drops the last 30 characters of a reply that would otherwise add E2.
    const Case cases[] = {
        {"401 in the header", {{RC_OK, header401.text()}}, RC_AUTH_FAILED},
        {"401 in the alerts", {{RC_OK, NewBookReply(401)}}, RC_AUTH_FAILED},
        {"cut off", {{RC_OK, good.substr(0, good.size() - 30)}}, RC_NETWORK_ERROR},
        {"an HTML page", {{RC_OK, "<html><body><p>Busy</body></html>"}}, RC_NETWORK_ERROR},
        {"empty", {{RC_OK, ""}}, RC_NETWORK_ERROR},
        {"no Alert statuses", {{RC_OK, ReplyBuilder().text()}}, RC_HTTP_SERVER_ERROR},
        {"a 404 Alert status", {{RC_OK, NewBookReply(404)}}, RC_HTTP_SERVER_ERROR},
        {"508 for ever", {{RC_OK, ReplyBuilder().alerts(508).text()}}, RC_HTTP_SERVER_ERROR},
        {"HTTP 500", {{RC_HTTP_SERVER_ERROR, good}}, RC_HTTP_SERVER_ERROR},
        {"no network", {{RC_NETWORK_ERROR, ""}}, RC_NETWORK_ERROR},
    };
    for (const Case& c : cases) {
        http_.replies = c.replies;
        http_.sent.clear();
        EXPECT_EQ(sync(), c.result) << c.name;
        EXPECT_EQ(events_.back(), Finished(c.result)) << c.name;
        // No case may post more than two messages, which bounds the exchanges a repeated 508 can
        // cause.
        EXPECT_LE(http_.sent.size(), 2u) << c.name;
        EXPECT_FALSE(Product::findByEan("E2")) << c.name;
        EXPECT_EQ(count("tq_client_products"), 1) << c.name;
        EXPECT_EQ(positionOf("E1"), "local") << c.name;
        EXPECT_EQ(pendingLocalRows(), 1) << c.name;
        EXPECT_EQ(lastSync(), kLastAnchor) << c.name;
    }
}

TEST_F(SyncSessionTest, APositionSavedWhileTheMessageTravelsIsSentNextTime) {
    http_.replies = {{RC_OK, ReplyBuilder().alerts(200).text()}};
    // The save happens in the same clock second as the message build, so its journal row must not
    // count as carried by that message.
    http_.duringPost = [this] {
        // The reader closes the book while the message is on its way (same second).
        EXPECT_EQ(savePosition("E1", "newer"), RC_OK);
    };
    EXPECT_EQ(sync(), RC_OK);
    http_.duringPost = nullptr;
    // The successful exchange acknowledged nothing sent after the build, so the newer position
    // stays pending.
    EXPECT_EQ(pendingLocalRows(), 1);
    advanceSeconds(5);
    EXPECT_EQ(sync(), RC_OK);
    ASSERT_EQ(http_.sent.size(), 2u);
    EXPECT_NE(http_.sent[1].find("Offset=\"newer\""), std::string::npos);
}

TEST_F(SyncSessionTest, AChangeIsAcknowledgedExactlyWhenTheMessageCarriedIt) {
    // The local row id of E1's state; the service's Replace status names this id to acknowledge
    // the position.
    const std::int64_t stateId = std::stoll(scalar("select id from tq_client_product_states"));
    http_.replies = {{RC_OK, ReplyBuilder().alerts(200).text()}};
    // This first run clears SetUp's position, so each case below starts with no pending row.
    ASSERT_EQ(sync(), RC_OK);  // the position of the set-up goes first
    // The service answers the Replace with an item status, as the stand-in does.
    const std::string answer = ReplyBuilder()
                                   .alerts(200)
                                   .status("Sync", kStates, std::string(kDeviceId) + "/x", 200)
                                   .status("Replace", "", std::to_string(stateId), 200)
                                   .text();
    struct Case {
        const char* name;
        bool beforeTheBuild;
        // Together with beforeTheBuild, this places the save 1 or 0 seconds before the build
        // (saved, then clock advanced) or 0 or 1 seconds after it (inside the post).
        int secondsBetween;  // between the change and the build, either way
    };
    const Case cases[] = {
        {"a second before the build", true, 1},
        {"in the same second before it", true, 0},
        {"in the same second after it", false, 0},
        {"a second after it", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        advanceSeconds(10);
        const std::string position = std::string("at ") + c.name;
        if (c.beforeTheBuild) {
            ASSERT_EQ(savePosition("E1", position), RC_OK);
            advanceSeconds(c.secondsBetween);
        } else {
            // The lambda captures c and position by reference, so it is cleared after the run,
            // before those loop locals go away.
            http_.duringPost = [&] {
                advanceSeconds(c.secondsBetween);
                EXPECT_EQ(savePosition("E1", position), RC_OK);
            };
        }
        http_.replies = {{RC_OK, answer}};
        http_.sent.clear();
        ASSERT_EQ(sync(), RC_OK);
        http_.duringPost = nullptr;
        // Whether this message carried the position is read from the sent body. It must be true
        // exactly for saves made before the build, even within the same second, and the row is
        // acknowledged only in that case.
        const bool carried = http_.sent[0].find("Offset=\"" + position + "\"") != std::string::npos;
        EXPECT_EQ(carried, c.beforeTheBuild);
        EXPECT_EQ(pendingLocalRows(), carried ? 0 : 1) << "acknowledged exactly when carried";

        // The next two synchronisations send what was left, once.
        advanceSeconds(1);
        // The first of these runs sends a leftover position exactly once; the second then has
        // nothing to send and its message holds no Sync block.
        ASSERT_EQ(sync(), RC_OK);
        ASSERT_EQ(sync(), RC_OK);
        ASSERT_EQ(http_.sent.size(), 3u);
        EXPECT_EQ(tqtest::Occurrences(http_.sent[1], "Offset=\"" + position + "\""),
                  carried ? 0u : 1u);
        EXPECT_EQ(http_.sent[2].find("<Sync>"), std::string::npos);
        EXPECT_EQ(pendingLocalRows(), 0);
    }
}

// A change is done only when the service says it took it: one it could not take now, or of
// which its reply says nothing, goes again with the next message; one it will never take is
// dropped.
TEST_F(SyncSessionTest, AChangeIsAcknowledgedOnlyWhenTheServiceTookIt) {
    const std::string stateId = scalar("select id from tq_client_product_states");
    struct Case {
        const char* name;
        // Statuses 500, 503, 408, 429 and a missing status keep the change pending; 200, 404 and
        // 418 end it, as accepted or never to be taken.
        int status;  // 0: no Status for the item
        bool pending;
    };
    const Case cases[] = {
        {"500", 500, true}, {"503", 503, true},  {"408", 408, true},  {"429", 429, true},
        {"none", 0, true},  {"200", 200, false}, {"404", 404, false}, {"418", 418, false},
    };
    http_.replies = {{RC_OK, ReplyBuilder().alerts(200).text()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        advanceSeconds(10);
        const std::string position = std::string("at ") + c.name;
        ASSERT_EQ(savePosition("E1", position), RC_OK);
        ReplyBuilder reply;
        reply.alerts(200);
        if (c.status != 0) {
            // The item status names the state's local row id, which is how the reply ties a
            // Replace status to the journal row.
            reply.status("Sync", kStates, "DEV1/product_states", 200)
                .status("Replace", "", stateId, c.status);
        }
        http_.replies = {{RC_OK, reply.text()}};
        http_.sent.clear();
        ASSERT_EQ(sync(), RC_OK);
        EXPECT_EQ(pendingLocalRows(), c.pending ? 1 : 0);

        // Sent again until the service takes it.
        http_.replies = {{RC_OK, ReplyBuilder()
                                     .alerts(200)
                                     .status("Sync", kStates, "DEV1/product_states", 200)
                                     .status("Replace", "", stateId, 200)
                                     .text()}};
        ASSERT_EQ(sync(), RC_OK);
        // The position goes again only in cases that left it pending.
        EXPECT_EQ(tqtest::Occurrences(http_.sent[1], "Offset=\"" + position + "\""),
                  c.pending ? 1u : 0u);
        EXPECT_EQ(pendingLocalRows(), 0);
    }
}

TEST_F(SyncSessionTest, AnAddWithoutAStatusStaysPending) {
    http_.replies = {{RC_OK, ReplyBuilder().alerts(200).text()}};
    // This run clears SetUp's position, so the only pending change afterwards is the bookmark Add.
    ASSERT_EQ(sync(), RC_OK);
    Bookmark bookmark;
    bookmark.setProductEan("E1");
    bookmark.setPosition("here");
    const std::int64_t id = bookmark.insert();
    ASSERT_NE(id, 0);
    ASSERT_EQ(SyncJournal::addLocalChange(TABLE_BOOKMARKS, id, "", OPERATION_ADD, ""), RC_OK);
    http_.sent.clear();
    // Neither reply carries a status for the Add, so it is sent in both messages and its journal
    // row stays unacknowledged.
    ASSERT_EQ(sync(), RC_OK);
    ASSERT_EQ(sync(), RC_OK);
    EXPECT_EQ(tqtest::Occurrences(http_.sent[0], "<Add>"), 1u);
    EXPECT_EQ(tqtest::Occurrences(http_.sent[1], "<Add>"), 1u) << "sent again";
    EXPECT_EQ(scalar("select count(*) from tq_client_sync_items where data_type = 9 and "
                     "acked = 0"),
              "1");
}

// Every command of the service gets its Status, a Delete of an item that is gone already too.
// Every command gets its Status, also one whose item is gone already.
TEST_F(SyncSessionTest, ADoubleDeleteOrAReplaceOfAGoneItemGetsAStatusForEachCommand) {
    Bookmark bookmark;
    bookmark.setProductEan("E1");
    const std::int64_t id = bookmark.insert();
    ASSERT_NE(id, 0);
    // The bookmark Delete pairs a service id with the local row id, while the book Delete gives
    // only the service id. Each Delete appears twice, so its second copy finds the item already
    // gone.
    const std::string bookmarkDelete = ItemCommand("Delete", "bookmark|5", std::to_string(id), "");
    const std::string bookDelete = ItemCommand("Delete", "locker|101", "", "");
    // 9996 and 9997 are local ids with no row, so these Replaces target items that do not exist;
    // they must not create rows.
    const std::string goneBookmarkReplace =
        ItemCommand("Replace", "bookmark|6", "9996",
                    "<Bookmark Id=\"bookmark|6\" Ean=\"E1\" DateCreated=\"1\" "
                    "DateModified=\"1\" StartAbs=\"p\" />");
    const std::string goneBookReplace =
        ItemCommand("Replace", "locker|777", "9997", LockerItemPayload("E7", "777", "Seventh"));
    http_.replies = {{RC_OK, ReplyBuilder()
                                 .alerts(200)
                                 .sync(kBookmarksStore.uri,
                                       {bookmarkDelete, bookmarkDelete, goneBookmarkReplace})
                                 .sync(kLocker, {bookDelete, bookDelete, goneBookReplace})
                                 .text()},
                     {RC_OK, ReplyBuilder().alerts(200).text()}};
    // Afterwards the bookmark and E1 are removed, and the Replaces of missing items leave both
    // tables empty.
    ASSERT_EQ(sync(), RC_OK);
    EXPECT_FALSE(Bookmark::findByRowId(id));
    EXPECT_EQ(count("tq_client_products"), 0);
    EXPECT_EQ(count("tq_client_bookmarks"), 0);
    ASSERT_EQ(sync(), RC_OK);
    ASSERT_EQ(http_.sent.size(), 2u);
    // Each duplicate Delete is answered separately, so two statuses name the same source ref.
    EXPECT_EQ(
        tqtest::Occurrences(http_.sent[1], "<Cmd>Delete</Cmd><SourceRef>bookmark|5</SourceRef>"),
        2u);
    EXPECT_EQ(
        tqtest::Occurrences(http_.sent[1], "<Cmd>Delete</Cmd><SourceRef>locker|101</SourceRef>"),
        2u);
    // A Replace of a missing item is still answered with 200 and the target ref it named.
    EXPECT_EQ(tqtest::Occurrences(http_.sent[1],
                                  "<Cmd>Replace</Cmd><SourceRef>bookmark|6</SourceRef>"
                                  "<TargetRef>9996</TargetRef><Data>200</Data>"),
              1u);
    EXPECT_EQ(tqtest::Occurrences(http_.sent[1],
                                  "<Cmd>Replace</Cmd><SourceRef>locker|777</SourceRef>"
                                  "<TargetRef>9997</TargetRef><Data>200</Data>"),
              1u);
}

TEST_F(SyncSessionTest, AnAddChangedWhileItTravelsGoesNextAsAReplaceOfTheServiceItem) {
    const std::int64_t stateId = std::stoll(scalar("select id from tq_client_product_states"));
    // First the SetUp position is acknowledged through its Replace status, so only the bookmark's
    // changes are pending later.
    http_.replies = {{RC_OK, ReplyBuilder()
                                 .alerts(200)
                                 .status("Sync", kStates, "DEV1/product_states", 200)
                                 .status("Replace", "", std::to_string(stateId), 200)
                                 .text()}};
    ASSERT_EQ(sync(), RC_OK);
    ASSERT_EQ(pendingLocalRows(), 0);
    Bookmark bookmark;
    bookmark.setProductEan("E1");
    bookmark.setPosition("first");
    const std::int64_t id = bookmark.insert();
    ASSERT_EQ(SyncJournal::addLocalChange(TABLE_BOOKMARKS, id, "", OPERATION_ADD, ""), RC_OK);
    // The bookmark moves and a Replace is journaled while the Add is in flight, after the message
    // was built.
    http_.duringPost = [&] {
        bookmark.setPosition("moved");
        ASSERT_EQ(bookmark.update(), RC_OK);
        EXPECT_EQ(SyncJournal::addLocalChange(TABLE_BOOKMARKS, id, "", OPERATION_REPLACE, ""),
                  RC_OK);
    };
    // The reply maps the bookmark's local id to service id bookmark|77 and accepts the Add, which
    // acknowledges only the Add that was sent.
    http_.replies = {{RC_OK, ReplyBuilder()
                                 .alerts(200)
                                 .status("Sync", kBookmarksStore.uri, "DEV1/bookmarks", 200)
                                 .status("Add", "bookmark|77", std::to_string(id), 200)
                                 .text()}};
    http_.sent.clear();
    ASSERT_EQ(sync(), RC_OK);
    http_.duringPost = nullptr;
    EXPECT_EQ(tqtest::Occurrences(http_.sent[0], "<Add>"), 1u);
    EXPECT_EQ(pendingLocalRows(), 1);

    // The pending Replace must now go to bookmark|77 with the moved position, and no further Add
    // may be sent for the same bookmark.
    http_.replies = {{RC_OK, ReplyBuilder()
                                 .alerts(200)
                                 .status("Sync", kBookmarksStore.uri, "DEV1/bookmarks", 200)
                                 .status("Replace", "bookmark|77", std::to_string(id), 200)
                                 .text()}};
    ASSERT_EQ(sync(), RC_OK);
    EXPECT_EQ(http_.sent[1].find("<Add>"), std::string::npos) << "no second copy";
    EXPECT_NE(http_.sent[1].find("<Replace><CmdID>5</CmdID><Item><Target><LocURI>bookmark|77"),
              std::string::npos)
        << http_.sent[1];
    EXPECT_NE(http_.sent[1].find("StartAbs=\"moved\""), std::string::npos);
    EXPECT_EQ(pendingLocalRows(), 0);
}

TEST_F(SyncSessionTest, BusyUnregisteredAndRefusedSignInEndEarly) {
    http_.replies = {{RC_OK, ReplyBuilder().alerts(200).text()}};
    std::vector<Event> secondEvents;
    ResultCode second = 0;
    // The second synchronize runs on another thread and is joined inside the post, so it starts
    // while the first run is still in progress. It must end at once with RC_SYNC_BUSY and a single
    // finished event.
    http_.duringPost = [&] {
        std::thread other([&] { second = LockerService::synchronize(&Record, &secondEvents); });
        other.join();
    };
    EXPECT_EQ(sync(), RC_OK);
    EXPECT_EQ(second, RC_SYNC_BUSY);
    EXPECT_EQ(secondEvents, std::vector<Event>{Finished(RC_SYNC_BUSY)});
    http_.duringPost = nullptr;

    // With sign-in refused, the run reports only the started event and returns the sign-in result
    // without posting anything.
    signInResult_ = RC_AUTH_FAILED;
    EXPECT_EQ(sync(), RC_AUTH_FAILED);
    EXPECT_EQ(events_, std::vector<Event>{kStarted});

    // When registration is refused, the run ends with RC_NOT_REGISTERED before any event. Still a
    // single message in sent shows that neither failing run posted.
    SetSyncAccountOperations([] { return false; }, nullptr);
    EXPECT_EQ(sync(), RC_NOT_REGISTERED);
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(http_.sent.size(), 1u);
}

TEST_F(SyncSessionTest, WithoutACallbackTheSynchronisationRunsTheSame) {
    http_.replies = {{RC_OK, NewBookReply()}};
    // With a null callback and context, the reply is still applied and E2 is added.
    EXPECT_EQ(LockerService::synchronize(nullptr, nullptr), RC_OK);
    EXPECT_TRUE(Product::findByEan("E2"));
}

}  // namespace
}  // namespace synctest
