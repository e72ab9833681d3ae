/*
 * Runs the local side of each exchange. newMessage builds the message, parseReply applies the
 * reply inside a store transaction, and commit or rollback ends that transaction. parseReply,
 * commit, rollback and the destructor all read applyContext_.transactionOpen, so a session that
 * ends mid-exchange rolls its transaction back. In a slow sync, carry_ holds the unsent local
 * changes while the synced data is cleared, and commit restores them.
 */
#include "sync/sync_session.h"

#include "foundation/conversions.h"
#include "store/database.h"
#include "store/device.h"
#include "store/local_store.h"
#include "store/sync_journal.h"
#include "sync/sync_message_builder.h"
#include "sync/sync_reply_handler.h"

SyncSession::SyncSession(SyncProgressCallback callback, void* context)
    : callback_(callback), callbackContext_(context) {
    applyContext_.session = this;
    // The session id and the next anchor both come from NowUnixSeconds.
    sessionId_ = NowUnixSeconds();
    readDevice();
}

void SyncSession::readDevice() {
    // Without a current device, the source id stays empty and the anchors stay 0.
    if (std::unique_ptr<Device> device = Device::loadCurrent()) {
        sourceId_ = device->deviceId();
        lastAnchor_ = device->lastSync();
        nextAnchor_ = NowUnixSeconds();
    }
}

SyncSession::~SyncSession() {
    if (applyContext_.transactionOpen) {
        rollback();
    }
}

int SyncSession::progress(int event, int code, int extra) {
    // A repeated event is reported as 1, the same result as when there is no callback.
    if (event == lastEvent_) {
        return 1;
    }
    lastEvent_ = event;
    return callback_ ? callback_(event, code, extra, callbackContext_) : 1;
}

SyncMessageBuilder* SyncSession::newMessage() {
    // The old reply handler goes with the old message, so a new message is never paired with an
    // earlier reply.
    releaseMessage();
    builder_ = std::make_unique<SyncMessageBuilder>(*this);
    return builder_.get();
}

void SyncSession::releaseMessage() {
    replyHandler_.reset();
    builder_.reset();
}

SyncReplyHandler* SyncSession::parseReply(const std::string& reply) {
    replyHandler_.reset();
    // A transaction already open is reused rather than begun a second time.
    if (!applyContext_.transactionOpen) {
        if (LocalStore::instance()->beginTransaction() != RC_OK) {
            return nullptr;
        }
        applyContext_.transactionOpen = true;
    }
    replyHandler_ = std::make_unique<SyncReplyHandler>(*this);
    if (slowSync_) {
        // The slow reply brings the whole library again: what the service sent before goes,
        // but the changes made here and not yet sent are kept aside for after it.
        carry_.collect();
        if (const ResultCode cleared = LocalStore::instance()->clearSyncedData(true);
            cleared != RC_OK) {
            // The failure is recorded in the handler and the reply is left unread. The transaction
            // stays open for the caller's rollback.
            replyHandler_->failApply(cleared);
            return replyHandler_.get();
        }
    }
    // The parse result is not checked here; Judge reads the outcome later through the handler.
    replyHandler_->parse(reply);
    // An upgraded schema needs nothing more of the synchronisation than any other file.
    Database::instance()->setUpgraded(false);
    return replyHandler_.get();
}

ResultCode SyncSession::commit() {
    // Nothing is committed without a reply handled inside an open transaction.
    if (!replyHandler_ || !applyContext_.transactionOpen) {
        return RC_DB_ERROR;
    }
    // The anchor, the acknowledgements and the reply's writes stand or fall together.
    if (const ResultCode finished = finishExchange(); finished != RC_OK) {
        rollback();
        return finished;
    }
    // The flag is cleared before committing, so the destructor never rolls back after a commit
    // attempt. A failed commit is rolled back just below.
    applyContext_.transactionOpen = false;
    if (const ResultCode committed = LocalStore::instance()->commitTransaction();
        committed != RC_OK) {
        LocalStore::instance()->rollbackTransaction();
        return committed;
    }
    return RC_OK;
}

ResultCode SyncSession::finishExchange() {
    if (slowSync_) {
        // The carried local changes are restored first, on top of the slow reply's data.
        if (const ResultCode restored = carry_.restore(); restored != RC_OK) {
            return restored;
        }
    }
    // A device row whose id is 0 does not receive the new anchor.
    if (std::unique_ptr<Device> device = Device::loadCurrent(); device && device->id() != 0) {
        device->setLastSync(nextAnchor_);
        if (const ResultCode stored = device->update(); stored != RC_OK) {
            return stored;
        }
    }
    if (const ResultCode purged = SyncJournal::purgeAcknowledged(); purged != RC_OK) {
        return purged;
    }
    return builder_ ? builder_->markAllAcked() : RC_OK;
}

void SyncSession::rollback() {
    // The carried changes are dropped even when no transaction is open.
    carry_.clear();
    if (applyContext_.transactionOpen) {
        applyContext_.transactionOpen = false;
        LocalStore::instance()->rollbackTransaction();
    }
}
