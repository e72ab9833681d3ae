/*
 * Reads a bookmark from a result row, converts it to and from the column map, and looks one up by
 * row id.
 */
#include "store/bookmark.h"

#include "store/find_by_rowid.h"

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

// A key missing from the map is added empty by operator[], which clears that field.
void Bookmark::fromMap(ColumnMap& map) {
    serverId_ = map["server_id"];
    productEan_ = map["product_ean"];
    position_ = map["position"];
}

std::unique_ptr<Bookmark> Bookmark::findByRowId(std::int64_t rowid) {
    return FindByRowId<Bookmark>(TABLE_BOOKMARKS, rowid);
}
