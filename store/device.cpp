/*
 * Converts the account and device record between a column map and its fields, writing the base
 * record's columns before its own with last_sync as decimal text, and loads the stored row through
 * the local store with empty criteria.
 */
#include "store/device.h"

#include "foundation/conversions.h"
#include "store/local_store.h"

Device::Device(const ColumnMap& row) {
    ColumnMap copy = row;
    id_ = StringToInt64(copy["id"]);
    email_ = copy["email"];
    password_ = copy["password"];
    lastSync_ = StringToInt64(copy["last_sync"]);
    deviceId_ = copy["device_id"];
    deviceName_ = copy["device_name"];
}

void Device::toMap(ColumnMap& map) const {
    Record::toMap(map);
    map["email"] = email_;
    map["password"] = password_;
    map["last_sync"] = Int64ToString(lastSync_);
    map["device_id"] = deviceId_;
    map["device_name"] = deviceName_;
}

std::unique_ptr<Device> Device::loadCurrent() {
    ColumnMap row;
    ColumnMap criteria;
    LocalStore::instance()->find(TABLE_DEVICE, row, criteria);
    return std::make_unique<Device>(row);
}
