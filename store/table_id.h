#pragma once

// The stored tables by number; the same numbers are the data types of sync journal rows.

enum TableId : int {
    TABLE_PRODUCTS = 1,
    TABLE_DEVICE = 2,
    TABLE_TEXT_ANNOTATIONS = 3,
    TABLE_SOFTWARE_VERSION = 4,  // named, but no table of this name exists
    TABLE_SYNC_ITEMS = 5,
    TABLE_CONTRIBUTOR = 6,
    TABLE_PRODUCT_CONTRIBUTOR = 7,
    TABLE_PRODUCT_STATES = 8,
    TABLE_BOOKMARKS = 9,
    TABLE_LOCAL_KEY_VALUE = 10,
};

// The table's name, or null for a number outside 1 to 10.
const char* TableNameOf(int table);
