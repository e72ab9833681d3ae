#pragma once

// Walks one SyncML reply of the sync service from start to end and acts as it goes: learns the
// store of each of the service's Sync commands from its Source, collects each item's ids and
// payload, applies the item (SyncApply) at the item's end, and reads the service's Status
// elements: the Alert statuses decide the exchange, the statuses of the device's Map and item
// commands acknowledge journal rows. Everything else in the reply is ignored.

#include <memory>
#include <string>
#include <string_view>

#include "store/bookmark.h"
#include "store/product.h"
#include "store/product_state.h"
#include "store/result_code.h"
#include "store/text_annotation.h"
#include "sync/sax_reader.h"
#include "sync/sync_types.h"

class SyncReplyHandler;
struct SyncApplyContext;

class SyncMlReplyReader : public SaxReader {
public:
    explicit SyncMlReplyReader(SyncReplyHandler& handler);
    ~SyncMlReplyReader() override;

    void startElement(const char* name, AttributeList attributes) override;
    void endElement(const char* name) override;

    // The store whose URI starts the text (case matters; anything may follow it); 0 for none.
    static int storeType(std::string_view text);
    // The command whose name starts the text, in the order Add, Replace, Delete, Sync, Alert,
    // Map; 0 for none. "SyncHdr" thus reads as Sync.
    static int commandType(std::string_view text);

    // The closing SyncML element was read.
    bool complete() const { return complete_; }
    bool sawAlertStatus() const { return sawAlertStatus_; }
    bool alertStatusesAccepted() const { return sawAlertStatus_ && alertStatusesAccepted_; }
    // A 401 in the SyncHdr's status or in an Alert status.
    bool unauthorized() const { return unauthorized_; }
    // RC_OK while every item and status was written to the store; else why the first write
    // failed, after which nothing more was written.
    ResultCode applyFailure() const { return applyFailure_; }
    // A failure met before the reply was read (the slow exchange's clearing).
    void failApply(ResultCode failure) { noteApplied(failure); }

private:
    enum ItemCommand { ITEM_NONE, ITEM_ADD, ITEM_DELETE, ITEM_REPLACE };

    void startItem();
    void takePayload();
    void applyItem();
    ResultCode applyItemCommand();
    void noteApplied(ResultCode result);
    void endStatus();
    void freePending();

    std::unique_ptr<TextAnnotation> pendingAnnotation_;
    std::unique_ptr<Bookmark> pendingBookmark_;
    std::unique_ptr<Product> pendingProduct_;
    std::unique_ptr<ProductState> pendingState_;
    int statusCode_ = 0;
    int alertStore_ = 0;  // store of the last Alert status
    int itemStore_ = 0;   // store that the item statuses that follow belong to
    int currentStore_ = 0;
    SyncReplyHandler& handler_;
    SyncApplyContext* applyContext_;
    std::string serverId_;
    std::string localId_;
    std::string statusCommandText_;
    std::string statusTargetRef_;
    std::string statusSourceRef_;
    ItemCommand itemCommand_ = ITEM_NONE;
    bool complete_ = false;
    bool sawAlertStatus_ = false;
    bool alertStatusesAccepted_ = true;
    bool unauthorized_ = false;
    ResultCode applyFailure_ = RC_OK;
};
