/*
 * Reads a product-list response into a ProductList. The first "response" start creates the list. A
 * ProductReader child handles the "products" sub-tree, and its products move in at that sub-tree's
 * end. The paging numbers come from the text of the "list" elements at their ends.
 */
#include "sync/product_list_reader.h"

#include <cstdlib>

#include "sync/product_reader.h"

void ProductListReader::startElement(const char* name, AttributeList attributes) {
    pushPath(name);
    if (forwardStart(name, attributes)) {
        return;
    }
    if (pathIs("/response/products")) {
        setChild(std::make_unique<ProductReader>());
    } else if (pathIs("/response") && !list_) {
        list_ = std::make_unique<ProductList>();
    }
}

void ProductListReader::endElement(const char* name) {
    if (pathIs("/response/products")) {
        std::unique_ptr<SaxReader> child = takeChild();
        auto* products = dynamic_cast<ProductReader*>(child.get());
        if (products && list_) {
            list_->products = std::move(products->products());
        }
    } else if (pathIs("/response/list/offset")) {
        if (list_) {
            // atoi reads text that is not a number as 0, so a broken paging value gives 0.
            list_->offset = std::atoi(text().c_str());
        }
    } else if (pathIs("/response/list/page_size")) {
        if (list_) {
            list_->pageSize = std::atoi(text().c_str());
        }
    } else if (pathIs("/response/list/total")) {
        if (list_) {
            list_->total = std::atoi(text().c_str());
        }
    } else {
        forwardEnd(name);
    }
    popPath();
}
