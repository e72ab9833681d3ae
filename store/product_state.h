#pragma once

// What the user did with a product (reading position, rating) and what the service says about it
// (locker status, delivery id, lending data): one row per product, tied to the product by its
// locker-item EAN.

#include <cstdint>
#include <memory>
#include <string>

#include "store/record.h"

class ProductState : public Record {
public:
    ProductState() = default;
    // A row of the states table: the times and id, then readRow.
    explicit ProductState(Statement& row);
    // The empty state, then fromMap; the times stay those of construction.
    explicit ProductState(ColumnMap& map);

    // Reads the state columns of a row by name (not id and times).
    void readRow(Statement& row) override;
    // Reads the state fields from text; "lendable" only from the exact text "1".
    void fromMap(ColumnMap& map) override;
    // The times and every state column; last_download is never stored.
    void toMap(ColumnMap& map) const override;
    TableId tableId() const override { return TABLE_PRODUCT_STATES; }

    static std::unique_ptr<ProductState> findByProductEan(const std::string& ean);
    static std::unique_ptr<ProductState> findByRowId(std::int64_t rowid);
    static std::unique_ptr<ProductState> findByDeliveryId(std::int64_t deliveryId);
    // The state of a listing row that carries its state columns, with id and times under
    // "state_id", "state_created" and "state_modified".
    static std::unique_ptr<ProductState> fromListingRow(Statement& row);

    // Stores a change made on the device and, unless the product is sideloaded or `journal` is
    // false, journals it for the next synchronisation; both commit together or not at all.
    // Waits for a transaction that another thread holds. RC_OK, the journal's refusal (for
    // instance RC_CHANGE_DROPPED) or RC_DB_ERROR, the last two with nothing changed.
    ResultCode saveLocalChange(bool journal = true);

    std::string productEan() const { return productEan_; }
    void setProductEan(std::string ean) { productEan_ = std::move(ean); }
    std::string readingPosition() const { return readingPosition_; }
    void setReadingPosition(std::string position) { readingPosition_ = std::move(position); }
    std::int64_t readingPositionTimestamp() const { return readingPositionTimestamp_; }
    void setReadingPositionTimestamp(std::int64_t time) { readingPositionTimestamp_ = time; }
    std::int64_t rating() const { return rating_; }
    void setRating(int rating) { rating_ = rating; }
    int lockerStatus() const { return lockerStatus_; }
    void setLockerStatus(int status) { lockerStatus_ = status; }
    std::int64_t lastDownload() const { return lastDownload_; }
    void setLastDownload(std::int64_t time) { lastDownload_ = time; }
    const std::string& deliveryId() const { return deliveryId_; }
    void setDeliveryId(std::string deliveryId) { deliveryId_ = std::move(deliveryId); }
    bool isLendable() const { return lendable_; }
    void setLendable(bool lendable) { lendable_ = lendable; }
    const std::string& lendId() const { return lendId_; }
    void setLendId(std::string lendId) { lendId_ = std::move(lendId); }
    int lendingState() const { return lendingState_; }
    void setLendingState(int state) { lendingState_ = state; }
    std::int64_t offerExpires() const { return offerExpires_; }
    void setOfferExpires(std::int64_t time) { offerExpires_ = time; }
    std::int64_t lendStarted() const { return lendStarted_; }
    void setLendStarted(std::int64_t time) { lendStarted_ = time; }
    std::int64_t lendExpires() const { return lendExpires_; }
    void setLendExpires(std::int64_t time) { lendExpires_ = time; }
    const std::string& lendee() const { return lendee_; }
    void setLendee(std::string lendee) { lendee_ = std::move(lendee); }
    const std::string& lender() const { return lender_; }
    void setLender(std::string lender) { lender_ = std::move(lender); }
    const std::string& applicationData() const { return applicationData_; }
    void setApplicationData(std::string data) { applicationData_ = std::move(data); }

private:
    std::string productEan_;
    std::string readingPosition_;
    std::int64_t readingPositionTimestamp_ = 0;
    std::int64_t rating_ = 0;
    int lockerStatus_ = 0;
    std::int64_t lastDownload_ = 0;
    std::string deliveryId_;
    bool lendable_ = false;
    std::string lendId_;
    int lendingState_ = 0;
    std::int64_t offerExpires_ = 0;
    std::int64_t lendStarted_ = 0;
    std::int64_t lendExpires_ = 0;
    std::string lendee_;
    std::string lender_;
    std::string applicationData_;
};
