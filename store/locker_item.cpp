/*
 * Copies the nine locker-item fields between a listing row, read column by column by name, and a
 * column map under the same "locker_item_*" keys, so these fields leave and return with the
 * product's row.
 */
#include "store/locker_item.h"

#include "foundation/conversions.h"
#include "store/statement.h"

void LockerItem::readRow(Statement& row) {
    ean_ = row.columnText("locker_item_ean");
    orderNumber_ = row.columnText("locker_item_order_number");
    deliveryId_ = row.columnText("locker_item_delivery_id");
    categoryName_ = row.columnText("locker_item_category_name");
    purchaseStatus_ = row.columnText("locker_item_purchase_status");
    whiteLabelPartnerId_ = row.columnText("locker_item_white_label_partner_id");
    dateAdded_ = row.columnInt64("locker_item_date_added");
    // The flags come back as integers: any non-zero value, not only 1, reads as true.
    downloadStatus_ = row.columnInt64("locker_item_download_status") != 0;
    sample_ = row.columnInt64("locker_item_sample") != 0;
}

void LockerItem::toMap(ColumnMap& map) const {
    map["locker_item_ean"] = ean_;
    map["locker_item_date_added"] = Int64ToString(dateAdded_);
    map["locker_item_download_status"] = BoolToString(downloadStatus_);
    map["locker_item_order_number"] = orderNumber_;
    map["locker_item_sample"] = BoolToString(sample_);
    map["locker_item_delivery_id"] = deliveryId_;
    map["locker_item_category_name"] = categoryName_;
    map["locker_item_purchase_status"] = purchaseStatus_;
    map["locker_item_white_label_partner_id"] = whiteLabelPartnerId_;
}
