#pragma once

// The service's side of the sync payloads: readers of the XML inside an item's Data element,
// each used as a child reader of the reply reader (its paths start at the payload's root). A
// payload whose root is not the reader's builds nothing.

#include <memory>

#include "store/bookmark.h"
#include "store/column_map.h"
#include "store/product.h"
#include "store/product_state.h"
#include "store/text_annotation.h"
#include "sync/sax_reader.h"

class LockerItem;

// <LockerItem ...><ProductData><product>...</product></ProductData></LockerItem>: a product
// holding its locker item.
class LockerItemReader : public SaxReader {
public:
    LockerItemReader();
    ~LockerItemReader() override;
    void startElement(const char* name, AttributeList attributes) override;
    void endElement(const char* name) override;

    // The product with its locker item; null when the ProductData held no product.
    std::unique_ptr<Product> takeProduct() { return std::move(product_); }

private:
    ColumnMap attributes_;
    std::unique_ptr<LockerItem> lockerItem_;
    std::unique_ptr<Product> product_;
};

// <LockerStateData ...><ReadingPosition .../><LendingData .../></LockerStateData>
class LockerStateDataReader : public SaxReader {
public:
    void startElement(const char* name, AttributeList attributes) override;
    void endElement(const char* name) override;
    std::unique_ptr<ProductState> takeState() { return std::move(state_); }

private:
    ColumnMap stateAttributes_;
    ColumnMap positionAttributes_;
    ColumnMap lendingAttributes_;
    std::unique_ptr<ProductState> state_;
};

// <Bookmark Id Ean StartAbs ... />
class BookmarkReader : public SaxReader {
public:
    void startElement(const char* name, AttributeList attributes) override;
    void endElement(const char* name) override;
    std::unique_ptr<Bookmark> takeBookmark() { return std::move(bookmark_); }

private:
    ColumnMap attributes_;
    std::unique_ptr<Bookmark> bookmark_;
};

// <AnnotationItem><Id/><Created/><ProductId/><Position><AbsOffset/><Length/></Position>
// <Content/></AnnotationItem>
class AnnotationItemReader : public SaxReader {
public:
    void startElement(const char* name, AttributeList attributes) override;
    void endElement(const char* name) override;
    std::unique_ptr<TextAnnotation> takeAnnotation() { return std::move(annotation_); }

private:
    std::unique_ptr<TextAnnotation> annotation_;
};
