#pragma once

// Everything that one synchronisation's exchanges share: the device's id and anchors, the
// message of the current exchange, the reader of its reply, the progress callback and the
// database transaction in which a reply is applied.
//
// A reply is applied only after it has arrived, inside one transaction that the session
// begins for it and that ends (commit or rollback) before the next message goes out: no
// transaction, and so no hold on the store lock, ever spans a network call. A slow
// synchronisation clears the synced data inside the transaction of the slow reply, so a failed
// slow exchange leaves the library as it was.

#include <cstdint>
#include <memory>
#include <string>

#include "store/result_code.h"
#include "sync/slow_sync_carry.h"
#include "sync/sync_types.h"

class SyncMessageBuilder;
class SyncReplyHandler;
class SyncSession;

// What the apply rules share with the session: whether its transaction is open, and the session
// (whose next anchor goes into every journal row they write).
struct SyncApplyContext {
    bool transactionOpen = false;
    SyncSession* session = nullptr;
};

class SyncSession {
public:
    // Reads the device row: its device id is the source id, its last sync the last anchor. The
    // next anchor is the time now.
    SyncSession(SyncProgressCallback callback, void* context);
    ~SyncSession();
    // Reads the device row again: the sign-in before the first exchange may have given this
    // installation an own device id in place of a shared one.
    void readDevice();
    SyncSession(const SyncSession&) = delete;
    SyncSession& operator=(const SyncSession&) = delete;

    // Reports an event unless it repeats the last one; the callback's result, else 1.
    int progress(int event, int code, int extra);

    // The message of the next exchange (a slow one once the server asked for it), reading the
    // journal now.
    SyncMessageBuilder* newMessage();
    void releaseMessage();

    // Begins the transaction, clears the synced data first when this is the slow exchange,
    // then reads and applies the reply. The transaction stays open for commit or rollback.
    // Null when no transaction could begin (nothing was applied).
    SyncReplyHandler* parseReply(const std::string& reply);

    // Stores the next anchor, purges what is finished and marks what the message sent, then
    // commits. Only after a complete, accepted reply. When any of it fails, all of it is
    // rolled back and the result says why (RC_NO_SPACE, RC_DB_ERROR).
    [[nodiscard]] ResultCode commit();
    // Undoes everything that the reply wrote; the anchor stays.
    void rollback();

    const std::string& sourceId() const { return sourceId_; }
    std::int64_t sessionId() const { return sessionId_; }
    std::int64_t nextAnchor() const { return nextAnchor_; }
    std::int64_t lastAnchor() const { return lastAnchor_; }
    bool slowSync() const { return slowSync_; }
    void setSlowSync(bool slow) { slowSync_ = slow; }
    // The sync service's address: where the message goes, and its SyncHdr Target. Empty until
    // the driver sets it.
    const std::string& endpointUrl() const { return endpointUrl_; }
    void setEndpointUrl(std::string url) { endpointUrl_ = std::move(url); }

    SyncApplyContext* applyContext() { return &applyContext_; }
    SyncMessageBuilder* messageBuilder() { return builder_.get(); }
    SyncReplyHandler* replyHandler() { return replyHandler_.get(); }

private:
    // The commit's writes before the end of the transaction.
    ResultCode finishExchange();

    std::string sourceId_;
    std::int64_t sessionId_ = 0;
    std::unique_ptr<SyncMessageBuilder> builder_;
    std::unique_ptr<SyncReplyHandler> replyHandler_;
    int lastEvent_ = 0;
    SyncProgressCallback callback_;
    void* callbackContext_;
    SyncApplyContext applyContext_;
    bool slowSync_ = false;
    std::int64_t nextAnchor_ = 0;
    std::int64_t lastAnchor_ = 0;
    std::string endpointUrl_;
    SlowSyncCarry carry_;
};
