#include "store/product_state.h"
#include "sync/locker_service.h"
#include "sync/product_list_reader.h"

ResultCode LockerService::importLocker(const std::string& fileName) {
    ProductListReader reader(fileName);
    reader.parseFile();
    const std::unique_ptr<ProductList> list = reader.takeProductList();
    if (!list) {
        return RC_OK;
    }
    for (const std::unique_ptr<Product>& product : list->products) {
        auto item = std::make_unique<LockerItem>();
        item->setEan(product->ean());
        product->setLockerItem(std::move(item));
        product->insert();
        ColumnMap values = {{"locker_status", "1"}, {"product_ean", product->ean()}};
        ProductState state(values);
        state.insert();
    }
    return RC_OK;
}
