/*
 * Builds Product objects from "product" elements, and one reader serves every product of a list. A
 * product start clears the per-product members. While the product is open, contributor, category
 * and image sub-trees go to child readers, and other element ends store their text in fields_,
 * titles_, retailDetails_ or the flags. At the product's end, buildProduct makes the class its
 * format_code chooses, fills it from these members and appends it to products_. Paths begin at
 * "/product" because the parent reader sees the enclosing element.
 */
#include "sync/product_reader.h"

#include <cstdlib>
#include <utility>

#include "foundation/conversions.h"
#include "sync/category_reader.h"
#include "sync/contributor_reader.h"
#include "sync/image_element_reader.h"

namespace {

// Product elements whose text goes into the fields map under the element's own name.
constexpr const char* kFieldElements[] = {
    "ean",
    "isbn",
    "available_for_sale",
    "product_display_flag",
    "product_code",
    "is_browseable",
    "format_code",
    "is_free_product",
    "file_size",
    "is_loanable",
    "age_range",
    "page_count",
    "subscription_ean",
    "is_subscription",
    "current_issue_date",
    "publisher",
    "published_date",
    "customer_review_count",
    "synopsis",
};

}  // namespace

std::unique_ptr<Product> ProductReader::createForFormatCode(const std::string& formatCode) {
    if (formatCode == "D8" || formatCode == "D9") {
        return std::make_unique<PeriodicalProductD8>();
    }
    if (formatCode == "DX" || formatCode == "DY") {
        return std::make_unique<PeriodicalProductDX>();
    }
    // Any other code, including "" for a product without format_code, gives a StandardProduct.
    return std::make_unique<StandardProduct>();
}

// With "12.999" the point is at 2 and substr(0, 5) gives "12.99". With "12.5" the cut runs past
// the end and keeps "12.5".
std::string ProductReader::priceText(const std::string& text) {
    const size_t point = text.find('.');
    if (point == std::string::npos) {
        return std::string();
    }
    return text.substr(0, point + 3);
}

void ProductReader::startElement(const char* name, AttributeList attributes) {
    pushPath(name);
    if (forwardStart(name, attributes)) {
        return;
    }
    // Each child is made at the start of its sub-tree, so it sees only the elements inside it.
    if (pathIs("/product/contributors")) {
        setChild(std::make_unique<ContributorReader>());
    } else if (pathIs("/product/categories")) {
        setChild(std::make_unique<CategoryReader>());
    } else if (pathIs("/product/images")) {
        setChild(std::make_unique<ImageElementReader>());
    } else if (pathIs("/product")) {
        // Clearing here keeps one product's values from reaching the next, since the members are
        // reused.
        startProduct();
    }
}

void ProductReader::startProduct() {
    fields_.clear();
    contributors_.clear();
    categories_.clear();
    titles_.clear();
    thumbImage_.reset();
    coverImage_.reset();
    is3gwl_ = false;
    sideloaded_ = false;
    localFilename_.clear();
    retailDetails_ = RetailDetails();
}

void ProductReader::endElement(const char* name) {
    if (pathIs("/product/contributors") || pathIs("/product/categories") ||
        pathIs("/product/images")) {
        // The child is taken here, before popPath, so later events reach this reader again.
        takeChildResults();
    } else if (pathIs("/product/titles/title") || pathIs("/product/titles/subtitle")) {
        // Titles and subtitles share one list, in document order.
        titles_.push_back(text());
    } else if (readField() || readRetailDetail()) {
    } else if (pathIs("/product/is_3gwl")) {
        is3gwl_ = ParseBool(text());
    } else if (pathIs("/product/single_issue_ean")) {
        // Stored under a key other than its element name.
        fields_["current_issue_ean"] = text();
    } else if (pathIs("/product/sideloaded")) {
        // Any nonzero integer is true; text that is not a number gives false.
        sideloaded_ = std::atoi(text().c_str()) != 0;
    } else if (pathIs("/product/local_filename")) {
        localFilename_ = text();
    } else if (pathIs("/product")) {
        buildProduct();
    } else {
        // Without a child, the end of an element this reader does not know is dropped.
        forwardEnd(name);
    }
    popPath();
}

void ProductReader::takeChildResults() {
    std::unique_ptr<SaxReader> child = takeChild();
    if (auto* contributors = dynamic_cast<ContributorReader*>(child.get())) {
        // The contributors of a later sub-tree replace those of an earlier one, while each
        // categories sub-tree appends at most one category.
        contributors_ = contributors->contributors();
    } else if (auto* categories = dynamic_cast<CategoryReader*>(child.get())) {
        if (std::unique_ptr<Category> category = categories->takeCategory()) {
            categories_.push_back(*category);
        }
    } else if (auto* images = dynamic_cast<ImageElementReader*>(child.get())) {
        thumbImage_ = images->takeThumbImage();
        coverImage_ = images->takeCoverImage();
    }
}

bool ProductReader::readField() {
    // Built once, on the first call, and shared by every reader.
    static const std::vector<std::pair<std::string, std::string>> kFieldPaths = [] {
        std::vector<std::pair<std::string, std::string>> paths;
        for (const char* field : kFieldElements) {
            paths.emplace_back(std::string("/product/") + field, field);
        }
        return paths;
    }();
    for (const auto& [fieldPath, field] : kFieldPaths) {
        if (pathIs(fieldPath)) {
            fields_[field] = text();
            return true;
        }
    }
    return false;
}

bool ProductReader::readRetailDetail() {
    if (pathIs("/product/retail_details/sample_ean")) {
        retailDetails_.sampleEan = text();
    } else if (pathIs("/product/retail_details/rating_count")) {
        retailDetails_.ratingCount = std::atoi(text().c_str());
    } else if (pathIs("/product/retail_details/sales_rank")) {
        retailDetails_.salesRank = std::atoi(text().c_str());
    } else if (pathIs("/product/retail_details/list_price")) {
        // A price without a point leaves the value set at product start.
        if (text().find('.') != std::string::npos) {
            retailDetails_.listPrice = priceText(text());
        }
    } else if (pathIs("/product/retail_details/online_price")) {
        if (text().find('.') != std::string::npos) {
            retailDetails_.onlinePrice = priceText(text());
        }
    } else if (pathIs("/product/retail_details/average_rating")) {
        retailDetails_.averageRating = static_cast<float>(std::atof(text().c_str()));
    } else if (pathIs("/product/promotion")) {
        retailDetails_.promotion = text();
    } else {
        return false;
    }
    return true;
}

void ProductReader::buildProduct() {
    const auto formatCode = fields_.find("format_code");
    std::unique_ptr<Product> product =
        createForFormatCode(formatCode == fields_.end() ? std::string() : formatCode->second);
    product->setContributors(contributors_);
    product->setTitles(titles_);
    // fromMap gets a copy, so whatever it does to the map leaves fields_ as read.
    ColumnMap fields = fields_;
    product->fromMap(fields);
    // Set again after fromMap, so the product ends with the list from the contributors sub-tree.
    product->setContributors(contributors_);
    product->setCategories(categories_);
    product->setIs3gwl(is3gwl_);
    product->setRetailDetails(std::make_unique<RetailDetails>(retailDetails_));
    // The images move out, so these members stay null until a later product sets them.
    product->setThumbImage(std::move(thumbImage_));
    product->setCoverImage(std::move(coverImage_));
    product->setSideloaded(sideloaded_);
    product->setLocalFilename(localFilename_);
    products_.push_back(std::move(product));
}
