/*
 * Implements the sync test fixture. Each test starts from the store fixture's setup with the
 * device registered. Helpers add a book with its locker item and state, change or read a reading
 * position, and check that a message is well-formed XML.
 */
#include "tests/sync/sync_fixture.h"

#include <libxml/parser.h>

#include "foundation/conversions.h"
#include "store/locker_item.h"
#include "store/product.h"
#include "store/product_state.h"

namespace synctest {

void SyncTest::SetUp() {
    StoreTest::SetUp();
    // The device is registered in the library that StoreTest::SetUp leaves open, so this call must
    // come second.
    ASSERT_EQ(RegisterDevice(), RC_OK);
}

void SyncTest::TearDown() {
    StoreTest::TearDown();
}

std::int64_t SyncTest::addBook(const std::string& ean, const std::string& deliveryId,
                               const std::string& position, bool sideloaded) {
    StandardProduct product;
    product.setEan(ean);
    product.setTitles({"Title " + ean});
    product.setSideloaded(sideloaded);
    auto item = std::make_unique<LockerItem>();
    item->setEan(ean);
    item->setDeliveryId(deliveryId);
    product.setLockerItem(std::move(item));
    EXPECT_NE(product.insert(), 0);
    ProductState state;
    state.setProductEan(ean);
    state.setDeliveryId(deliveryId);
    state.setLockerStatus(1);
    state.setReadingPosition(position);
    state.setLendingState(LENDING_NONE);
    // The product's insert is only checked to be non-zero; the caller gets what the state's insert
    // returns.
    return state.insert();
}

ResultCode SyncTest::savePosition(const std::string& ean, const std::string& position) {
    std::unique_ptr<ProductState> state = ProductState::findByProductEan(ean);
    if (!state) {
        return RC_DB_ERROR;
    }
    state->setReadingPosition(position);
    return state->saveLocalChange();
}

std::string SyncTest::positionOf(const std::string& ean) {
    std::unique_ptr<ProductState> state = ProductState::findByProductEan(ean);
    // A missing state gives the text <no state> rather than an empty position, so the two cases
    // read differently in test output.
    return state ? state->readingPosition() : "<no state>";
}

bool IsWellFormed(const std::string& xml) {
    xmlDocPtr document =
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "message.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document) {
        return false;
    }
    xmlFreeDoc(document);
    return true;
}

}  // namespace synctest
