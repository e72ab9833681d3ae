#include "sync/sync_apply.h"

#include <atomic>
#include <memory>
#include <vector>

#include "foundation/conversions.h"
#include "foundation/trace_log.h"
#include "store/bookmark.h"
#include "store/database.h"
#include "store/local_store.h"
#include "store/locker_item.h"
#include "store/product.h"
#include "store/product_state.h"
#include "store/sync_journal.h"
#include "store/text_annotation.h"
#include "sync/sync_message_builder.h"

namespace {

std::atomic<SyncApply::ItemAppliedObserver> g_itemApplied{nullptr};

ResultCode EnsureTransaction(SyncApplyContext* context) {
    if (context->transactionOpen) {
        return RC_OK;
    }
    const ResultCode begun = LocalStore::instance()->beginTransaction();
    context->transactionOpen = begun == RC_OK;
    return begun;
}

ResultCode Journal(SyncApplyContext* context, int dataType, std::int64_t dataId,
                   const std::string& serverId, int operation, const std::string& data) {
    const std::int64_t anchor = context->session ? context->session->nextAnchor() : 0;
    return SyncJournal::add(dataType, dataId, serverId, SOURCE_SERVER, operation, false, false,
                            anchor, data);
}

// Why the insert that gave `rowId` 0 failed.
ResultCode InsertFailure() {
    return Database::instance()->lastFailure();
}

// The stored row takes every column of the one the service sent, and is written.
template <typename Stored, typename Sent>
ResultCode Overwrite(Stored& stored, const Sent& sent) {
    ColumnMap map;
    sent.toMap(map);
    stored.fromMap(map);
    return stored.update();
}

// The delivery id in a server id "kind|delivery id|..."; 0 when it has no second token.
std::int64_t DeliveryIdOf(const std::string& serverId) {
    std::vector<std::string> tokens;
    Tokenize(serverId, tokens, "|");
    return tokens.size() >= 2 ? StringToInt64(tokens[1]) : 0;
}

// Writes the payload's columns over the stored record and saves it.
// A Replace of an item gone from the device (deleted here, the Delete not yet sent) changes
// nothing but is journaled all the same, as a Delete of a gone item is: the row carries the
// Status the next message owes the service for every command.
template <typename RecordType>
ResultCode ReplaceRecord(SyncApplyContext* context, RecordType& payload, int dataType,
                         std::unique_ptr<RecordType> stored, const std::string& serverId,
                         const std::string& data, std::int64_t namedId) {
    if (!stored) {
        return Journal(context, dataType, namedId, serverId, OPERATION_REPLACE, data);
    }
    if (const ResultCode updated = Overwrite(*stored, payload); updated != RC_OK) {
        return updated;
    }
    return Journal(context, dataType, stored->id(), serverId, OPERATION_REPLACE, data);
}

// Removes the stored record and journals the Delete. A Delete of an item that is gone already
// is journaled all the same, under the device's id that the service named (0 when it named
// none), and nothing else happens: the row only carries the Status that the next message owes
// the service for every command.
template <typename RecordType>
ResultCode RemoveRecord(SyncApplyContext* context, std::unique_ptr<RecordType> stored, int dataType,
                        const std::string& serverId, std::int64_t namedId = 0) {
    if (!stored) {
        return Journal(context, dataType, namedId, serverId, OPERATION_DELETE, "");
    }
    if (const ResultCode removed = stored->remove(); removed != RC_OK) {
        return removed;
    }
    return Journal(context, dataType, stored->id(), serverId, OPERATION_DELETE, "");
}

// The service has just added an item that the device sent as an Add and has changed again
// since (its pending row replaced the one the message was built from). The item's pending change
// now names the service's id, and what is left of an Add is a Replace: sending the Add again
// would make a second copy at the service.
ResultCode AdoptServerId(int store, std::int64_t dataId, const std::string& serverId) {
    std::vector<std::unique_ptr<SyncItem>> rows;
    SyncJournal::query(store, 0, 0, SyncJournal::kAnyOperation, SyncJournal::kAnyAnchor,
                       SOURCE_LOCAL, dataId, rows);
    if (rows.empty() || serverId.empty() || !rows.front()->serverId().empty()) {
        return RC_OK;
    }
    SyncItem& pending = *rows.front();
    pending.setServerId(serverId);
    if (pending.operation() == OPERATION_ADD) {
        pending.setOperation(OPERATION_REPLACE);
    }
    return pending.update();
}

// What the service's Status for one of the device's changes means for that change.
enum class ItemVerdict {
    Accepted,  // done: acknowledged
    Pending,   // the service could not take it now: sent again with the next message
    Refused,   // the service will never take it: dropped
};

ItemVerdict JudgeItemStatus(int statusCode, int command) {
    if ((statusCode >= 200 && statusCode <= 299) ||
        (statusCode == 418 && command == SYNC_COMMAND_ADD)) {  // 418: it has the item already
        return ItemVerdict::Accepted;
    }
    if (statusCode >= 400 && statusCode <= 499 && statusCode != 408 && statusCode != 429) {
        return ItemVerdict::Refused;
    }
    // A server error, a time-out, too many requests, or a code this client does not know.
    return ItemVerdict::Pending;
}

// A bookmark or annotation that the service acknowledged takes the service's id.
template <typename RecordType>
ResultCode TakeServerId(std::unique_ptr<RecordType> stored, const std::string& serverId) {
    if (!stored) {
        return RC_OK;
    }
    stored->setServerId(serverId);
    return stored->update();
}

// A bookmark or annotation the service sends as an Add. One of a sideloaded book outlives a
// slow sync's clearing, and the slow reply brings the service's copy of it again: that copy
// refreshes the kept row, which already carries the service's id, rather than making a second.
template <typename RecordType>
ResultCode AddServerItem(SyncApplyContext* context, RecordType& item, int dataType,
                         const std::string& serverId) {
    if (const ResultCode begun = EnsureTransaction(context); begun != RC_OK) {
        return begun;
    }
    std::int64_t rowId = 0;
    std::unique_ptr<RecordType> kept;
    if (!item.serverId().empty()) {
        ColumnMap criteria{{"server_id", item.serverId()}};
        ColumnMap row;
        kept = RecordType::findByRowId(LocalStore::instance()->find(dataType, row, criteria));
    }
    if (kept) {
        if (const ResultCode updated = Overwrite(*kept, item); updated != RC_OK) {
            return updated;
        }
        rowId = kept->id();
    } else if ((rowId = item.insert()) == 0) {
        return InsertFailure();
    }
    return Journal(context, dataType, rowId, serverId, OPERATION_ADD, "");
}

}  // namespace

namespace SyncApply {

ResultCode addProduct(SyncApplyContext* context, Product& product, const std::string& serverId) {
    if (const ResultCode begun = EnsureTransaction(context); begun != RC_OK) {
        return begun;
    }
    if (product.insert() == 0) {
        return InsertFailure();
    }
    return Journal(context, TABLE_PRODUCTS, product.id(), serverId, OPERATION_ADD, product.ean());
}

ResultCode addProductState(SyncApplyContext* context, ProductState& state,
                           const std::string& serverId) {
    if (const ResultCode begun = EnsureTransaction(context); begun != RC_OK) {
        return begun;
    }
    std::int64_t rowId = 0;
    // One state per book: the service's Add of a book that has a state updates that state, and
    // the Add is still journaled so that the service learns the device's row for it.
    if (std::unique_ptr<ProductState> existing =
            ProductState::findByProductEan(state.productEan())) {
        if (const ResultCode updated = Overwrite(*existing, state); updated != RC_OK) {
            return updated;
        }
        rowId = existing->id();
    } else if ((rowId = state.insert()) == 0) {
        return InsertFailure();
    }
    return Journal(context, TABLE_PRODUCT_STATES, rowId, serverId, OPERATION_ADD, "");
}

ResultCode addBookmark(SyncApplyContext* context, Bookmark& bookmark, const std::string& serverId) {
    return AddServerItem(context, bookmark, TABLE_BOOKMARKS, serverId);
}

ResultCode addAnnotation(SyncApplyContext* context, TextAnnotation& annotation,
                         const std::string& serverId) {
    return AddServerItem(context, annotation, TABLE_TEXT_ANNOTATIONS, serverId);
}

ResultCode replaceProduct(SyncApplyContext* context, Product& product, const std::string& serverId,
                          const std::string& localId) {
    if (const ResultCode begun = EnsureTransaction(context); begun != RC_OK) {
        return begun;
    }
    std::unique_ptr<Product> stored = Product::findByRowId(StringToInt64(localId));
    if (!stored) {
        return Journal(context, TABLE_PRODUCTS, StringToInt64(localId), serverId, OPERATION_REPLACE,
                       localId);
    }
    // The payload's own columns go straight into the row: every column it carries (titles,
    // images, locker item, dates, flags) takes the service's value. The row keeps its created
    // time, the time the book entered this library.
    ColumnMap map;
    product.toMap(map);
    map.erase("created");
    map["modified"] = Int64ToString(NowUnixSeconds());
    if (const ResultCode updated =
            LocalStore::instance()->update(TABLE_PRODUCTS, stored->id(), map);
        updated != RC_OK) {
        return updated;
    }
    return Journal(context, TABLE_PRODUCTS, stored->id(), serverId, OPERATION_REPLACE, localId);
}

ResultCode replaceProductState(SyncApplyContext* context, ProductState& state,
                               const std::string& serverId, const std::string& localId) {
    if (const ResultCode begun = EnsureTransaction(context); begun != RC_OK) {
        return begun;
    }
    return ReplaceRecord(context, state, TABLE_PRODUCT_STATES,
                         ProductState::findByRowId(StringToInt64(localId)), serverId, "",
                         StringToInt64(localId));
}

ResultCode replaceBookmark(SyncApplyContext* context, Bookmark& bookmark,
                           const std::string& serverId, const std::string& localId) {
    if (const ResultCode begun = EnsureTransaction(context); begun != RC_OK) {
        return begun;
    }
    return ReplaceRecord(context, bookmark, TABLE_BOOKMARKS,
                         Bookmark::findByRowId(StringToInt64(localId)), serverId, localId,
                         StringToInt64(localId));
}

ResultCode replaceAnnotation(SyncApplyContext* context, TextAnnotation& annotation,
                             const std::string& serverId, const std::string& localId) {
    if (const ResultCode begun = EnsureTransaction(context); begun != RC_OK) {
        return begun;
    }
    return ReplaceRecord(context, annotation, TABLE_TEXT_ANNOTATIONS,
                         TextAnnotation::findByRowId(StringToInt64(localId)), serverId, localId,
                         StringToInt64(localId));
}

ResultCode deleteProduct(SyncApplyContext* context, const std::string& serverId) {
    if (const ResultCode begun = EnsureTransaction(context); begun != RC_OK) {
        return begun;
    }
    const std::int64_t deliveryId = DeliveryIdOf(serverId);
    return RemoveRecord(context, deliveryId ? Product::findByDeliveryId(deliveryId) : nullptr,
                        TABLE_PRODUCTS, serverId);
}

ResultCode deleteProductState(SyncApplyContext* context, const std::string& serverId) {
    if (const ResultCode begun = EnsureTransaction(context); begun != RC_OK) {
        return begun;
    }
    const std::int64_t deliveryId = DeliveryIdOf(serverId);
    return RemoveRecord(context, deliveryId ? ProductState::findByDeliveryId(deliveryId) : nullptr,
                        TABLE_PRODUCT_STATES, serverId);
}

ResultCode deleteBookmark(SyncApplyContext* context, const std::string& serverId,
                          const std::string& localId) {
    if (const ResultCode begun = EnsureTransaction(context); begun != RC_OK) {
        return begun;
    }
    const std::int64_t rowId = StringToInt64(localId);
    return RemoveRecord(context, Bookmark::findByRowId(rowId), TABLE_BOOKMARKS, serverId, rowId);
}

ResultCode deleteAnnotation(SyncApplyContext* context, const std::string& serverId,
                            const std::string& localId) {
    if (const ResultCode begun = EnsureTransaction(context); begun != RC_OK) {
        return begun;
    }
    const std::int64_t rowId = StringToInt64(localId);
    return RemoveRecord(context, TextAnnotation::findByRowId(rowId), TABLE_TEXT_ANNOTATIONS,
                        serverId, rowId);
}

ResultCode itemStatus(SyncApplyContext* context, int store, std::int64_t dataId,
                      const std::string& serverId, int statusCode, int command) {
    if (const ResultCode begun = EnsureTransaction(context); begun != RC_OK) {
        return begun;
    }
    const ItemVerdict verdict = JudgeItemStatus(statusCode, command);
    if (verdict == ItemVerdict::Pending) {
        return RC_OK;
    }
    if (verdict == ItemVerdict::Refused) {
        // Dropped as if done: sending it again would only be refused again.
        traceLog << "SyncApply::itemStatus() the service refused a change of store " << store
                 << " item " << dataId << " with status " << statusCode << "; it is dropped";
        traceLog.endLine();
    }
    const int operation = command == SYNC_COMMAND_ADD      ? OPERATION_ADD
                          : command == SYNC_COMMAND_DELETE ? OPERATION_DELETE
                                                           : OPERATION_REPLACE;
    SyncMessageBuilder* builder = context->session ? context->session->messageBuilder() : nullptr;
    if (builder) {
        // Only the change that the message carried is acknowledged; one journaled since then
        // stays pending for the next message.
        if (const SyncItem* sent = builder->sentChange(store, dataId, operation)) {
            const ResultCode acknowledged = SyncJournal::acknowledge(*sent);
            if (acknowledged == RC_CHANGE_DROPPED && operation == OPERATION_ADD &&
                verdict == ItemVerdict::Accepted) {
                if (const ResultCode adopted = AdoptServerId(store, dataId, serverId);
                    adopted != RC_OK) {
                    return adopted;
                }
            } else if (acknowledged != RC_OK && acknowledged != RC_CHANGE_DROPPED) {
                return acknowledged;
            }
        }
    } else if (dataId != 0) {  // 0 would match every row
        std::vector<std::unique_ptr<SyncItem>> rows;
        SyncJournal::query(store, SyncJournal::kAnyFlag, SyncJournal::kAnyFlag, operation,
                           SyncJournal::kAnyAnchor, SOURCE_LOCAL, dataId, rows);
        if (!rows.empty()) {
            rows.front()->setAcked(true);
            rows.front()->setMapped(true);
            if (const ResultCode updated = rows.front()->update(); updated != RC_OK) {
                return updated;
            }
        }
    }
    if (verdict != ItemVerdict::Accepted) {
        return RC_OK;
    }
    if (store == TABLE_TEXT_ANNOTATIONS) {
        return TakeServerId(TextAnnotation::findByRowId(dataId), serverId);
    }
    if (store == TABLE_BOOKMARKS) {
        return TakeServerId(Bookmark::findByRowId(dataId), serverId);
    }
    return RC_OK;
}

ResultCode mapStatus(SyncApplyContext* context, int store, int statusCode) {
    if (const ResultCode begun = EnsureTransaction(context); begun != RC_OK) {
        return begun;
    }
    if (statusCode != 200 && statusCode != 418) {
        return RC_OK;
    }
    SyncMessageBuilder* builder = context->session ? context->session->messageBuilder() : nullptr;
    if (!builder) {
        return RC_OK;
    }
    Database* database = Database::instance();
    for (std::int64_t rowId : builder->mappedRowIds(store)) {
        std::unique_ptr<Statement> statement;
        if (database->prepare("update tq_client_sync_items set mapped = 1 where id = ?",
                              statement) != RC_OK) {
            return database->lastFailure();
        }
        statement->bindInt64(rowId);
        if (!statement->stepDone()) {
            return database->lastFailure();
        }
    }
    return RC_OK;
}

void setItemAppliedObserver(ItemAppliedObserver observer) {
    g_itemApplied = observer;
}

void notifyItemApplied() {
    if (ItemAppliedObserver observer = g_itemApplied.load()) {
        observer();
    }
}

}  // namespace SyncApply
