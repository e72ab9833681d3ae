// libFuzzer target: the product-list reader on arbitrary bytes, fed in two chunks, and the
// products it builds turned into their row columns.

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>

#include "sync/product_list_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const size_t half = size / 2;
    ProductListReader reader;
    reader.parseBuffer(bytes, half);
    reader.parseBuffer(bytes + half, size - half);
    const std::unique_ptr<ProductList> list = reader.takeProductList();
    if (list) {
        for (const std::unique_ptr<Product>& product : list->products) {
            ColumnMap row;
            product->toMap(row);
        }
    }
    return 0;
}
