// Bookmark, TextAnnotation and Device: small records over their own tables.

#include <string>

#include "foundation/conversions.h"
#include "store/bookmark.h"
#include "store/database.h"
#include "store/device.h"
#include "store/local_store.h"
#include "store/text_annotation.h"

namespace {

// Runs "select * from <table> where rowid = <rowid>" and builds the record from its row.
template <typename RecordType>
std::unique_ptr<RecordType> FindByRowId(TableId table, std::int64_t rowid) {
    // rowid is a number and goes in as decimal text; a rowid is unique, so the loop below keeps at
    // most one record.
    const std::string sql = std::string("select * from ") + TableNameOf(table) +
                            " where rowid = " + Int64ToString(rowid);
    std::unique_ptr<Statement> statement;
    // A failed prepare and an absent row both yield null.
    if (Database::instance()->prepare(sql, statement) != RC_OK) {
        return nullptr;
    }
    std::unique_ptr<RecordType> found;
    while (statement->step()) {
        found = std::make_unique<RecordType>(*statement);
    }
    return found;
}

}  // namespace

// Record(row) reads the id and times. The other fields are read by column name, and
// Statement::columnByName falls back to column 0 for a name the result lacks.
Bookmark::Bookmark(Statement& row)
    : Record(row),
      productEan_(row.columnText("product_ean")),
      position_(row.columnText("position")),
      serverId_(row.columnText("server_id")) {}

void Bookmark::toMap(ColumnMap& map) const {
    Record::toMap(map);
    map["server_id"] = serverId_;
    map["product_ean"] = productEan_;
    map["position"] = position_;
}

void Bookmark::fromMap(ColumnMap& map) {
    serverId_ = map["server_id"];
    productEan_ = map["product_ean"];
    position_ = map["position"];
}

std::unique_ptr<Bookmark> Bookmark::findByRowId(std::int64_t rowid) {
    return FindByRowId<Bookmark>(TABLE_BOOKMARKS, rowid);
}

TextAnnotation::TextAnnotation(Statement& row)
    : Record(row),
      position_(row.columnText("position")),
      positionEnd_(row.columnText("position_end")),
      content_(row.columnText("content")),
      productEan_(row.columnText("product_ean")),
      serverId_(row.columnText("server_id")),
      color_(row.columnInt64("color")) {}

void TextAnnotation::toMap(ColumnMap& map) const {
    Record::toMap(map);
    map["product_ean"] = productEan_;
    map["server_id"] = serverId_;
    map["content"] = content_;
    map["position"] = position_;
    map["position_end"] = positionEnd_;
    map["color"] = Int64ToString(color_);
}

void TextAnnotation::fromMap(ColumnMap& map) {
    Record::fromMap(map);
    productEan_ = map["product_ean"];
    serverId_ = map["server_id"];
    content_ = map["content"];
    position_ = map["position"];
    positionEnd_ = map["position_end"];
    color_ = StringToInt(map["color"]);
}

std::unique_ptr<TextAnnotation> TextAnnotation::findByRowId(std::int64_t rowid) {
    return FindByRowId<TextAnnotation>(TABLE_TEXT_ANNOTATIONS, rowid);
}

Device::Device(const ColumnMap& row) {
    // ColumnMap's operator[] adds missing keys, so the lookups run on a copy of the const row; a
    // missing key reads as empty text or 0. The base default constructor stamps created and
    // modified with now, and neither is taken from the row.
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
    // The id that find returns is ignored. The device is built from whatever find left in row, and
    // a row that find did not fill gives empty fields and id 0.
    LocalStore::instance()->find(TABLE_DEVICE, row, criteria);
    return std::make_unique<Device>(row);
}
