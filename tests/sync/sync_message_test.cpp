/*
 * Tests the outgoing side of a synchronisation: each check builds a message from a SyncSession
 * over a library seeded through the journal, then compares it byte for byte or by fragment, checks
 * XML escaping and well-formedness, and checks which local journal rows survive once a reply's
 * statuses are committed. The SyncTest clock stays at kStartSeconds unless a test advances it, so
 * the SessionID and every Alert's Next anchor carry that value. The last test drives the payload
 * writers directly, without a session.
 */
#include <sstream>

#include "foundation/conversions.h"
#include "store/bookmark.h"
#include "store/product_state.h"
#include "store/sync_journal.h"
#include "store/text_annotation.h"
#include "sync/sync_message_builder.h"
#include "sync/sync_payload.h"
#include "sync/sync_session.h"
#include "tests/sync/sync_fixture.h"

namespace synctest {
namespace {

// Every built message begins with this header. The SessionID is the clock's seconds, the Target is
// the endpoint that build() sets, and the Source is the device id DEV1.
const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SyncML><SyncHdr><VerDTD>1.1</VerDTD>"
    "<VerProto>SyncML/1.1</VerProto><SessionID>1700000000</SessionID><Target><LocURI>"
    "https://127.0.0.1:8443/sync/001/Default.aspx</LocURI></Target><Source><LocURI>DEV1"
    "</LocURI></Source></SyncHdr><SyncBody>";

// One Alert for one store. `last` is the whole Last element, either with a value or empty as
// <Last/>, and it goes before the Next anchor, which is always the clock's seconds. `local` is
// appended to DEV1 to form the device-side store URI.
std::string Alert(int id, int code, const char* uri, const char* local, const char* last) {
    return "<Alert><CmdID>" + std::to_string(id) + "</CmdID><Data>" + std::to_string(code) +
           "</Data><Item><Target><LocURI>" + uri + "</LocURI></Target><Source><LocURI>DEV1" +
           local + "</LocURI></Source><Meta><Anchor>" + last +
           "<Next>1700000000</Next></Anchor></Meta></Item></Alert>";
}

// The four Alerts in the order the builder writes them: products, annotations, product states,
// bookmarks. Their CmdIDs run on from firstId, so firstId 4 gives 4 to 7 and the next command gets
// CmdID 8.
std::string Alerts(int firstId, int code, const char* last) {
    return Alert(firstId, code, "uri://zur.ad.evov/store/digital_locker", "/products", last) +
           Alert(firstId + 1, code, "uri://zur.ad.evov/store/annotations", "/annotations", last) +
           Alert(firstId + 2, code, "uri://zur.ad.evov/store/locker_item_state", "/product_states",
                 last) +
           Alert(firstId + 3, code, "uri://zur.ad.evov/store/bookmarks", "/bookmarks", last);
}

class SyncMessageTest : public SyncTest {
protected:
    // A fresh session on each call reads the journal as it stands at that moment. `slow` switches
    // the message to a slow synchronisation.
    std::string build(bool slow = false) {
        SyncSession session(nullptr, nullptr);
        session.setEndpointUrl(kEndpoint);
        session.setSlowSync(slow);
        SyncMessageBuilder* builder = session.newMessage();
        std::string message;
        builder->build(message);
        return message;
    }
    // Both flags are false, so the row waits for both its Status and its Map entry. The anchor is
    // 5 and the data is empty.
    void addServerRow(int type, std::int64_t dataId, const std::string& serverId, int operation) {
        EXPECT_EQ(
            SyncJournal::add(type, dataId, serverId, SOURCE_SERVER, operation, false, false, 5, ""),
            RC_OK);
    }
};

// The expected order is the Sync status for the products store, one Add status per server row with
// SourceRef as the server id and TargetRef as the row id, then the Map, then the four Alerts
// continuing the CmdIDs, then a Sync per store with local changes, then Final.
TEST_F(SyncMessageTest, TwoWayMessageIsByteExact) {
    // A raw row with a fixed id gives known payload values. locker_status '1' becomes
    // DisplayStatus="1", and LastDownload is written as 0.
    ASSERT_EQ(db().exec("insert into tq_client_product_states (id, product_ean, delivery_id, "
                        "rating, locker_status, reading_position, reading_position_timestamp) "
                        "values (7, 'E', '42', 3, '1', 'P', 100)"),
              RC_OK);
    // A local Replace with an empty server id yields an empty Target LocURI in the Replace item.
    // The payload itself is read from row 7.
    EXPECT_EQ(SyncJournal::addLocalChange(TABLE_PRODUCT_STATES, 7, "", OPERATION_REPLACE, "42"),
              RC_OK);
    // In the Map, each MapItem's Target is the server id's part after '|' ("x|101" gives 101) and
    // its Source is the row id (12).
    addServerRow(TABLE_PRODUCTS, 12, "x|101", OPERATION_ADD);
    addServerRow(TABLE_PRODUCTS, 13, "x|102", OPERATION_ADD);

    const std::string expected =
        kHeader +
        "<Status><CmdID>1</CmdID><MsgRef>0</MsgRef><CmdRef>0</CmdRef><Cmd>Sync</Cmd><SourceRef>"
        "uri://zur.ad.evov/store/digital_locker</SourceRef><TargetRef>DEV1/products</TargetRef>"
        "<Data>200</Data></Status>"
        "<Status><CmdID>2</CmdID><MsgRef>0</MsgRef><CmdRef>0</CmdRef><Cmd>Add</Cmd><SourceRef>"
        "x|101</SourceRef><TargetRef>12</TargetRef><Data>200</Data></Status>"
        "<Status><CmdID>3</CmdID><MsgRef>0</MsgRef><CmdRef>0</CmdRef><Cmd>Add</Cmd><SourceRef>"
        "x|102</SourceRef><TargetRef>13</TargetRef><Data>200</Data></Status>"
        "<Map><Source><LocURI>DEV1/products</LocURI></Source><Target><LocURI>"
        "uri://zur.ad.evov/store/digital_locker</LocURI></Target><MapItem><Target><LocURI>101"
        "</LocURI></Target><Source><LocURI>12</LocURI></Source></MapItem><MapItem><Target>"
        "<LocURI>102</LocURI></Target><Source><LocURI>13</LocURI></Source></MapItem></Map>" +
        Alerts(4, 200, "<Last>1690000000</Last>") +
        "<Sync><Source><LocURI>DEV1/product_states</LocURI></Source><Target><LocURI>"
        "uri://zur.ad.evov/store/locker_item_state</LocURI></Target><Replace><CmdID>8</CmdID>"
        "<Item><Target><LocURI></LocURI></Target><Source><LocURI>7</LocURI></Source><Data>"
        "<LockerStateData DeliveryId=\"42\" Ean=\"E\" LastDownload=\"0\" Rating=\"3\" "
        "DisplayStatus=\"1\"><ReadingPosition Offset=\"P\" LastUpdated=\"100\"/>"
        "</LockerStateData></Data></Item></Replace></Sync>"
        "<Final/></SyncBody></SyncML>";
    const std::string message = build();
    EXPECT_EQ(message, expected);
    // Exact bytes alone do not prove the text parses, so libxml2 also reads it as a document.
    EXPECT_TRUE(IsWellFormed(message));
}

// With last_sync 0 the slow Alerts carry <Last/>. The slow message holds only the four 201 Alerts,
// numbered from CmdID 1, and drops the waiting server row's Status and Map.
TEST_F(SyncMessageTest, SlowMessageHasOnlyTheFourAlerts201AndAFirstSyncHasEmptyLast) {
    ASSERT_EQ(db().exec("update tq_client_device set last_sync = 0"), RC_OK);
    addServerRow(TABLE_PRODUCTS, 12, "x|101", OPERATION_ADD);  // never part of a slow message
    EXPECT_EQ(build(true), kHeader + Alerts(1, 201, "<Last/>") + "<Final/></SyncBody></SyncML>");
    // "<Last>" does not match "<Last/>", so this checks that a two-way message after a zero
    // last_sync also has no Last value.
    EXPECT_EQ(build(false).find("<Last>"), std::string::npos);
}

// Each XML special character in stored values, server ids and the device id must reach the message
// as an entity, or the message would not parse.
TEST_F(SyncMessageTest, ValuesAreEscapedSoEveryMessageIsWellFormed) {
    const std::string nasty = "a<b&c\"d'e>";
    const std::int64_t stateId = addBook("E&1", "42");
    std::unique_ptr<ProductState> state = ProductState::findByRowId(stateId);
    state->setReadingPosition(nasty);
    ASSERT_EQ(state->saveLocalChange(), RC_OK);
    Bookmark bookmark;
    bookmark.setPosition(nasty);
    bookmark.setProductEan("E&1");
    EXPECT_EQ(SyncJournal::addLocalChange(TABLE_BOOKMARKS, bookmark.insert(), nasty,
                                          OPERATION_REPLACE, ""),
              RC_OK);
    TextAnnotation annotation;
    annotation.setContent(nasty);
    EXPECT_EQ(SyncJournal::addLocalChange(TABLE_TEXT_ANNOTATIONS, annotation.insert(), nasty,
                                          OPERATION_REPLACE, ""),
              RC_OK);
    addServerRow(TABLE_BOOKMARKS, 3, nasty, OPERATION_ADD);
    // The device id appears in the header Source and in every Source URI built from it, so its
    // characters test escaping in element text.
    ASSERT_EQ(db().exec("update tq_client_device set device_id = 'D<&>'"), RC_OK);

    const std::string message = build();
    EXPECT_TRUE(IsWellFormed(message)) << message;
    // Attribute values escape the double quote and the apostrophe as well as <, & and >.
    EXPECT_NE(message.find("Offset=\"a&lt;b&amp;c&quot;d&apos;e&gt;\""), std::string::npos);
    EXPECT_NE(message.find("<Content>a&lt;b&amp;c&quot;d&apos;e&gt;</Content>"), std::string::npos);
}

// A MapItem's Target takes the id's second token. "a||b" gives "b", so the empty token between the
// bars does not count, and an id with no '|' is sent whole.
TEST_F(SyncMessageTest, AMapOfAnIdWithoutSecondTokenCarriesTheWholeId) {
    addServerRow(TABLE_BOOKMARKS, 4, "loneid", OPERATION_ADD);
    addServerRow(TABLE_BOOKMARKS, 5, "a||b", OPERATION_ADD);
    const std::string message = build();
    EXPECT_NE(message.find("<MapItem><Target><LocURI>loneid</LocURI></Target><Source><LocURI>4<"),
              std::string::npos);
    EXPECT_NE(message.find("<MapItem><Target><LocURI>b</LocURI></Target><Source><LocURI>5<"),
              std::string::npos);
}

// The Replace statuses acknowledge both states. Yet E2 was saved again after the message was
// built, so its journal row must stay for the next synchronisation, while E1's row is purged on
// commit.
TEST_F(SyncMessageTest, AcknowledgingSkipsRowsChangedSinceTheMessageWasBuilt) {
    const std::int64_t first = addBook("E1", "1");
    const std::int64_t second = addBook("E2", "2");
    ASSERT_EQ(savePosition("E1", "p1"), RC_OK);
    ASSERT_EQ(savePosition("E2", "p2"), RC_OK);
    advanceSeconds(10);
    SyncSession session(nullptr, nullptr);
    std::string message;
    session.newMessage()->build(message);
    // The reader saves E2 again while the message is on its way; the change joins the row.
    ASSERT_EQ(savePosition("E2", "p2-newer"), RC_OK);
    ASSERT_TRUE(session.parseReply(ReplyBuilder()
                                       .alerts(200)
                                       .status("Sync", kStatesStore.uri, "DEV1/product_states", 200)
                                       .status("Replace", "", std::to_string(first), 200)
                                       .status("Replace", "", std::to_string(second), 200)
                                       .text()));
    ASSERT_EQ(session.commit(), RC_OK);

    // Flags 0 and 0 select only local rows with neither flag set, which are the changes still
    // waiting to be sent.
    std::vector<std::unique_ptr<SyncItem>> pending;
    SyncJournal::query(TABLE_PRODUCT_STATES, 0, 0, SyncJournal::kAnyOperation,
                       SyncJournal::kAnyAnchor, SOURCE_LOCAL, SyncJournal::kAnyDataId, pending);
    ASSERT_EQ(pending.size(), 1u);
    // The row's data is the delivery id of E2, as addLocalChange stores it.
    EXPECT_EQ(pending[0]->data(), "2");
}

// Written forms are compared byte for byte. A null record still gives a bookmark with Id S and
// placeholder fields, and an annotation item holding only its Id.
TEST(SyncPayloadTest, WritersGiveTheServiceFormsByteForByte) {
    ProductState state;
    state.setDeliveryId("42");
    state.setProductEan("E");
    state.setRating(3);
    state.setLockerStatus(1);
    state.setReadingPosition("OEBPS/c1.xhtml#point(/1/4:2)");
    state.setReadingPositionTimestamp(100);
    std::ostringstream out;
    SyncPayload::writeLockerStateData(state, out);
    EXPECT_EQ(out.str(),
              "<LockerStateData DeliveryId=\"42\" Ean=\"E\" LastDownload=\"0\" Rating=\"3\" "
              "DisplayStatus=\"1\"><ReadingPosition Offset=\"OEBPS/c1.xhtml#point(/1/4:2)\" "
              "LastUpdated=\"100\"/></LockerStateData>");

    // Clearing the buffer lets each writer's output be compared alone.
    out.str("");
    SyncPayload::writeBookmark(nullptr, "S", out);
    EXPECT_EQ(
        out.str(),
        "<Bookmark Id=\"S\" Ean=\"1\" DateCreated=\"1\" DateModified=\"1\" StartAbs=\"1\" />");
    out.str("");
    SyncPayload::writeAnnotationItem(nullptr, "S", out);
    EXPECT_EQ(out.str(), "<AnnotationItem><Id>S</Id></AnnotationItem>");

    TextAnnotation annotation;
    annotation.setCreated(10);
    annotation.setProductEan("E");
    annotation.setPosition("a");
    annotation.setPositionEnd("b");
    annotation.setContent("note");
    out.str("");
    SyncPayload::writeAnnotationItem(&annotation, "S", out);
    // The annotation's end position is written as Length. Modified is whatever the annotation
    // reports, since the test never sets it, and Prolog and Epilog are empty.
    EXPECT_EQ(out.str(), "<AnnotationItem><Id>S</Id><Created>10</Created><Modified>" +
                             std::to_string(annotation.modified()) +
                             "</Modified><ProductID>E</ProductID><Position><AbsOffset>a"
                             "</AbsOffset><Length>b</Length></Position><Context><Prolog/>"
                             "<Epilog/></Context><Content>note</Content></AnnotationItem>");
}

}  // namespace
}  // namespace synctest
