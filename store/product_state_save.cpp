#include "foundation/conversions.h"
#include "store/local_store.h"
#include "store/product.h"
#include "store/product_state.h"
#include "store/sync_journal.h"

ResultCode ProductState::saveLocalChange(bool journal) {
    LocalStore* store = LocalStore::instance();
    // The begin waits while another thread's transaction (a synchronisation) is open, so this
    // save neither joins nor ends it.
    if (store->beginTransaction() != RC_OK) {
        return RC_DB_ERROR;
    }
    if (const ResultCode updated = update(); updated != RC_OK) {
        store->rollbackTransaction();
        return updated;
    }
    const std::unique_ptr<Product> product = Product::findByEan(productEan_);
    // Sideloaded books never reach the journal.
    if (journal && !(product && product->isSideloaded())) {
        const ResultCode journaled = SyncJournal::addLocalChange(
            TABLE_PRODUCT_STATES, id(), std::string(), OPERATION_REPLACE, deliveryId_);
        if (journaled != RC_OK) {
            store->rollbackTransaction();
            return journaled;
        }
    }
    if (const ResultCode committed = store->commitTransaction(); committed != RC_OK) {
        store->rollbackTransaction();
        return committed;
    }
    return RC_OK;
}
