/*
 * Imports a product list file into the store as locker content in one transaction. Each product
 * gets a locker item with its EAN and a product state row with locker status 1. A failed insert
 * rolls the whole import back.
 */
#include "store/database.h"
#include "store/local_store.h"
#include "store/product_state.h"
#include "sync/locker_service.h"
#include "sync/product_list_reader.h"

namespace {

ResultCode ImportProducts(const ProductList& list) {
    for (const std::unique_ptr<Product>& product : list.products) {
        auto item = std::make_unique<LockerItem>();
        item->setEan(product->ean());
        product->setLockerItem(std::move(item));
        ColumnMap values = {{"locker_status", "1"}, {"product_ean", product->ean()}};
        ProductState state(values);
        // An insert returning 0 has failed; the failure code is taken from the database before
        // anything else runs.
        if (product->insert() == 0 || state.insert() == 0) {
            return Database::instance()->lastFailure();
        }
    }
    return RC_OK;
}

}  // namespace

ResultCode LockerService::importLocker(const std::string& fileName) {
    ProductListReader reader(fileName);
    reader.parseFile();
    const std::unique_ptr<ProductList> list = reader.takeProductList();
    // A file that does not parse yields no list and is reported as RC_OK, with nothing written.
    if (!list) {
        return RC_OK;
    }
    LocalStore* store = LocalStore::instance();
    if (const ResultCode begun = store->beginTransaction(); begun != RC_OK) {
        return begun;
    }
    ResultCode result = ImportProducts(*list);
    if (result == RC_OK) {
        result = store->commitTransaction();
    }
    // This also rolls back when the commit itself fails.
    if (result != RC_OK) {
        store->rollbackTransaction();
    }
    return result;
}
