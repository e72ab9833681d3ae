#pragma once

// A reading location that the user marked in a book. Bookmarks reach the device from the sync
// service; their position texts are stored and sent back as received.

#include <memory>
#include <string>

#include "store/record.h"

class Bookmark : public Record {
public:
    Bookmark() = default;
    explicit Bookmark(Statement& row);

    // "server_id", "product_ean", "position" after the times.
    void toMap(ColumnMap& map) const override;
    // Only the three texts: created and modified keep their values.
    void fromMap(ColumnMap& map) override;
    TableId tableId() const override { return TABLE_BOOKMARKS; }

    static std::unique_ptr<Bookmark> findByRowId(std::int64_t rowid);

    const std::string& productEan() const { return productEan_; }
    void setProductEan(std::string ean) { productEan_ = std::move(ean); }
    const std::string& position() const { return position_; }
    void setPosition(std::string position) { position_ = std::move(position); }
    const std::string& serverId() const { return serverId_; }
    void setServerId(std::string serverId) { serverId_ = std::move(serverId); }

private:
    std::string productEan_;
    std::string position_;
    std::string serverId_;
};
