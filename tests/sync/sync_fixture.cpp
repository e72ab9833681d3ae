#include "tests/sync/sync_fixture.h"

#include <libxml/parser.h>

#include <algorithm>

#include "foundation/conversions.h"
#include "store/locker_item.h"
#include "store/product.h"
#include "store/product_state.h"
#include "sync/sync_types.h"

namespace synctest {

ReplyBuilder& ReplyBuilder::alerts(int code) {
    for (const SyncStoreInfo* store :
         {&kLockerStore, &kStatesStore, &kBookmarksStore, &kAnnotationsStore}) {
        status("Alert", store->uri, std::string(kDeviceId) + store->localPath, code);
    }
    return *this;
}

ReplyBuilder& ReplyBuilder::status(const std::string& cmd, const std::string& targetRef,
                                   const std::string& sourceRef, int code) {
    body.push_back("<Status><CmdID>1</CmdID><MsgRef>1</MsgRef><CmdRef>0</CmdRef><Cmd>" + cmd +
                   "</Cmd><TargetRef>" + targetRef + "</TargetRef><SourceRef>" + sourceRef +
                   "</SourceRef><Data>" + std::to_string(code) + "</Data></Status>");
    return *this;
}

ReplyBuilder& ReplyBuilder::sync(const std::string& storeUri,
                                 const std::vector<std::string>& commands) {
    std::string text =
        "<Sync><CmdID>9</CmdID><Target><LocURI>DEV1/x</LocURI></Target><Source>"
        "<LocURI>" +
        storeUri + "</LocURI></Source>";
    for (const std::string& command : commands) {
        text += command;
    }
    body.push_back(text + "</Sync>");
    return *this;
}

std::string ReplyBuilder::text() const {
    std::string reply =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SyncML><SyncHdr><VerDTD>1.1</VerDTD>"
        "<VerProto>SyncML/1.1</VerProto><SessionID>1</SessionID><MsgID>1</MsgID><Target>"
        "<LocURI>DEV1</LocURI></Target><Source><LocURI>server</LocURI></Source></SyncHdr>"
        "<SyncBody><Status><CmdID>1</CmdID><MsgRef>1</MsgRef><CmdRef>0</CmdRef><Cmd>SyncHdr"
        "</Cmd><TargetRef>server</TargetRef><SourceRef>DEV1</SourceRef><Data>" +
        std::to_string(headerStatus) + "</Data></Status>";
    for (const std::string& part : body) {
        reply += part;
    }
    return reply + "<Final/></SyncBody></SyncML>";
}

std::string ItemCommand(const std::string& command, const std::string& serverId,
                        const std::string& localId, const std::string& payload) {
    std::string text =
        "<" + command + "><CmdID>3</CmdID><Item><Source><LocURI>" + serverId + "</LocURI></Source>";
    if (!localId.empty()) {
        text += "<Target><LocURI>" + localId + "</LocURI></Target>";
    }
    if (!payload.empty()) {
        text += "<Data>" + payload + "</Data>";
    }
    return text + "</Item></" + command + ">";
}

std::string LockerItemPayload(const std::string& ean, const std::string& deliveryId,
                              const std::string& title) {
    return "<LockerItem Ean=\"" + ean + "\" DateAdded=\"1600000000\" OrderNumber=\"O-" +
           deliveryId + "\" IsSample=\"0\" DeliveryId=\"" + deliveryId +
           "\" CategoryName=\"Book\" DownloadStatus=\"0\" WhiteLabelPartnerID=\"\" "
           "PurchaseStatus=\"Purchased\"><ProductData><product><ean>" +
           ean + "</ean><titles><title>" + title +
           "</title></titles><contributors><contributor><first>Ada</first><last>Lind</last>"
           "<job>Author</job></contributor></contributors><publisher>P</publisher>"
           "<published_date>01/02/2003</published_date><is_free_product>Y</is_free_product>"
           "</product></ProductData></LockerItem>";
}

std::string StatePayload(const std::string& ean, const std::string& deliveryId,
                         const std::string& offset, std::int64_t lastUpdated) {
    return "<LockerStateData DeliveryId=\"" + deliveryId + "\" Ean=\"" + ean +
           "\" LastDownload=\"0\" Rating=\"2\" DisplayStatus=\"1\"><ReadingPosition Offset=\"" +
           offset + "\" LastUpdated=\"" + std::to_string(lastUpdated) +
           "\"/><LendingData Lendable=\"0\" LendId=\"\" State=\"None\"/></LockerStateData>";
}

ScriptedHttpClient::ScriptedHttpClient() {
    HttpClient::setInstance(this);
}

ScriptedHttpClient::~ScriptedHttpClient() = default;

ResultCode ScriptedHttpClient::post(const std::string& url, const std::string&,
                                    const std::string& body, std::ostream& out) {
    urls.push_back(url);
    sent.push_back(body);
    if (duringPost) {
        duringPost();
    }
    if (replies.empty()) {
        return RC_NETWORK_ERROR;
    }
    const auto& reply = replies[std::min(sent.size(), replies.size()) - 1];
    out << reply.second;
    return reply.first;
}

void SyncTest::SetUp() {
    StoreTest::SetUp();
    ASSERT_EQ(db().exec("insert into tq_client_device (email, password, device_id, device_name, "
                        "last_sync, created, modified) values ('a@example.com', '', 'DEV1', "
                        "'winmobile', " +
                        std::to_string(kLastAnchor) + ", 1, 1)"),
              RC_OK);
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
