#include "sync/sync_apply.h"

#include <atomic>
#include <memory>
#include <vector>

#include "foundation/conversions.h"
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

void EnsureTransaction(SyncApplyContext* context) {
    if (!context->transactionOpen && LocalStore::instance()->beginTransaction() == RC_OK) {
        context->transactionOpen = true;
    }
}

void Journal(SyncApplyContext* context, int dataType, std::int64_t dataId,
             const std::string& serverId, int operation, const std::string& data) {
    const std::int64_t anchor = context->session ? context->session->nextAnchor() : 0;
    SyncJournal::add(dataType, dataId, serverId, SOURCE_SERVER, operation, false, false, anchor,
                     data);
}

// The delivery id in a server id "kind|delivery id|..."; 0 when it has no second token.
std::int64_t DeliveryIdOf(const std::string& serverId) {
    std::vector<std::string> tokens;
    Tokenize(serverId, tokens, "|");
    return tokens.size() >= 2 ? StringToInt64(tokens[1]) : 0;
}

// Writes the payload's columns over the stored record and saves it.
template <typename RecordType>
void ReplaceRecord(SyncApplyContext* context, RecordType& payload, int dataType,
                   std::unique_ptr<RecordType> stored, const std::string& serverId,
                   const std::string& data) {
    if (!stored) {
        return;
    }
    ColumnMap map;
    payload.toMap(map);
    stored->fromMap(map);
    stored->update();
    Journal(context, dataType, stored->id(), serverId, OPERATION_REPLACE, data);
}

// The service has just added an item that the device sent as an Add and has changed again
// since (its pending row replaced the one the message was built from). The item's pending change
// now names the service's id, and what is left of an Add is a Replace: sending the Add again
// would make a second copy at the service.
void AdoptServerId(int store, std::int64_t dataId, const std::string& serverId) {
    std::vector<std::unique_ptr<SyncItem>> rows;
    SyncJournal::query(store, 0, 0, SyncJournal::kAnyOperation, SyncJournal::kAnyAnchor,
                       SOURCE_LOCAL, dataId, rows);
    if (rows.empty() || serverId.empty() || !rows.front()->serverId().empty()) {
        return;
    }
    SyncItem& pending = *rows.front();
    pending.setServerId(serverId);
    if (pending.operation() == OPERATION_ADD) {
        pending.setOperation(OPERATION_REPLACE);
    }
    pending.update();
}

}  // namespace

namespace SyncApply {

void addProduct(SyncApplyContext* context, Product& product, const std::string& serverId) {
    EnsureTransaction(context);
    if (product.insert() != 0) {
        Journal(context, TABLE_PRODUCTS, product.id(), serverId, OPERATION_ADD, product.ean());
    }
}

void addProductState(SyncApplyContext* context, ProductState& state, const std::string& serverId) {
    EnsureTransaction(context);
    std::int64_t rowId = state.insert();
    if (rowId == 0) {
        // One state per book: the service's Add of a book that has a state updates that state,
        // and the Add is still journaled so that the service learns the device's row for it.
        if (std::unique_ptr<ProductState> existing =
                ProductState::findByProductEan(state.productEan())) {
            ColumnMap map;
            state.toMap(map);
            existing->fromMap(map);
            existing->update();
            rowId = existing->id();
        }
    }
    if (rowId != 0) {
        Journal(context, TABLE_PRODUCT_STATES, rowId, serverId, OPERATION_ADD, "");
    }
}

void addBookmark(SyncApplyContext* context, Bookmark& bookmark, const std::string& serverId) {
    EnsureTransaction(context);
    Journal(context, TABLE_BOOKMARKS, bookmark.insert(), serverId, OPERATION_ADD, "");
}

void addAnnotation(SyncApplyContext* context, TextAnnotation& annotation,
                   const std::string& serverId) {
    EnsureTransaction(context);
    Journal(context, TABLE_TEXT_ANNOTATIONS, annotation.insert(), serverId, OPERATION_ADD, "");
}

void replaceProduct(SyncApplyContext* context, Product& product, const std::string& serverId,
                    const std::string& localId) {
    EnsureTransaction(context);
    std::unique_ptr<Product> stored = Product::findByRowId(StringToInt64(localId));
    if (!stored) {
        return;
    }
    // The payload's own columns go straight into the row: every column it carries (titles,
    // images, locker item, dates, flags) takes the service's value. The row keeps its created
    // time, the time the book entered this library.
    ColumnMap map;
    product.toMap(map);
    map.erase("created");
    map["modified"] = Int64ToString(NowUnixSeconds());
    LocalStore::instance()->update(TABLE_PRODUCTS, stored->id(), map);
    Journal(context, TABLE_PRODUCTS, stored->id(), serverId, OPERATION_REPLACE, localId);
}

void replaceProductState(SyncApplyContext* context, ProductState& state,
                         const std::string& serverId, const std::string& localId) {
    EnsureTransaction(context);
    ReplaceRecord(context, state, TABLE_PRODUCT_STATES,
                  ProductState::findByRowId(StringToInt64(localId)), serverId, "");
}

void replaceBookmark(SyncApplyContext* context, Bookmark& bookmark, const std::string& serverId,
                     const std::string& localId) {
    EnsureTransaction(context);
    ReplaceRecord(context, bookmark, TABLE_BOOKMARKS, Bookmark::findByRowId(StringToInt64(localId)),
                  serverId, localId);
}

void replaceAnnotation(SyncApplyContext* context, TextAnnotation& annotation,
                       const std::string& serverId, const std::string& localId) {
    EnsureTransaction(context);
    ReplaceRecord(context, annotation, TABLE_TEXT_ANNOTATIONS,
                  TextAnnotation::findByRowId(StringToInt64(localId)), serverId, localId);
}

void deleteProduct(SyncApplyContext* context, const std::string& serverId) {
    EnsureTransaction(context);
    const std::int64_t deliveryId = DeliveryIdOf(serverId);
    std::unique_ptr<Product> stored = deliveryId ? Product::findByDeliveryId(deliveryId) : nullptr;
    if (stored) {
        stored->remove();
        Journal(context, TABLE_PRODUCTS, stored->id(), serverId, OPERATION_DELETE, "");
    }
}

void deleteProductState(SyncApplyContext* context, const std::string& serverId) {
    EnsureTransaction(context);
    const std::int64_t deliveryId = DeliveryIdOf(serverId);
    std::unique_ptr<ProductState> stored =
        deliveryId ? ProductState::findByDeliveryId(deliveryId) : nullptr;
    if (stored) {
        stored->remove();
        Journal(context, TABLE_PRODUCT_STATES, stored->id(), serverId, OPERATION_DELETE, "");
    }
}

void deleteBookmark(SyncApplyContext* context, const std::string& serverId,
                    const std::string& localId) {
    EnsureTransaction(context);
    if (std::unique_ptr<Bookmark> stored = Bookmark::findByRowId(StringToInt64(localId))) {
        stored->remove();
        Journal(context, TABLE_BOOKMARKS, stored->id(), serverId, OPERATION_DELETE, "");
    }
}

void deleteAnnotation(SyncApplyContext* context, const std::string& serverId,
                      const std::string& localId) {
    EnsureTransaction(context);
    if (std::unique_ptr<TextAnnotation> stored =
            TextAnnotation::findByRowId(StringToInt64(localId))) {
        stored->remove();
        Journal(context, TABLE_TEXT_ANNOTATIONS, stored->id(), serverId, OPERATION_DELETE, "");
    }
}

void itemStatus(SyncApplyContext* context, int store, std::int64_t dataId,
                const std::string& serverId, int /*statusCode*/, int command) {
    EnsureTransaction(context);
    const int operation = command == SYNC_COMMAND_ADD      ? OPERATION_ADD
                          : command == SYNC_COMMAND_DELETE ? OPERATION_DELETE
                                                           : OPERATION_REPLACE;
    SyncMessageBuilder* builder = context->session ? context->session->messageBuilder() : nullptr;
    if (builder) {
        // Only the change that the message carried is acknowledged; one journaled since then
        // stays pending for the next message.
        const SyncItem* sent = builder->sentChange(store, dataId, operation);
        if (sent && !SyncJournal::acknowledge(*sent) && operation == OPERATION_ADD) {
            AdoptServerId(store, dataId, serverId);
        }
    } else if (dataId != 0) {  // 0 would match every row
        std::vector<std::unique_ptr<SyncItem>> rows;
        SyncJournal::query(store, SyncJournal::kAnyFlag, SyncJournal::kAnyFlag, operation,
                           SyncJournal::kAnyAnchor, SOURCE_LOCAL, dataId, rows);
        if (!rows.empty()) {
            rows.front()->setAcked(true);
            rows.front()->setMapped(true);
            rows.front()->update();
        }
    }
    if (store == TABLE_TEXT_ANNOTATIONS) {
        if (std::unique_ptr<TextAnnotation> annotation = TextAnnotation::findByRowId(dataId)) {
            annotation->setServerId(serverId);
            annotation->update();
        }
    } else if (store == TABLE_BOOKMARKS) {
        if (std::unique_ptr<Bookmark> bookmark = Bookmark::findByRowId(dataId)) {
            bookmark->setServerId(serverId);
            bookmark->update();
        }
    }
}

void mapStatus(SyncApplyContext* context, int store, int statusCode) {
    EnsureTransaction(context);
    if (statusCode != 200 && statusCode != 418) {
        return;
    }
    SyncMessageBuilder* builder = context->session ? context->session->messageBuilder() : nullptr;
    if (!builder) {
        return;
    }
    for (std::int64_t rowId : builder->mappedRowIds(store)) {
        std::unique_ptr<Statement> statement;
        if (Database::instance()->prepare("update tq_client_sync_items set mapped = 1 where id = ?",
                                          statement) == RC_OK) {
            statement->bindInt64(rowId);
            statement->stepDone();
        }
    }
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
