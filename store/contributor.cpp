/*
 * Writes a contributor into the column map, stores it by finding or adding the row with its names
 * and job, and builds a display name from whichever names are present.
 */
#include "store/contributor.h"

void Contributor::toMap(ColumnMap& map) const {
    Record::toMap(map);
    map["firstname"] = firstname_;
    map["lastname"] = lastname_;
    map["job"] = job_;
}

std::int64_t Contributor::insert() {
    ColumnMap criteria;
    toMap(criteria);
    ColumnMap row;
    // The id of the found or newly added row is kept and returned.
    id_ = Record::findOrInsert(TABLE_CONTRIBUTOR, row, criteria);
    return id_;
}

std::string Contributor::displayName() const {
    if (!firstname_.empty() && !lastname_.empty()) {
        return firstname_ + " " + lastname_;
    }
    if (!firstname_.empty()) {
        return firstname_;
    }
    if (!lastname_.empty()) {
        return lastname_;
    }
    return "Anonymous";
}
