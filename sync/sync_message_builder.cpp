/*
 * Builds the SyncML message a synchronisation sends, and keeps the journal rows it was built from
 * so the reply can be applied against them. A slow sync carries only one Alert per store. For a
 * two-way sync, the constructor loads three groups of rows once: server rows still owed a Status,
 * server Adds still owed a Map, and the device's pending changes. build then writes Status, Map,
 * Alert and Sync in that order. sentChange, mappedRowIds and markAllAcked work on exactly those
 * rows, so anything journaled after construction waits for the next message.
 */
#include "sync/sync_message_builder.h"

#include <sstream>

#include "foundation/conversions.h"
#include "store/bookmark.h"
#include "store/product_state.h"
#include "store/sync_journal.h"
#include "store/text_annotation.h"
#include "sync/sync_payload.h"
#include "sync/sync_session.h"
#include "sync/xml_escape.h"

namespace {

// Flag filters for SyncJournal::query: kNotSet matches a cleared flag, and kAny ignores the flag.
constexpr int kNotSet = 0;
constexpr int kAny = SyncJournal::kAnyFlag;

// "<Name>" value "</Name>" with the value escaped.
void Element(std::ostream& out, const char* name, std::string_view value) {
    out << '<' << name << '>';
    WriteXmlEscaped(out, value);
    out << "</" << name << '>';
}

void LocUri(std::ostream& out, const char* wrapper, std::string_view value) {
    out << '<' << wrapper << "><LocURI>";
    WriteXmlEscaped(out, value);
    out << "</LocURI></" << wrapper << '>';
}

}  // namespace

SyncMessageBuilder::SyncMessageBuilder(const SyncSession& session)
    : mode_(session.slowSync() ? kSlowSync : kTwoWaySync), session_(session) {
    // A slow sync sends no Status, Map or Sync, so its lists stay empty and sentChange and
    // mappedRowIds find nothing.
    if (mode_ == kSlowSync) {
        return;
    }
    // The loops below fill lists_ by offset from STATUS_LOCKER, MAP_LOCKER and SYNC_STATES, so
    // each group's enumerators must be consecutive and follow this store order.
    const int stores[] = {TABLE_PRODUCTS, TABLE_PRODUCT_STATES, TABLE_BOOKMARKS,
                          TABLE_TEXT_ANNOTATIONS};
    for (int i = 0; i < 4; ++i) {
        // Server rows of any operation whose first flag is cleared; each of them gets an item
        // Status.
        SyncJournal::query(stores[i], kNotSet, kAny, SyncJournal::kAnyOperation,
                           SyncJournal::kAnyAnchor, SOURCE_SERVER, SyncJournal::kAnyDataId,
                           lists_[STATUS_LOCKER + i]);
    }
    for (int i = 0; i < 4; ++i) {
        // Server Adds whose second flag is cleared: the service still needs the device's id for
        // them, and mapStatus later sets mapped on exactly these rows.
        SyncJournal::query(stores[i], kAny, kNotSet, OPERATION_ADD, SyncJournal::kAnyAnchor,
                           SOURCE_SERVER, SyncJournal::kAnyDataId, lists_[MAP_LOCKER + i]);
    }
    // Local changes with both flags cleared. Products are skipped (stores[i + 1] starts at the
    // states), so the device never sends a product change.
    for (int i = 0; i < 3; ++i) {
        SyncJournal::query(stores[i + 1], kNotSet, kNotSet, SyncJournal::kAnyOperation,
                           SyncJournal::kAnyAnchor, SOURCE_LOCAL, SyncJournal::kAnyDataId,
                           lists_[SYNC_STATES + i]);
    }
}

SyncMessageBuilder::~SyncMessageBuilder() = default;

std::string SyncMessageBuilder::localUri(const char* path) const {
    return session_.sourceId() + path;
}

void SyncMessageBuilder::build(std::string& out) {
    std::ostringstream message;
    if (mode_ == kSlowSync) {
        writeSlowSync(message);
    } else if (mode_ == kTwoWaySync) {
        writeTwoWaySync(message);
    } else {
        return;
    }
    out = message.str();
}

std::vector<std::int64_t> SyncMessageBuilder::mappedRowIds(int store) const {
    const int stores[] = {TABLE_PRODUCTS, TABLE_PRODUCT_STATES, TABLE_BOOKMARKS,
                          TABLE_TEXT_ANNOTATIONS};
    std::vector<std::int64_t> ids;
    // For TABLE_BOOKMARKS, i is 2 and the ids come from lists_[MAP_LOCKER + 2]; a store that is
    // not in the table yields an empty vector.
    for (int i = 0; i < 4; ++i) {
        if (stores[i] == store) {
            for (const auto& row : lists_[MAP_LOCKER + i]) {
                ids.push_back(row->id());
            }
        }
    }
    return ids;
}

const SyncItem* SyncMessageBuilder::sentChange(int store, std::int64_t dataId,
                                               int operation) const {
    // Only the Sync lists are searched, and the first row that matches store, id and operation
    // wins; a slow sync always gets null.
    for (int list = SYNC_STATES; list <= SYNC_ANNOTATIONS; ++list) {
        for (const auto& row : lists_[list]) {
            if (row->dataType() == store && row->dataId() == dataId &&
                row->operation() == operation) {
                return row.get();
            }
        }
    }
    return nullptr;
}

ResultCode SyncMessageBuilder::markAllAcked() {
    // Status and Map rows are acknowledged, while the device's own Sync rows are left for
    // itemStatus. RC_CHANGE_DROPPED counts as no failure here.
    for (int list = STATUS_LOCKER; list <= MAP_ANNOTATIONS; ++list) {
        for (const auto& row : lists_[list]) {
            const ResultCode acknowledged = SyncJournal::acknowledge(*row);
            if (acknowledged != RC_OK && acknowledged != RC_CHANGE_DROPPED) {
                return acknowledged;
            }
        }
    }
    return RC_OK;
}

void SyncMessageBuilder::writeHeader(std::ostream& out) {
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SyncML>";
    out << "<SyncHdr><VerDTD>1.1</VerDTD><VerProto>SyncML/1.1</VerProto>";
    out << "<SessionID>" << session_.sessionId() << "</SessionID>";
    LocUri(out, "Target", session_.endpointUrl());
    LocUri(out, "Source", session_.sourceId());
    out << "</SyncHdr>";
}

void SyncMessageBuilder::writeAlert(std::ostream& out, const SyncStoreInfo& store, int code) {
    out << "<Alert><CmdID>" << nextCommandId() << "</CmdID><Data>" << code << "</Data><Item>";
    LocUri(out, "Target", store.uri);
    LocUri(out, "Source", localUri(store.localPath));
    out << "<Meta><Anchor>";
    // An anchor of 0 is written as an empty Last element.
    if (session_.lastAnchor() == 0) {
        out << "<Last/>";
    } else {
        out << "<Last>" << session_.lastAnchor() << "</Last>";
    }
    out << "<Next>" << session_.nextAnchor() << "</Next></Anchor></Meta></Item></Alert>";
}

void SyncMessageBuilder::writeStatus(std::ostream& out, const ItemList& list,
                                     const SyncStoreInfo& store) {
    if (list.empty()) {
        return;
    }
    // One Status for the service's Sync command of the store comes first, then one per journaled
    // row; every one of them reports 200.
    out << "<Status><CmdID>" << nextCommandId()
        << "</CmdID><MsgRef>0</MsgRef><CmdRef>0</CmdRef><Cmd>Sync</Cmd>";
    Element(out, "SourceRef", store.uri);
    Element(out, "TargetRef", localUri(store.localPath));
    out << "<Data>200</Data></Status>";
    for (const auto& row : list) {
        out << "<Status><CmdID>" << nextCommandId()
            << "</CmdID><MsgRef>0</MsgRef><CmdRef>0</CmdRef>";
        Element(out, "Cmd", SyncOperationName(row->operation()));
        Element(out, "SourceRef", row->serverId());
        out << "<TargetRef>" << row->dataId() << "</TargetRef><Data>200</Data></Status>";
    }
}

void SyncMessageBuilder::writeMap(std::ostream& out, const ItemList& list,
                                  const SyncStoreInfo& store) {
    if (list.empty()) {
        return;
    }
    out << "<Map>";
    LocUri(out, "Source", localUri(store.localPath));
    LocUri(out, "Target", store.uri);
    for (const auto& row : list) {
        std::vector<std::string> tokens;
        Tokenize(row->serverId(), tokens, "|");
        // The service's key is the id's second token; an id with fewer tokens goes whole.
        out << "<MapItem>";
        // A server id "k|42|x" maps as 42, while "abc" goes as "abc".
        LocUri(out, "Target", tokens.size() >= 2 ? tokens[1] : row->serverId());
        out << "<Source><LocURI>" << row->dataId() << "</LocURI></Source></MapItem>";
    }
    out << "</Map>";
}

void SyncMessageBuilder::writeSync(std::ostream& out, const ItemList& list,
                                   const SyncStoreInfo& store) {
    if (list.empty()) {
        return;
    }
    out << "<Sync>";
    LocUri(out, "Source", localUri(store.localPath));
    LocUri(out, "Target", store.uri);
    for (const auto& row : list) {
        // An operation with no name writes its item without a command element around it.
        const std::string name = SyncOperationName(row->operation());
        if (!name.empty()) {
            out << '<' << name << '>';
        }
        out << "<CmdID>" << nextCommandId() << "</CmdID><Item>";
        LocUri(out, "Target", row->serverId());
        out << "<Source><LocURI>" << row->dataId() << "</LocURI></Source><Data>";
        writePayload(out, *row);
        out << "</Data></Item>";
        if (!name.empty()) {
            out << "</" << name << '>';
        }
    }
    out << "</Sync>";
}

// Products get no data. A missing state writes nothing, while a missing bookmark or annotation is
// passed on as null together with the server id.
void SyncMessageBuilder::writePayload(std::ostream& out, const SyncItem& row) {
    switch (row.dataType()) {
        case TABLE_PRODUCT_STATES:
            if (std::unique_ptr<ProductState> state = ProductState::findByRowId(row.dataId())) {
                SyncPayload::writeLockerStateData(*state, out);
            }
            break;
        case TABLE_BOOKMARKS: {
            std::unique_ptr<Bookmark> bookmark = Bookmark::findByRowId(row.dataId());
            SyncPayload::writeBookmark(bookmark.get(), row.serverId(), out);
            break;
        }
        case TABLE_TEXT_ANNOTATIONS: {
            std::unique_ptr<TextAnnotation> annotation = TextAnnotation::findByRowId(row.dataId());
            SyncPayload::writeAnnotationItem(annotation.get(), row.serverId(), out);
            break;
        }
        default:
            break;
    }
}

void SyncMessageBuilder::writeSlowSync(std::ostream& out) {
    // Resetting commandId_ here makes each built message number its commands afresh.
    commandId_ = 1;
    writeHeader(out);
    out << "<SyncBody>";
    for (const SyncStoreInfo* store :
         {&kLockerStore, &kAnnotationsStore, &kStatesStore, &kBookmarksStore}) {
        writeAlert(out, *store, kSlowSync);
    }
    out << "<Final/></SyncBody></SyncML>";
}

void SyncMessageBuilder::writeTwoWaySync(std::ostream& out) {
    commandId_ = 1;
    writeHeader(out);
    out << "<SyncBody>";
    // Status and Map follow the lists' order (locker, states, bookmarks, annotations); the Alerts
    // below use a different store order.
    const SyncStoreInfo* statusOrder[] = {&kLockerStore, &kStatesStore, &kBookmarksStore,
                                          &kAnnotationsStore};
    for (int i = 0; i < 4; ++i) {
        writeStatus(out, lists_[STATUS_LOCKER + i], *statusOrder[i]);
    }
    for (int i = 0; i < 4; ++i) {
        writeMap(out, lists_[MAP_LOCKER + i], *statusOrder[i]);
    }
    for (const SyncStoreInfo* store :
         {&kLockerStore, &kAnnotationsStore, &kStatesStore, &kBookmarksStore}) {
        writeAlert(out, *store, kTwoWaySync);
    }
    // Products have no Sync list, so only these three stores can send changes.
    writeSync(out, lists_[SYNC_STATES], kStatesStore);
    writeSync(out, lists_[SYNC_BOOKMARKS], kBookmarksStore);
    writeSync(out, lists_[SYNC_ANNOTATIONS], kAnnotationsStore);
    out << "<Final/></SyncBody></SyncML>";
}
