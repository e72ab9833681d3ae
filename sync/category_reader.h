#pragma once

// The "category" element of a product's "categories" element (the last one when there are
// several).

#include <memory>
#include <string>

#include "store/category.h"
#include "sync/sax_reader.h"

class CategoryReader : public SaxReader {
public:
    void startElement(const char* name, AttributeList attributes) override;
    void endElement(const char* name) override;

    std::unique_ptr<Category> takeCategory() { return std::move(category_); }

private:
    int id_ = 0;
    std::string name_;
    std::string parameterType_;
    std::unique_ptr<Category> category_;
};
