/*
 * Parses one category element through path callbacks. Opening it clears the fields, its children
 * fill them as they close, and closing it replaces any earlier Category with a new one.
 */
#include "sync/category_reader.h"

#include <cstdlib>

void CategoryReader::startElement(const char* name, AttributeList) {
    pushPath(name);
    if (pathIs("/category")) {
        id_ = 0;
        name_.clear();
        parameterType_.clear();
    }
}

void CategoryReader::endElement(const char*) {
    if (pathIs("/category/parameter_type")) {
        parameterType_ = text();
    } else if (pathIs("/category/id")) {
        // atoi gives 0 for text that is not a number.
        id_ = std::atoi(text().c_str());
    } else if (pathIs("/category/name")) {
        name_ = text();
    } else if (pathIs("/category")) {
        category_ = std::make_unique<Category>(id_, name_, parameterType_);
    }
    popPath();
}
