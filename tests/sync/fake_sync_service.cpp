/*
 * Builds SyncML reply texts and a scripted HTTP client for the sync tests. ReplyBuilder keeps
 * status and sync parts in body in call order; text() puts the header with headerStatus before
 * them and kReplyEnd after. The free functions make the item commands and payloads those parts
 * hold. ScriptedHttpClient installs itself as the HttpClient instance when made, records every
 * post and answers from replies.
 */
#include "tests/sync/fake_sync_service.h"

#include <algorithm>

#include "store/database.h"
#include "sync/sync_types.h"

namespace synctest {

ResultCode RegisterDevice() {
    // Stores a device row with kDeviceId and kLastAnchor as its last_sync; email, name and
    // timestamps are fixed.
    return Database::instance()->exec(
        "insert into tq_client_device (email, password, device_id, device_name, last_sync, "
        "created, modified) values ('a@example.com', '', '" +
        std::string(kDeviceId) + "', 'winmobile', " + std::to_string(kLastAnchor) + ", 1, 1)");
}

ReplyBuilder& ReplyBuilder::alerts(int code) {
    // One Alert status per store, four in all, each targeting the store's URI with the device id
    // and the store's local path as source, all with the same code.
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
    // The commands go inside the opening Sync element in the given order; an empty list gives an
    // empty Sync.
    std::string text = SyncStart(storeUri);
    for (const std::string& command : commands) {
        text += command;
    }
    body.push_back(text + kSyncEnd);
    return *this;
}

std::string ReplyBuilder::text() const {
    return opening() + kReplyEnd;
}

std::string ReplyBuilder::opening() const {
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
    return reply;
}

std::string SyncStart(const std::string& storeUri) {
    return "<Sync><CmdID>9</CmdID><Target><LocURI>DEV1/x</LocURI></Target><Source><LocURI>" +
           storeUri + "</LocURI></Source>";
}

std::string ItemCommand(const std::string& command, const std::string& serverId,
                        const std::string& localId, const std::string& payload) {
    // The target is added only for a non-empty localId and Data only for a non-empty payload, so a
    // command without either carries just the server's source.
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
    // Only the ean, delivery id (also in the order number after O-) and title vary; every other
    // field is fixed.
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
    // Url and body are recorded first, so a post that fails for want of a scripted reply is still
    // seen.
    urls.push_back(url);
    sent.push_back(body);
    if (duringPost) {
        duringPost();
    }
    if (replies.empty()) {
        return RC_NETWORK_ERROR;
    }
    // sent already counts this post, so the nth post takes the nth reply and every later post
    // reuses the last: with three replies the fifth post takes index min(5, 3) - 1 = 2, the third.
    const auto& [result, reply] = replies[std::min(sent.size(), replies.size()) - 1];
    // A reply is either text copied to out or a function that writes to out itself; the scripted
    // result is returned either way.
    if (const auto* text = std::get_if<std::string>(&reply)) {
        out << *text;
    } else {
        std::get<std::function<void(std::ostream&)>>(reply)(out);
    }
    return result;
}

}  // namespace synctest
