/*
 * Tests the small record types against a freshly opened library file. A Bookmark round-trips by
 * row id; when replaced from a received map, it keeps its stored created time and takes a new
 * modified time from the clock. A TextAnnotation takes created from a received map and reads color
 * as a number. Device::loadCurrent returns the first device row, or an empty unregistered device
 * when there is none. Clock times go in as milliseconds through a ManualClock installed by
 * ScopedClock, and records hold them as seconds.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/base/clock.h"
#include "store/bookmark.h"
#include "store/device.h"
#include "store/text_annotation.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using RecordsTest = StoreTest;

TEST_F(RecordsTest, BookmarkRoundTripsAndKeepsItsCreatedTimeWhenReplaced) {
    // A clock value of 1'700'000'000'000 ms becomes 1700000000 seconds in created and modified.
    platform::ManualClock clock(1'700'000'000'000);
    platform::ScopedClock scoped(clock);
    Bookmark bookmark;
    bookmark.setProductEan("9781234567897");
    bookmark.setPosition("OEBPS/ch1.xhtml#point(/1/4/2:10)");
    bookmark.setServerId("srv-1");
    ASSERT_EQ(bookmark.save(), RC_OK);
    ColumnMap map;
    bookmark.toMap(map);
    // The map has exactly these five keys, so toMap writes no id column.
    EXPECT_EQ(map, (ColumnMap{{"created", "1700000000"},
                              {"modified", "1700000000"},
                              {"position", "OEBPS/ch1.xhtml#point(/1/4/2:10)"},
                              {"product_ean", "9781234567897"},
                              {"server_id", "srv-1"}}));

    auto stored = Bookmark::findByRowId(bookmark.id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->productEan(), "9781234567897");
    EXPECT_EQ(stored->position(), "OEBPS/ch1.xhtml#point(/1/4/2:10)");
    EXPECT_EQ(stored->serverId(), "srv-1");

    // Replaced from the server: the received record's times do not reach the stored one.
    clock.Advance(3'600'000);
    Bookmark received;
    received.setPosition("OEBPS/ch2.xhtml");
    ColumnMap receivedMap;
    received.toMap(receivedMap);
    // The received map carries no product_ean, and after the update the stored EAN reads back
    // empty. fromMap takes the whole received record apart from the times.
    stored->fromMap(receivedMap);
    ASSERT_EQ(stored->update(), RC_OK);
    auto replaced = Bookmark::findByRowId(bookmark.id());
    EXPECT_EQ(replaced->created(), 1'700'000'000);
    EXPECT_EQ(replaced->modified(), 1'700'003'600);
    EXPECT_EQ(replaced->position(), "OEBPS/ch2.xhtml");
    EXPECT_EQ(replaced->productEan(), "");

    // The row id just past the saved one has no row, so the lookup gives an empty result.
    EXPECT_FALSE(Bookmark::findByRowId(bookmark.id() + 1));
}

TEST_F(RecordsTest, TextAnnotationTakesTheCreatedTimeOfTheReceivedRecord) {
    TextAnnotation annotation;
    annotation.setProductEan("978");
    annotation.setContent("a note");
    annotation.setPosition("p1");
    annotation.setPositionEnd("p2");
    annotation.setColor(0xFFFF00);
    ASSERT_EQ(annotation.save(), RC_OK);
    auto stored = TextAnnotation::findByRowId(annotation.id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content(), "a note");
    EXPECT_EQ(stored->positionEnd(), "p2");
    EXPECT_EQ(stored->color(), 0xFFFF00);

    // created comes from the received map here, unlike the bookmark above, and a value beyond the
    // 32-bit range is kept whole.
    ColumnMap received = {{"created", "4102444800"}, {"content", "edited"}, {"color", "12"}};
    stored->fromMap(received);
    EXPECT_EQ(stored->created(), 4'102'444'800);  // a time past 2038 survives
    EXPECT_EQ(stored->content(), "edited");
    EXPECT_EQ(stored->color(), 12);
    // A color that is not a number reads as 0.
    ColumnMap letters = {{"color", "yellow"}};
    stored->fromMap(letters);
    EXPECT_EQ(stored->color(), 0);
    EXPECT_FALSE(TextAnnotation::findByRowId(999));
}

TEST_F(RecordsTest, DeviceLoadsTheFirstRowOrAnUnregisteredDevice) {
    // With no device row, loadCurrent still returns an object, with id 0 and empty fields.
    auto none = Device::loadCurrent();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->id(), 0);
    EXPECT_EQ(none->deviceId(), "");
    EXPECT_EQ(none->lastSync(), 0);

    // Both the id and last_sync exceed the signed 32-bit range, which checks 64-bit reads.
    ASSERT_EQ(db().exec("insert into tq_client_device (id, email, password, last_sync, device_id, "
                        "device_name, created, modified) values (3000000000, 'a@b.c', "
                        "'protected', 4102444800, 'dev-1', 'Phone', 1, 2)"),
              RC_OK);
    platform::ManualClock clock(1'800'000'000'000);
    platform::ScopedClock scoped(clock);
    auto device = Device::loadCurrent();
    EXPECT_EQ(device->id(), 3'000'000'000);
    EXPECT_EQ(device->email(), "a@b.c");
    EXPECT_EQ(device->password(), "protected");
    EXPECT_EQ(device->lastSync(), 4'102'444'800);
    EXPECT_EQ(device->deviceId(), "dev-1");
    EXPECT_EQ(device->deviceName(), "Phone");
    EXPECT_EQ(device->created(), 1'800'000'000);  // the time of loading

    // update writes the load-time created value over the row's stored 1, as the query below shows.
    device->setLastSync(4'102'444'900);
    ASSERT_EQ(device->update(), RC_OK);
    EXPECT_EQ(scalar("select created || ' ' || last_sync from tq_client_device"),
              "1800000000 4102444900");
}

// The constructor takes the map by const reference, and the caller's row still has its single
// entry afterwards.
TEST_F(RecordsTest, DeviceConstructionLeavesTheCallersMapAlone) {
    const ColumnMap row = {{"device_id", "x"}};
    Device device(row);
    EXPECT_EQ(row.size(), 1u);
    EXPECT_EQ(device.deviceId(), "x");
}

}  // namespace
}  // namespace storetest
