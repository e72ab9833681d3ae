#pragma once

// How the user holds a product at the service (order, delivery id, sample flag). Not a record of
// its own: nine columns of the products row, written with the product.

#include <cstdint>
#include <string>

#include "store/column_map.h"

class Statement;

class LockerItem {
public:
    LockerItem() = default;

    // Reads the nine locker-item columns of a listing row by name.
    void readRow(Statement& row);
    // Adds the nine "locker_item_*" keys.
    void toMap(ColumnMap& map) const;

    const std::string& ean() const { return ean_; }
    void setEan(std::string ean) { ean_ = std::move(ean); }
    std::int64_t dateAdded() const { return dateAdded_; }
    void setDateAdded(std::int64_t dateAdded) { dateAdded_ = dateAdded; }
    bool downloadStatus() const { return downloadStatus_; }
    void setDownloadStatus(bool downloadStatus) { downloadStatus_ = downloadStatus; }
    const std::string& orderNumber() const { return orderNumber_; }
    void setOrderNumber(std::string orderNumber) { orderNumber_ = std::move(orderNumber); }
    bool isSample() const { return sample_; }
    void setSample(bool sample) { sample_ = sample; }
    const std::string& deliveryId() const { return deliveryId_; }
    void setDeliveryId(std::string deliveryId) { deliveryId_ = std::move(deliveryId); }
    const std::string& categoryName() const { return categoryName_; }
    void setCategoryName(std::string categoryName) { categoryName_ = std::move(categoryName); }
    const std::string& purchaseStatus() const { return purchaseStatus_; }
    void setPurchaseStatus(std::string purchaseStatus) {
        purchaseStatus_ = std::move(purchaseStatus);
    }
    const std::string& whiteLabelPartnerId() const { return whiteLabelPartnerId_; }
    void setWhiteLabelPartnerId(std::string id) { whiteLabelPartnerId_ = std::move(id); }

private:
    std::string ean_;
    std::int64_t dateAdded_ = 0;
    bool downloadStatus_ = false;
    std::string orderNumber_;
    bool sample_ = false;
    std::string deliveryId_;
    std::string categoryName_;
    std::string purchaseStatus_;
    std::string whiteLabelPartnerId_;
};
