#pragma once

// The one SyncML 1.1 message of an exchange, written from the sync journal: a slow sync (alert
// 201) only announces the four stores; a two-way sync (alert 200) acknowledges the service's
// earlier changes (Status), reports the device's row ids of the items it added (Map), announces
// the stores (Alert) and sends the device's own changes (Sync). No white space between the
// elements; every value is XML-escaped.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "store/result_code.h"
#include "store/sync_item.h"
#include "sync/sync_types.h"

class SyncSession;

class SyncMessageBuilder {
public:
    static constexpr int kSlowSync = 201;
    static constexpr int kTwoWaySync = 200;

    // Slow when the session's slow-sync flag is set; a two-way message reads its journal rows
    // now (a slow one has none to send: the journal is cleared when its reply is applied).
    explicit SyncMessageBuilder(const SyncSession& session);
    ~SyncMessageBuilder();
    SyncMessageBuilder(const SyncMessageBuilder&) = delete;
    SyncMessageBuilder& operator=(const SyncMessageBuilder&) = delete;

    void build(std::string& out);
    // Marks the service's rows that the message acknowledged and mapped: exactly those rows, so
    // a row journaled after the lists were read goes with the next message. The device's own
    // changes are not marked here: only the service's Status for each acknowledges it
    // (SyncApply::itemStatus), and one without a Status is sent again. RC_OK, else why a write
    // failed.
    [[nodiscard]] ResultCode markAllAcked();

    int mode() const { return mode_; }
    // The device's own change of the store that the message's Sync carried for the item and
    // operation; null when it carried none.
    const SyncItem* sentChange(int store, std::int64_t dataId, int operation) const;
    // The journal rows whose ids the message's Map of that store reported.
    std::vector<std::int64_t> mappedRowIds(int store) const;
    std::string localUri(const char* path) const;

private:
    using ItemList = std::vector<std::unique_ptr<SyncItem>>;
    enum List {
        STATUS_LOCKER,
        STATUS_STATES,
        STATUS_BOOKMARKS,
        STATUS_ANNOTATIONS,
        MAP_LOCKER,
        MAP_STATES,
        MAP_BOOKMARKS,
        MAP_ANNOTATIONS,
        SYNC_STATES,
        SYNC_BOOKMARKS,
        SYNC_ANNOTATIONS,
        LIST_COUNT
    };

    void writeSlowSync(std::ostream& out);
    void writeTwoWaySync(std::ostream& out);
    void writeHeader(std::ostream& out);
    void writeAlert(std::ostream& out, const SyncStoreInfo& store, int code);
    void writeStatus(std::ostream& out, const ItemList& list, const SyncStoreInfo& store);
    void writeMap(std::ostream& out, const ItemList& list, const SyncStoreInfo& store);
    void writeSync(std::ostream& out, const ItemList& list, const SyncStoreInfo& store);
    void writePayload(std::ostream& out, const SyncItem& row);
    int nextCommandId() { return commandId_++; }

    int commandId_ = 1;
    int mode_;
    const SyncSession& session_;
    ItemList lists_[LIST_COUNT];
};
