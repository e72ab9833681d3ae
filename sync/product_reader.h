#pragma once

// The "product" elements of the web service's product XML, each built into the product class
// that its format code chooses. Serves as a child reader: inside a product list, and inside a
// locker item of a sync payload.

#include <memory>
#include <string>
#include <vector>

#include "store/product.h"
#include "sync/sax_reader.h"

class ProductReader : public SaxReader {
public:
    void startElement(const char* name, AttributeList attributes) override;
    void endElement(const char* name) override;

    // The products built so far, in document order; the caller takes them.
    ProductVector& products() { return products_; }

    // The class of a format code, compared exactly: "D8"/"D9", "DX"/"DY", else standard.
    static std::unique_ptr<Product> createForFormatCode(const std::string& formatCode);
    // A price as the service writes it, cut two characters after its point; "" without a point.
    static std::string priceText(const std::string& text);

private:
    void startProduct();
    void buildProduct();
    void takeChildResults();
    bool readField();
    bool readRetailDetail();

    ColumnMap fields_;
    ContributorList contributors_;
    std::vector<Category> categories_;
    std::vector<std::string> titles_;
    RetailDetails retailDetails_;
    std::unique_ptr<ProductImage> thumbImage_;
    std::unique_ptr<ProductImage> coverImage_;
    bool is3gwl_ = false;
    bool sideloaded_ = false;
    std::string localFilename_;
    ProductVector products_;
};
