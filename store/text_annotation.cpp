/*
 * Reads and writes a text annotation: from a result row by column name, to and from a column map
 * of texts, and by row id through the FindByRowId template with this table's number. Record
 * handles the common columns before the six annotation fields.
 */
#include "store/text_annotation.h"

#include "foundation/conversions.h"
#include "store/find_by_rowid.h"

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

// operator[] inserts an empty entry for each missing key, hence the non-const map; an absent color
// therefore goes through StringToInt as empty text.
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
