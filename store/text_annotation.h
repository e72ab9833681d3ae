#pragma once

// A marked text range in a book, with an optional note and a colour; received from the sync
// service and stored as received.

#include <cstdint>
#include <memory>
#include <string>

#include "store/record.h"

class TextAnnotation : public Record {
public:
    TextAnnotation() = default;
    explicit TextAnnotation(Statement& row);

    void toMap(ColumnMap& map) const override;
    // The times (Record::fromMap), then the six fields.
    void fromMap(ColumnMap& map) override;
    TableId tableId() const override { return TABLE_TEXT_ANNOTATIONS; }

    static std::unique_ptr<TextAnnotation> findByRowId(std::int64_t rowid);

    const std::string& position() const { return position_; }
    void setPosition(std::string position) { position_ = std::move(position); }
    const std::string& positionEnd() const { return positionEnd_; }
    void setPositionEnd(std::string positionEnd) { positionEnd_ = std::move(positionEnd); }
    const std::string& content() const { return content_; }
    void setContent(std::string content) { content_ = std::move(content); }
    const std::string& productEan() const { return productEan_; }
    void setProductEan(std::string ean) { productEan_ = std::move(ean); }
    const std::string& serverId() const { return serverId_; }
    void setServerId(std::string serverId) { serverId_ = std::move(serverId); }
    std::int64_t color() const { return color_; }
    void setColor(std::int64_t color) { color_ = color; }

private:
    std::string position_;
    std::string positionEnd_;
    std::string content_;
    std::string productEan_;
    std::string serverId_;
    std::int64_t color_ = 0;
};
