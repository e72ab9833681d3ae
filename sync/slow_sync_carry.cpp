#include "sync/slow_sync_carry.h"

#include <memory>

#include "foundation/conversions.h"
#include "store/product_state.h"
#include "store/sync_journal.h"

void SlowSyncCarry::collect() {
    pending_.clear();
    std::vector<std::unique_ptr<SyncItem>> rows;
    SyncJournal::query(TABLE_PRODUCT_STATES, 0, SyncJournal::kAnyFlag, SyncJournal::kAnyOperation,
                       SyncJournal::kAnyAnchor, SOURCE_LOCAL, SyncJournal::kAnyDataId, rows);
    for (const auto& row : rows) {
        if (row->operation() != OPERATION_REPLACE) {
            continue;
        }
        std::unique_ptr<ProductState> state = ProductState::findByRowId(row->dataId());
        if (!state || state->productEan().empty()) {
            continue;
        }
        pending_.push_back(
            {state->productEan(), state->readingPosition(), state->rating(), row->modified()});
    }
}

void SlowSyncCarry::restore() {
    for (const PendingState& change : pending_) {
        std::unique_ptr<ProductState> state = ProductState::findByProductEan(change.ean);
        if (!state || state->readingPositionTimestamp() > change.changedAt) {
            continue;  // the book left the locker, or the service has a newer position
        }
        state->setReadingPosition(change.readingPosition);
        state->setRating(static_cast<int>(change.rating));
        state->update();
        SyncJournal::addLocalChange(TABLE_PRODUCT_STATES, state->id(), "", OPERATION_REPLACE,
                                    state->deliveryId());
    }
    pending_.clear();
}
