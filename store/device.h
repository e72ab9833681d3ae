#pragma once

// The single account and device row of the registered user, holding the synchronisation anchor.
// The password column holds only what the sign-in code gives it, which is protected text,
// never the password in clear.

#include <cstdint>
#include <memory>
#include <string>

#include "store/record.h"

class Device : public Record {
public:
    // From a row map: id, texts and last sync; created and modified are the time of loading.
    explicit Device(const ColumnMap& row);

    // "email", "password", "last_sync", "device_id", "device_name" after the times.
    void toMap(ColumnMap& map) const override;
    TableId tableId() const override { return TABLE_DEVICE; }

    // The first row of the table; an empty table gives an unregistered device with id 0.
    static std::unique_ptr<Device> loadCurrent();

    const std::string& email() const { return email_; }
    void setEmail(std::string email) { email_ = std::move(email); }
    std::string password() const { return password_; }
    void setPassword(std::string password) { password_ = std::move(password); }
    std::string deviceId() const { return deviceId_; }
    void setDeviceId(std::string deviceId) { deviceId_ = std::move(deviceId); }
    const std::string& deviceName() const { return deviceName_; }
    void setDeviceName(std::string deviceName) { deviceName_ = std::move(deviceName); }
    // Anchor of the last synchronisation that committed, Unix seconds; 0 before the first.
    std::int64_t lastSync() const { return lastSync_; }
    void setLastSync(std::int64_t lastSync) { lastSync_ = lastSync; }

private:
    std::string email_;
    std::string password_;
    std::string deviceId_;
    std::string deviceName_;
    std::int64_t lastSync_ = 0;
};
