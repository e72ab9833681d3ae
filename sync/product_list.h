#pragma once

// A product-list response of the web service: its products in document order and the paging
// numbers of its "list" element (0 when absent).

#include "store/product.h"

struct ProductList {
    ProductVector products;
    int total = 0;
    int offset = 0;
    int pageSize = 0;
};
