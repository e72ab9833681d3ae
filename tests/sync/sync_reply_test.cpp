/*
 * Tests the incoming side of a synchronisation. Replies are built with ReplyBuilder and
 * ItemCommand, then read, applied and committed in a SyncSession. Adds, Replaces and Deletes for
 * the four stores write library rows and journal each item as a server row with the session's
 * anchor. Statuses in a reply acknowledge local changes, record server ids and mark mapped rows,
 * in either status order the tests use. A reply's overall status comes from its Alert and header
 * statuses, and a cut or foreign reply is never complete. The last tests cover how store URIs and
 * command names are classified and how the payload readers build records.
 */
#include <sstream>

#include "foundation/conversions.h"
#include "store/bookmark.h"
#include "store/locker_item.h"
#include "store/product.h"
#include "store/product_state.h"
#include "store/sync_journal.h"
#include "store/text_annotation.h"
#include "sync/sync_message_builder.h"
#include "sync/sync_payload.h"
#include "sync/sync_payload_readers.h"
#include "sync/sync_reply_handler.h"
#include "sync/sync_session.h"
#include "sync/syncml_reply_reader.h"
#include "tests/sync/sync_fixture.h"

namespace synctest {
namespace {

// The server-side store URIs that each Sync in a reply targets.
const std::string kLocker = kLockerStore.uri;
const std::string kStates = kStatesStore.uri;
const std::string kBookmarks = kBookmarksStore.uri;
const std::string kAnnotations = kAnnotationsStore.uri;

// `start` goes in verbatim, so a caller passes it already escaped. The dates are fixed at 5 and 6.
std::string BookmarkPayload(const std::string& id, const std::string& ean,
                            const std::string& start) {
    return "<Bookmark Id=\"" + id + "\" Ean=\"" + ean +
           "\" DateCreated=\"5\" DateModified=\"6\" StartAbs=\"" + start + "\" />";
}

// Uses a lower-case productid element, which the annotation reader accepts, and inserts `content`
// verbatim, so entities in it are decoded only when the reply is read.
std::string AnnotationPayload(const std::string& id, const std::string& content) {
    return "<AnnotationItem><Id>" + id +
           "</Id><Created>50</Created><Modified>60</Modified><productid>E1</productid>"
           "<Position><AbsOffset>a</AbsOffset><Length>b</Length></Position><Context><Prolog/>"
           "<Epilog/></Context><Content>" +
           content + "</Content></AnnotationItem>";
}

class SyncReplyTest : public SyncTest {
protected:
    // Reads and applies one reply in a session of its own, then commits it; the reply status.
    int apply(const std::string& reply, bool withMessage = false) {
        SyncSession session(nullptr, nullptr);
        // Building a message first sets up what the reply's statuses refer to, such as the local
        // changes it sent.
        if (withMessage) {
            std::string message;
            session.newMessage()->build(message);
        }
        SyncReplyHandler* handler = session.parseReply(reply);
        EXPECT_NE(handler, nullptr);
        // -1 stands for a reply that produced no handler.
        const int status = handler ? handler->status() : -1;
        EXPECT_TRUE(handler && handler->complete());
        EXPECT_EQ(session.commit(), RC_OK);
        return status;
    }
    // Every server row of the given type and operation, whatever its flags and anchor.
    std::vector<std::unique_ptr<SyncItem>> serverRows(int type, int operation) {
        std::vector<std::unique_ptr<SyncItem>> rows;
        SyncJournal::query(type, SyncJournal::kAnyFlag, SyncJournal::kAnyFlag, operation,
                           SyncJournal::kAnyAnchor, SOURCE_SERVER, SyncJournal::kAnyDataId, rows);
        return rows;
    }
    // The first local product-state row for dataId, or null when there is none.
    std::unique_ptr<SyncItem> localRow(std::int64_t dataId) {
        std::vector<std::unique_ptr<SyncItem>> rows;
        SyncJournal::query(TABLE_PRODUCT_STATES, SyncJournal::kAnyFlag, SyncJournal::kAnyFlag,
                           SyncJournal::kAnyOperation, SyncJournal::kAnyAnchor, SOURCE_LOCAL,
                           dataId, rows);
        return rows.empty() ? nullptr : std::move(rows.front());
    }
};

TEST_F(SyncReplyTest, AddsStoreEveryKindAndJournalThemWithTheNextAnchor) {
    const std::string reply =
        ReplyBuilder()
            .alerts(200)
            .sync(kLocker,
                  {ItemCommand("Add", "locker|101", "", LockerItemPayload("E1", "101", "First"))})
            .sync(kStates, {ItemCommand("Add", "state|101", "", StatePayload("E1", "101", "P", 9))})
            .sync(kBookmarks, {ItemCommand("Add", "bookmark|1", "",
                                           BookmarkPayload("bookmark|1", "E1", "S&amp;1"))})
            .sync(kAnnotations, {ItemCommand("Add", "annotation|1", "",
                                             AnnotationPayload("annotation|1",
                                                               "x&lt;y"
                                                               "&amp;z"))})
            .text();
    // 200 is the status of the accepted Alerts.
    EXPECT_EQ(apply(reply), 200);

    std::unique_ptr<Product> product = Product::findByEan("E1");
    ASSERT_TRUE(product);
    EXPECT_EQ(product->titles(), std::vector<std::string>{"First"});
    EXPECT_EQ(product->lockerItem()->deliveryId(), "101");
    // The published date and the free flag are taken from the locker payload.
    EXPECT_EQ(product->published(), ParseUsDate("01/02/2003"));
    EXPECT_TRUE(product->isFreeProduct());
    EXPECT_EQ(positionOf("E1"), "P");
    // Entities in the payload are decoded before storing, so S&amp;1 is stored as S&1.
    EXPECT_EQ(scalar("select position || '|' || server_id from tq_client_bookmarks"),
              "S&1|bookmark|1");
    EXPECT_EQ(scalar("select content || '|' || product_ean from tq_client_text_annotations"),
              "x<y&z|E1");

    for (int type :
         {TABLE_PRODUCTS, TABLE_PRODUCT_STATES, TABLE_BOOKMARKS, TABLE_TEXT_ANNOTATIONS}) {
        auto rows = serverRows(type, OPERATION_ADD);
        ASSERT_EQ(rows.size(), 1u) << type;
        // The anchor is the session's Next, which is kStartSeconds because the clock never moved.
        EXPECT_EQ(rows[0]->anchor(), kStartSeconds) << type;
        EXPECT_NE(rows[0]->dataId(), 0) << type;
        EXPECT_FALSE(rows[0]->acked() || rows[0]->mapped()) << type;
    }
    // A product's server row keeps its ean as data and the full server id, including the prefix
    // before '|'.
    EXPECT_EQ(serverRows(TABLE_PRODUCTS, OPERATION_ADD)[0]->data(), "E1");
    EXPECT_EQ(serverRows(TABLE_PRODUCTS, OPERATION_ADD)[0]->serverId(), "locker|101");
}

TEST_F(SyncReplyTest, ReplacesOverwriteTheStoredRecordsFromThePayload) {
    const std::int64_t stateId = addBook("E1", "101", "old");
    const std::int64_t productId = std::stoll(scalar("select id from tq_client_products"));
    Bookmark bookmark;
    bookmark.setPosition("old");
    const std::int64_t bookmarkId = bookmark.insert();
    TextAnnotation annotation;
    annotation.setContent("old");
    const std::int64_t annotationId = annotation.insert();
    // The created time is read before the Replace and must stay unchanged after it.
    const std::string productCreated = scalar("select created from tq_client_products");
    // Moving the clock means any rewrite of created would show as a different value.
    advanceSeconds(5);

    const std::string reply =
        ReplyBuilder()
            .alerts(200)
            .sync(kLocker,
                  {ItemCommand("Replace", "locker|101", std::to_string(productId),
                               LockerItemPayload("E1", "101", "Re&quot;named\\&quot;,&quot;"))})
            .sync(kStates, {ItemCommand("Replace", "state|101", std::to_string(stateId),
                                        StatePayload("E1", "101", "new", 77))})
            .sync(kBookmarks, {ItemCommand("Replace", "bookmark|1", std::to_string(bookmarkId),
                                           BookmarkPayload("bookmark|1", "E1", "new"))})
            .sync(kAnnotations,
                  {ItemCommand("Replace", "annotation|1", std::to_string(annotationId),
                               AnnotationPayload("annotation|1", "new"))})
            .text();
    apply(reply);

    std::unique_ptr<Product> product = Product::findByEan("E1");
    ASSERT_TRUE(product);
    EXPECT_EQ(product->titles(), std::vector<std::string>{R"(Re"named\",")"});
    EXPECT_EQ(product->published(), ParseUsDate("01/02/2003")) << "the payload's date is kept";
    EXPECT_TRUE(product->isFreeProduct());
    // The order number comes from the locker payload.
    EXPECT_EQ(product->lockerItem()->orderNumber(), "O-101");
    EXPECT_EQ(scalar("select created from tq_client_products"), productCreated);
    EXPECT_EQ(positionOf("E1"), "new");
    EXPECT_EQ(ProductState::findByRowId(stateId)->readingPositionTimestamp(), 77);
    EXPECT_EQ(Bookmark::findByRowId(bookmarkId)->position(), "new");
    EXPECT_EQ(TextAnnotation::findByRowId(annotationId)->content(), "new");
    auto stateRows = serverRows(TABLE_PRODUCT_STATES, OPERATION_REPLACE);
    ASSERT_EQ(stateRows.size(), 1u);
    EXPECT_EQ(stateRows[0]->dataId(), stateId);
    // A state Replace journals no data, while a bookmark Replace journals the row id as data.
    EXPECT_EQ(stateRows[0]->data(), "");
    EXPECT_EQ(serverRows(TABLE_BOOKMARKS, OPERATION_REPLACE)[0]->data(),
              std::to_string(bookmarkId));
}

// Locker and state Deletes find their row by the delivery id after '|'. Bookmark and annotation
// Deletes use the Target row id.
TEST_F(SyncReplyTest, DeletesFindProductsAndStatesByDeliveryIdAndTheRestByRowId) {
    addBook("E1", "123");
    addBook("E2", "456");
    Bookmark bookmark;
    const std::int64_t bookmarkId = bookmark.insert();
    TextAnnotation annotation;
    const std::int64_t annotationId = annotation.insert();
    apply(ReplyBuilder()
              .alerts(200)
              .sync(kLocker, {ItemCommand("Delete", "a|123", "", ""),
                              ItemCommand("Delete", "nobar456", "", "")})
              .sync(kStates, {ItemCommand("Delete", "a|123", "", "")})
              .sync(kBookmarks, {ItemCommand("Delete", "b|1", std::to_string(bookmarkId), "")})
              .sync(kAnnotations, {ItemCommand("Delete", "n|1", std::to_string(annotationId), "")})
              .text());
    EXPECT_EQ(scalar("select group_concat(locker_item_delivery_id) from tq_client_products"),
              "456");
    EXPECT_EQ(scalar("select group_concat(delivery_id) from tq_client_product_states"), "456");
    EXPECT_EQ(count("tq_client_bookmarks"), 0);
    EXPECT_EQ(count("tq_client_text_annotations"), 0);
    // The Delete that found nothing still gets its Status, and nothing else: row id 0.
    const auto deletes = serverRows(TABLE_PRODUCTS, OPERATION_DELETE);
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[1]->serverId(), "nobar456");
    // The Delete that found nothing is still journaled, but with row id 0, so only its Status is
    // sent.
    EXPECT_EQ(deletes[1]->dataId(), 0);
    EXPECT_EQ(serverRows(TABLE_PRODUCT_STATES, OPERATION_DELETE).size(), 1u);
}

// An Add whose delivery id already has a state updates that row instead of inserting a second one.
// The journal row points at the existing row id.
TEST_F(SyncReplyTest, AStateAddForAKnownBookUpdatesItsStateAndIsJournaled) {
    const std::int64_t stateId = addBook("E1", "101", "mine");
    apply(ReplyBuilder()
              .alerts(200)
              .sync(kStates,
                    {ItemCommand("Add", "state|101", "", StatePayload("E1", "101", "theirs", 3))})
              .text());
    EXPECT_EQ(count("tq_client_product_states"), 1);
    EXPECT_EQ(positionOf("E1"), "theirs");
    auto rows = serverRows(TABLE_PRODUCT_STATES, OPERATION_ADD);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->dataId(), stateId);
}

// Two Items in one Add become two bookmarks. A state Replace without a Target changes no row, even
// though its payload names E2 and delivery 2.
TEST_F(SyncReplyTest, EveryItemOfACommandAppliesAndEachItemHasItsOwnIds) {
    const std::int64_t first = addBook("E1", "1", "one");
    const std::int64_t second = addBook("E2", "2", "two");
    const std::string twoItems =
        "<Add><CmdID>3</CmdID><Item><Source><LocURI>b|1</LocURI></Source><Data>" +
        BookmarkPayload("b|1", "E1", "s1") +
        "</Data></Item><Item><Source><LocURI>b|2</LocURI></Source><Data>" +
        BookmarkPayload("b|2", "E1", "s2") + "</Data></Item></Add>";
    apply(
        ReplyBuilder()
            .alerts(200)
            .sync(kBookmarks, {twoItems})
            .sync(kStates, {ItemCommand("Replace", "s|1", std::to_string(first),
                                        StatePayload("E1", "1", "one-new", 1)),
                            ItemCommand("Replace", "s|2", "", StatePayload("E2", "2", "lost", 1))})
            .text());
    EXPECT_EQ(scalar("select group_concat(position) from tq_client_bookmarks order by id"),
              "s1,s2");
    EXPECT_EQ(positionOf("E1"), "one-new") << "a Replace without Target touches nothing else";
    EXPECT_EQ(positionOf("E2"), "two");
    EXPECT_EQ(ProductState::findByRowId(second)->readingPosition(), "two");
}

// A Replace status acknowledges the saved position. The Add status for the annotation gives the
// local row its server id.
TEST_F(SyncReplyTest, ItemStatusesBelongToTheStoreOfTheirOwnSync) {
    const std::int64_t stateId = addBook("E1", "101");
    ASSERT_EQ(savePosition("E1", "p"), RC_OK);
    TextAnnotation annotation;
    const std::int64_t annotationId = annotation.insert();
    EXPECT_EQ(
        SyncJournal::addLocalChange(TABLE_TEXT_ANNOTATIONS, annotationId, "", OPERATION_ADD, ""),
        RC_OK);
    advanceSeconds(2);
    // The standard order: the four Alert statuses first, then each Sync's status followed by
    // the statuses of its items.
    apply(ReplyBuilder()
              .alerts(200)
              .status("Sync", kStates, "DEV1/product_states", 200)
              .status("Replace", "", std::to_string(stateId), 200)
              .status("Sync", kAnnotations, "DEV1/annotations", 200)
              .status("Add", "annotation|9", std::to_string(annotationId), 200)
              .text(),
          true);
    // The server id in the Add status's SourceRef is stored on the annotation row.
    EXPECT_EQ(TextAnnotation::findByRowId(annotationId)->serverId(), "annotation|9");
    // Rows that only the commit marks stay until the next commit; these were acknowledged by
    // their statuses and so purged at once.
    EXPECT_EQ(count("tq_client_sync_items"), 0);
}

// In this order the Alert status comes before the header status and the item status follows. The
// row is checked before any commit, and the rollback then drops the changes.
TEST_F(SyncReplyTest, TheOriginalStatusOrderStillAcknowledges) {
    const std::int64_t stateId = addBook("E1", "101");
    ASSERT_EQ(savePosition("E1", "p"), RC_OK);
    advanceSeconds(2);
    SyncSession session(nullptr, nullptr);
    SyncReplyHandler* handler =
        session.parseReply(ReplyBuilder()
                               .status("Alert", kStates, "DEV1/product_states", 200)
                               .status("SyncHdr", "x", "y", 200)
                               .status("Replace", "", std::to_string(stateId), 200)
                               .text());
    ASSERT_TRUE(handler);
    std::unique_ptr<SyncItem> row = localRow(stateId);
    ASSERT_TRUE(row);
    // One Replace status sets both flags on a local change, since such a change needs no Map.
    EXPECT_TRUE(row->acked() && row->mapped());
    session.rollback();
}

// Server row 4 starts unmapped, so the message carries a MapItem for it. The reply's Map status
// marks only that row, while b|5, which the same reply adds, stays unmapped.
TEST_F(SyncReplyTest, AMapStatusMarksOnlyTheRowsThatTheMessageMapped) {
    EXPECT_EQ(SyncJournal::add(TABLE_BOOKMARKS, 4, "b|4", SOURCE_SERVER, OPERATION_ADD, true, false,
                               1, ""),
              RC_OK);
    advanceSeconds(2);
    SyncSession session(nullptr, nullptr);
    std::string message;
    session.newMessage()->build(message);
    ASSERT_NE(message.find("<MapItem>"), std::string::npos);
    session.parseReply(
        ReplyBuilder()
            .status("Map", kBookmarks, "DEV1/bookmarks", 200)
            .alerts(200)
            .sync(kBookmarks, {ItemCommand("Add", "b|5", "", BookmarkPayload("b|5", "E", "s"))})
            .text());
    EXPECT_EQ(scalar("select group_concat(server_id || '=' || mapped) from tq_client_sync_items "
                     "order by id"),
              "b|4=1,b|5=0");
    session.rollback();
}

// Traced cases: Alerts 200, 508, 200 give 508; Alerts 508 then 401 give 401; no Alerts with header
// 401 give 401; no Alerts with header 200 give 0. Alert statuses count as accepted only in the
// first case.
TEST_F(SyncReplyTest, ReplyStatusComesFromTheAlertsAndTheHeader) {
    struct Case {
        std::vector<int> alerts;
        int header;
        int status;
        bool accepted;
    };
    const Case cases[] = {
        {{200, 200}, 200, 200, true},  {{200, 508, 200}, 200, 508, false},
        {{508, 401}, 200, 401, false}, {{}, 401, 401, false},
        {{}, 200, 0, false},           {{201, 404}, 200, 404, false},
    };
    for (const Case& c : cases) {
        ReplyBuilder reply;
        reply.headerStatus = c.header;
        for (int code : c.alerts) {
            reply.status("Alert", kLocker, "DEV1/products", code);
        }
        SyncSession session(nullptr, nullptr);
        SyncReplyHandler* handler = session.parseReply(reply.text());
        ASSERT_TRUE(handler);
        EXPECT_EQ(handler->status(), c.status) << c.header;
        EXPECT_EQ(handler->alertStatusesAccepted(), c.accepted) << c.status;
        session.rollback();
    }
}

// A cut, an HTML page, an empty text or a broken tag still yields a handler, but never a complete
// one.
TEST_F(SyncReplyTest, CutOrBrokenRepliesAreNotComplete) {
    const std::string whole = ReplyBuilder().alerts(200).text();
    for (const std::string& reply :
         {whole.substr(0, whole.size() - 10), whole.substr(0, whole.size() / 2),
          std::string("<html><body>Server Error</body></html>"), std::string(),
          whole.substr(0, 200) + "<<" + whole.substr(200)}) {
        SyncSession session(nullptr, nullptr);
        SyncReplyHandler* handler = session.parseReply(reply);
        ASSERT_TRUE(handler);
        EXPECT_FALSE(handler->complete()) << reply;
        session.rollback();
    }
}

// Store URIs match by prefix, so a trailing path still names the store, but the scheme is
// case-sensitive. The command "SyncHdr" counts as a Sync, and the lower-case "add" counts as
// other.
TEST(SyncMlReplyReaderTest, StoresAndCommandsAreNamedByPrefix) {
    EXPECT_EQ(SyncMlReplyReader::storeType("uri://zur.ad.evov/store/annotations/more"),
              TABLE_TEXT_ANNOTATIONS);
    EXPECT_EQ(SyncMlReplyReader::storeType("uri://zur.ad.evov/store/locker_item_state"),
              TABLE_PRODUCT_STATES);
    EXPECT_EQ(SyncMlReplyReader::storeType("URI://zur.ad.evov/store/bookmarks"), 0);
    EXPECT_EQ(SyncMlReplyReader::commandType("SyncHdr"), SYNC_COMMAND_SYNC);
    EXPECT_EQ(SyncMlReplyReader::commandType("Replace"), SYNC_COMMAND_REPLACE);
    EXPECT_EQ(SyncMlReplyReader::commandType("add"), SYNC_COMMAND_OTHER);
}

TEST(SyncPayloadReaderTest, ReadersBuildTheRecords) {
    {
        LockerItemReader reader;
        // IsSample="yes" reads as a sample, and DownloadStatus="0" reads as false.
        reader.parseString(
            "<LockerItem Ean=\"E\" IsSample=\"yes\" DownloadStatus=\"0\" DeliveryId=\"7\">"
            "<ProductData><product><ean>E</ean></product></ProductData></LockerItem>");
        std::unique_ptr<Product> product = reader.takeProduct();
        ASSERT_TRUE(product && product->lockerItem());
        EXPECT_TRUE(product->lockerItem()->isSample());
        EXPECT_FALSE(product->lockerItem()->downloadStatus());
    }
    {
        // The product comes from the ProductData element, so an empty one gives none.
        LockerItemReader reader;  // no product: nothing to apply, and nothing breaks
        reader.parseString("<LockerItem Ean=\"E\"><ProductData></ProductData></LockerItem>");
        EXPECT_FALSE(reader.takeProduct());
    }
    {
        ProductState written;
        written.setDeliveryId("42");
        written.setProductEan("E");
        written.setRating(3);
        written.setLockerStatus(1);
        written.setReadingPosition("a<b&\"c");
        written.setReadingPositionTimestamp(100);
        std::ostringstream payload;
        // A round trip through the writer must give back every written field, including the
        // escaped position.
        SyncPayload::writeLockerStateData(written, payload);
        LockerStateDataReader reader;
        reader.parseString(payload.str());
        std::unique_ptr<ProductState> read = reader.takeState();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->deliveryId(), "42");
        EXPECT_EQ(read->productEan(), "E");
        EXPECT_EQ(read->rating(), 3);
        EXPECT_EQ(read->lockerStatus(), 1);
        EXPECT_EQ(read->readingPosition(), "a<b&\"c");
        EXPECT_EQ(read->readingPositionTimestamp(), 100);
        // Lending is not among the written attributes, so the read state reports it as expired and
        // not lendable.
        EXPECT_EQ(read->lendingState(), LENDING_EXPIRED);
        EXPECT_FALSE(read->isLendable());
    }
    // The product element's name is matched regardless of case.
    for (const char* element : {"ProductID", "productid", "PRODUCTID"}) {
        AnnotationItemReader reader;
        reader.parseString(std::string("<AnnotationItem><") + element + ">E</" + element +
                           "></AnnotationItem>");
        std::unique_ptr<TextAnnotation> annotation = reader.takeAnnotation();
        ASSERT_TRUE(annotation);
        EXPECT_EQ(annotation->productEan(), "E") << element;
    }
}

}  // namespace
}  // namespace synctest
