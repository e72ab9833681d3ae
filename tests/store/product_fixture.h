#pragma once

// Products for the library tests: built in code, stored with a locker item of their own EAN and
// a state row (without which no listing shows them).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/product.h"
#include "store/product_state.h"

namespace storetest {

inline ContributorList Authors(const std::vector<std::string>& lastnames) {
    ContributorList contributors;
    for (const std::string& lastname : lastnames) {
        contributors.push_back(std::make_shared<Contributor>("First", lastname, "Author"));
    }
    return contributors;
}

inline std::unique_ptr<Product> MakeBook(const std::string& ean, const std::string& title,
                                         const std::vector<std::string>& lastnames = {}) {
    auto book = std::make_unique<StandardProduct>(
        ean, std::vector<std::string>{title}, Authors(lastnames), "Harbour Press", "About " + title,
        std::make_unique<ProductImage>("http://img/" + ean + "_t.jpg", "thumb", 60, 90),
        std::make_unique<ProductImage>("http://img/" + ean + "_c.jpg", "cover", 300, 450));
    book->setFileSize(1000);
    return book;
}

// Gives the product a locker item of its EAN, inserts it and, unless `withState` is false, a
// state row with that EAN. Returns the product's row id.
inline std::int64_t StoreBook(Product& product, bool withState = true,
                              const std::string& deliveryId = "", int lockerStatus = 1) {
    if (!product.lockerItem()) {
        auto item = std::make_unique<LockerItem>();
        item->setEan(product.ean());
        item->setDeliveryId(deliveryId);
        product.setLockerItem(std::move(item));
    }
    const std::int64_t id = product.insert();
    if (withState) {
        ProductState state;
        state.setProductEan(product.lockerItem()->ean());
        state.setDeliveryId(deliveryId);
        state.setLockerStatus(lockerStatus);
        EXPECT_NE(state.insert(), 0);
    }
    return id;
}

// The EANs of a listing, in order.
inline std::vector<std::string> Eans(const ProductVector& products) {
    std::vector<std::string> eans;
    for (const auto& product : products) {
        eans.push_back(product->ean());
    }
    return eans;
}

}  // namespace storetest
