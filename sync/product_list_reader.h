#pragma once

// A product-list response of the web service ("response" with "products" and "list"), read from
// a file (the first-run import) or from memory.

#include <memory>
#include <string>

#include "sync/product_list.h"
#include "sync/sax_reader.h"

class ProductListReader : public SaxReader {
public:
    // Push form, fed by parseString / parseBuffer.
    ProductListReader() = default;
    // File form, read by parseFile.
    explicit ProductListReader(std::string fileName) : SaxReader(std::move(fileName)) {}

    void startElement(const char* name, AttributeList attributes) override;
    void endElement(const char* name) override;

    // The list, or null when the document had no "response" element. The products reach it at
    // the end of "products", so a document broken before that end lists none.
    std::unique_ptr<ProductList> takeProductList() { return std::move(list_); }

private:
    std::unique_ptr<ProductList> list_;
};
