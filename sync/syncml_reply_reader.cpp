/*
 * Turns one SyncML reply, fed element by element, into store changes and acknowledgements.
 * startElement pushes each element onto a path and endElement pops it, so every decision is made
 * by matching the full path. A Sync's Source/LocURI sets the store for the items after it; each
 * item's Data is parsed by a store-specific child reader whose payload is taken at Data's end, and
 * the item is applied through SyncApply when the Item ends. Status elements are gathered field by
 * field and judged at their end: Alert statuses set the handler's reply status, and item and Map
 * statuses go to SyncApply with a store worked out from the statuses before them. After the first
 * failed write nothing more is written, and complete_ is set only at the closing SyncML element.
 */
#include "sync/syncml_reply_reader.h"

#include <cstdlib>

#include "foundation/conversions.h"
#include "sync/sync_apply.h"
#include "sync/sync_payload_readers.h"
#include "sync/sync_reply_handler.h"
#include "sync/sync_session.h"

namespace {

// Codes matched in endStatus: a 401 marks the reply unauthorized, and a 508 once recorded as the
// reply status is never overwritten by a later Alert status.
constexpr int kUnauthorized = 401;
constexpr int kRefreshRequired = 508;

// substr clamps to the text's length, so a text shorter than the prefix never matches.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Which item command a path of the service's Sync names, by the element under Sync.
struct CommandPaths {
    const char* command;
    const char* item;
    const char* data;
    const char* source;
    const char* target;
};

constexpr CommandPaths kAdd = {"/SyncML/SyncBody/Sync/Add", "/SyncML/SyncBody/Sync/Add/Item",
                               "/SyncML/SyncBody/Sync/Add/Item/Data",
                               "/SyncML/SyncBody/Sync/Add/Item/Source/LocURI",
                               "/SyncML/SyncBody/Sync/Add/Item/Target/LocURI"};
constexpr CommandPaths kDelete = {
    "/SyncML/SyncBody/Sync/Delete", "/SyncML/SyncBody/Sync/Delete/Item",
    "/SyncML/SyncBody/Sync/Delete/Item/Data", "/SyncML/SyncBody/Sync/Delete/Item/Source/LocURI",
    "/SyncML/SyncBody/Sync/Delete/Item/Target/LocURI"};
constexpr CommandPaths kReplace = {
    "/SyncML/SyncBody/Sync/Replace", "/SyncML/SyncBody/Sync/Replace/Item",
    "/SyncML/SyncBody/Sync/Replace/Item/Data", "/SyncML/SyncBody/Sync/Replace/Item/Source/LocURI",
    "/SyncML/SyncBody/Sync/Replace/Item/Target/LocURI"};

// The four tables for which endStatus passes on Replace and Delete statuses; Add statuses are
// narrower (annotations and bookmarks only).
bool IsSyncedStore(int store) {
    return store == TABLE_TEXT_ANNOTATIONS || store == TABLE_BOOKMARKS || store == TABLE_PRODUCTS ||
           store == TABLE_PRODUCT_STATES;
}

}  // namespace

// The apply context is fetched from the handler's session once, here, and used for every write
// made while this reply is read.
SyncMlReplyReader::SyncMlReplyReader(SyncReplyHandler& handler)
    : handler_(handler), applyContext_(handler.session().applyContext()) {}

SyncMlReplyReader::~SyncMlReplyReader() = default;

int SyncMlReplyReader::storeType(std::string_view text) {
    // The first store in this order whose URI starts the text wins, so the order decides between
    // URIs where one begins with another.
    for (const SyncStoreInfo* store :
         {&kAnnotationsStore, &kBookmarksStore, &kStatesStore, &kLockerStore}) {
        if (StartsWith(text, store->uri)) {
            return store->table;
        }
    }
    return 0;
}

int SyncMlReplyReader::commandType(std::string_view text) {
    struct Entry {
        const char* name;
        int command;
    };
    static constexpr Entry kCommands[] = {
        {"Add", SYNC_COMMAND_ADD},       {"Replace", SYNC_COMMAND_REPLACE},
        {"Delete", SYNC_COMMAND_DELETE}, {"Sync", SYNC_COMMAND_SYNC},
        {"Alert", SYNC_COMMAND_ALERT},   {"Map", SYNC_COMMAND_MAP},
    };
    for (const Entry& entry : kCommands) {
        if (StartsWith(text, entry.name)) {
            return entry.command;
        }
    }
    return SYNC_COMMAND_OTHER;
}

// The path is pushed first so that pathIs sees the element just opened; when forwardStart hands
// the element to a child reader, none of this reader's own matching runs.
void SyncMlReplyReader::startElement(const char* name, AttributeList list) {
    pushPath(name);
    if (forwardStart(name, list)) {
        return;
    }
    if (pathIs("/SyncML/SyncBody/Sync")) {
        // A new Sync forgets the previous store until its own Source/LocURI ends, so items that
        // come before that element, or under an unknown URI, are applied to no store.
        currentStore_ = 0;
    } else if (pathIs("/SyncML/SyncBody/Status")) {
        // Each Status starts blank so a field missing from it cannot carry over from the previous
        // Status; a missing Data leaves the code at 0.
        statusCode_ = 0;
        statusCommandText_.clear();
        statusTargetRef_.clear();
        statusSourceRef_.clear();
    } else if (pathIs(kAdd.item) || pathIs(kDelete.item) || pathIs(kReplace.item)) {
        startItem();
    } else if (pathIs(kAdd.data) || pathIs(kDelete.data) || pathIs(kReplace.data)) {
        // The child reader is chosen from the store already known; for store 0 or any other value
        // no child is set, takePayload then finds nothing, and an Add or Replace of that item
        // writes nothing.
        switch (currentStore_) {
            case TABLE_TEXT_ANNOTATIONS:
                setChild(std::make_unique<AnnotationItemReader>());
                break;
            case TABLE_BOOKMARKS:
                setChild(std::make_unique<BookmarkReader>());
                break;
            case TABLE_PRODUCT_STATES:
                setChild(std::make_unique<LockerStateDataReader>());
                break;
            case TABLE_PRODUCTS:
                setChild(std::make_unique<LockerItemReader>());
                break;
            default:
                break;
        }
    }
}

void SyncMlReplyReader::startItem() {
    // Each item stands alone: nothing of an earlier item (its ids, its payload) carries over.
    freePending();
    serverId_.clear();
    localId_.clear();
    // Only the three item paths reach here, so anything that is not Add or Delete is Replace.
    itemCommand_ = pathIs(kAdd.item) ? ITEM_ADD : pathIs(kDelete.item) ? ITEM_DELETE : ITEM_REPLACE;
}

void SyncMlReplyReader::endElement(const char* name) {
    // Data's end is checked before child() so the child is taken with its payload rather than
    // handed its own closing element.
    if (pathIs(kAdd.data) || pathIs(kDelete.data) || pathIs(kReplace.data)) {
        takePayload();
    } else if (child()) {
        forwardEnd(name);
    } else if (pathIs(kAdd.item) || pathIs(kDelete.item) || pathIs(kReplace.item)) {
        applyItem();
    } else if (pathIs("/SyncML/SyncBody/Sync/Source/LocURI")) {
        currentStore_ = storeType(text());
    } else if (pathIs(kAdd.source) || pathIs(kDelete.source) || pathIs(kReplace.source)) {
        serverId_ = text();
    } else if (pathIs(kAdd.target) || pathIs(kDelete.target) || pathIs(kReplace.target)) {
        localId_ = text();
    } else if (pathIs("/SyncML/SyncBody/Status/Data")) {
        // atoi gives 0 for text that is not a number, which endStatus then counts as a code
        // outside 2xx.
        statusCode_ = std::atoi(text().c_str());
    } else if (pathIs("/SyncML/SyncBody/Status/Cmd")) {
        statusCommandText_ = text();
    } else if (pathIs("/SyncML/SyncBody/Status/TargetRef")) {
        statusTargetRef_ = text();
    } else if (pathIs("/SyncML/SyncBody/Status/SourceRef")) {
        statusSourceRef_ = text();
    } else if (pathIs("/SyncML/SyncBody/Status")) {
        endStatus();
    } else if (pathIs("/SyncML")) {
        // Only this closing element sets complete_, so a reply cut off anywhere earlier stays
        // incomplete.
        complete_ = true;
    }
    popPath();
}

void SyncMlReplyReader::takePayload() {
    // The child is owned here and destroyed when this method returns, after its payload has been
    // moved out.
    std::unique_ptr<SaxReader> child = takeChild();
    if (!child) {
        return;
    }
    // The reader's type decides which pending slot gets the payload; the other slots were already
    // emptied at the item's start.
    if (auto* annotation = dynamic_cast<AnnotationItemReader*>(child.get())) {
        pendingAnnotation_ = annotation->takeAnnotation();
    } else if (auto* bookmark = dynamic_cast<BookmarkReader*>(child.get())) {
        pendingBookmark_ = bookmark->takeBookmark();
    } else if (auto* state = dynamic_cast<LockerStateDataReader*>(child.get())) {
        pendingState_ = state->takeState();
    } else if (auto* locker = dynamic_cast<LockerItemReader*>(child.get())) {
        pendingProduct_ = locker->takeProduct();
    }
}

void SyncMlReplyReader::applyItem() {
    // After a failure the item is skipped but still cleared and still reported through
    // notifyItemApplied, so every item end is counted.
    const ResultCode applied = applyFailure_ == RC_OK ? applyItemCommand() : RC_OK;
    noteApplied(applied);
    freePending();
    serverId_.clear();
    localId_.clear();
    itemCommand_ = ITEM_NONE;
    SyncApply::notifyItemApplied();
}

// Add and Replace need a payload of the current store and write nothing without one; Delete works
// from the ids alone, and products and product states are deleted by the service's id only. Any
// case that matches nothing returns RC_OK.
ResultCode SyncMlReplyReader::applyItemCommand() {
    SyncApplyContext* context = applyContext_;
    switch (itemCommand_) {
        case ITEM_ADD:
            if (currentStore_ == TABLE_TEXT_ANNOTATIONS && pendingAnnotation_) {
                return SyncApply::addAnnotation(context, *pendingAnnotation_, serverId_);
            } else if (currentStore_ == TABLE_BOOKMARKS && pendingBookmark_) {
                return SyncApply::addBookmark(context, *pendingBookmark_, serverId_);
            } else if (currentStore_ == TABLE_PRODUCTS && pendingProduct_) {
                return SyncApply::addProduct(context, *pendingProduct_, serverId_);
            } else if (currentStore_ == TABLE_PRODUCT_STATES && pendingState_) {
                return SyncApply::addProductState(context, *pendingState_, serverId_);
            }
            break;
        case ITEM_DELETE:
            if (currentStore_ == TABLE_TEXT_ANNOTATIONS) {
                return SyncApply::deleteAnnotation(context, serverId_, localId_);
            } else if (currentStore_ == TABLE_BOOKMARKS) {
                return SyncApply::deleteBookmark(context, serverId_, localId_);
            } else if (currentStore_ == TABLE_PRODUCTS) {
                return SyncApply::deleteProduct(context, serverId_);
            } else if (currentStore_ == TABLE_PRODUCT_STATES) {
                return SyncApply::deleteProductState(context, serverId_);
            }
            break;
        case ITEM_REPLACE:
            if (currentStore_ == TABLE_TEXT_ANNOTATIONS && pendingAnnotation_) {
                return SyncApply::replaceAnnotation(context, *pendingAnnotation_, serverId_,
                                                    localId_);
            } else if (currentStore_ == TABLE_BOOKMARKS && pendingBookmark_) {
                return SyncApply::replaceBookmark(context, *pendingBookmark_, serverId_, localId_);
            } else if (currentStore_ == TABLE_PRODUCTS && pendingProduct_) {
                return SyncApply::replaceProduct(context, *pendingProduct_, serverId_, localId_);
            } else if (currentStore_ == TABLE_PRODUCT_STATES && pendingState_) {
                return SyncApply::replaceProductState(context, *pendingState_, serverId_, localId_);
            }
            break;
        case ITEM_NONE:
            break;
    }
    return RC_OK;
}

void SyncMlReplyReader::noteApplied(ResultCode result) {
    // The first failure stands; nothing after it is written (the session rolls it all back).
    if (applyFailure_ == RC_OK && result != RC_OK) {
        applyFailure_ = result;
    }
}

void SyncMlReplyReader::endStatus() {
    const int code = statusCode_;
    // The exact text "SyncHdr" is tested before commandType, which would read it as Sync.
    if (statusCommandText_ == "SyncHdr") {
        if (code == kUnauthorized) {
            unauthorized_ = true;
        }
        // In the order of the original design, item statuses may follow the header's status
        // and then belong to the store of the Alert status before it.
        itemStore_ = alertStore_;
        return;
    }
    switch (commandType(statusCommandText_)) {
        case SYNC_COMMAND_ALERT:
            alertStore_ = storeType(statusTargetRef_);
            sawAlertStatus_ = true;
            // A missing or unparsable code is 0 here and so also fails the Alert statuses.
            if (code < 200 || code > 299) {
                alertStatusesAccepted_ = false;
            }
            if (code == kUnauthorized) {
                unauthorized_ = true;
            }
            // Example: Alert statuses 200, 508 and 200 in that order set the reply status to 200,
            // then 508, and leave it at 508.
            if (handler_.replyStatus() != kRefreshRequired) {
                handler_.setReplyStatus(code);
            }
            // An Alert status ends any run of item statuses; a later Sync or SyncHdr status sets
            // the store again.
            itemStore_ = 0;
            break;
        case SYNC_COMMAND_SYNC: {
            // The statuses of the device's items follow the status of their own Sync, whose
            // TargetRef names the store (or its SourceRef, when a service swaps the two).
            int store = storeType(statusTargetRef_);
            if (store == 0) {
                store = storeType(statusSourceRef_);
            }
            // Example: a Sync status whose TargetRef and SourceRef both name no store falls back
            // to the last Alert's store.
            itemStore_ = store != 0 ? store : alertStore_;
            break;
        }
        case SYNC_COMMAND_ADD:
        case SYNC_COMMAND_REPLACE:
        case SYNC_COMMAND_DELETE: {
            const int command = commandType(statusCommandText_);
            const int store = itemStore_;
            // An Add status counts only for annotations and bookmarks; Replace and Delete count
            // for all four synced stores, and store 0 counts for none.
            const bool applies = command == SYNC_COMMAND_ADD
                                     ? (store == TABLE_TEXT_ANNOTATIONS || store == TABLE_BOOKMARKS)
                                     : IsSyncedStore(store);
            if (applies && applyFailure_ == RC_OK) {
                // The SourceRef is read as a number and the TargetRef passed as text, together
                // with the code and the command.
                noteApplied(SyncApply::itemStatus(applyContext_, store,
                                                  StringToInt64(statusSourceRef_), statusTargetRef_,
                                                  code, command));
            }
            break;
        }
        case SYNC_COMMAND_MAP:
            if (applyFailure_ == RC_OK) {
                // A Map status takes its store from its own TargetRef, not from the statuses
                // before it.
                noteApplied(SyncApply::mapStatus(applyContext_, storeType(statusTargetRef_), code));
            }
            itemStore_ = 0;
            break;
        default:
            break;
    }
}

void SyncMlReplyReader::freePending() {
    pendingAnnotation_.reset();
    pendingBookmark_.reset();
    pendingProduct_.reset();
    pendingState_.reset();
}
