#pragma once

// One item of the user's library: a book, a periodical (a subscription or one issue) or a
// sideloaded book (one the synchronisation leaves alone). Built from service data by the product
// readers, stored with its contributors, read back by the library queries; a product owns its
// images, locker item, state and retail details, and shares its contributors with whoever holds
// the same list.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/category.h"
#include "store/contributor.h"
#include "store/library_codes.h"
#include "store/locker_item.h"
#include "store/product_image.h"
#include "store/product_state.h"
#include "store/record.h"
#include "store/retail_details.h"

class Product;
using ProductVector = std::vector<std::unique_ptr<Product>>;

class Product : public Record {
public:
    ~Product() override;
    Product(const Product&) = delete;
    Product& operator=(const Product&) = delete;

    // The products row: times, ean, type, contributor_sort (only with contributors), titles,
    // texts, images, numbers, flags and, with a locker item, its nine columns.
    void toMap(ColumnMap& map) const override;
    // Reads the web service's product fields; nothing else changes.
    void fromMap(ColumnMap& map) override;
    // Inserts the row, then each contributor (shared by names and job) and its link. 0 when
    // any of them failed: the row may then stand without its contributors until the caller's
    // transaction is rolled back.
    [[nodiscard]] std::int64_t insert() override;
    TableId tableId() const override { return TABLE_PRODUCTS; }
    virtual int getType() const = 0;

    // The first product whose locker-item EAN is `ean`, or null. Only products with a state row
    // are found.
    static std::unique_ptr<Product> findByEan(const std::string& ean);
    static std::unique_ptr<Product> findByEan(const std::string& ean, int subscriptionFilter);
    static std::unique_ptr<Product> findByDeliveryId(std::int64_t deliveryId);
    static std::unique_ptr<Product> findByRowId(std::int64_t rowid);

    std::string ean() const { return ean_; }
    void setEan(std::string ean) { ean_ = std::move(ean); }
    const std::string& isbn() const { return isbn_; }
    const std::vector<std::string>& titles() const { return titles_; }
    void setTitles(std::vector<std::string> titles) { titles_ = std::move(titles); }
    const ContributorList& contributors() const { return contributors_; }
    void setContributors(ContributorList contributors) { contributors_ = std::move(contributors); }
    const std::vector<Category>& categories() const { return categories_; }
    void setCategories(std::vector<Category> categories) { categories_ = std::move(categories); }
    const std::string& productCode() const { return productCode_; }
    void setProductCode(std::string code) { productCode_ = std::move(code); }
    const std::string& synopsis() const { return synopsis_; }
    void setSynopsis(std::string synopsis) { synopsis_ = std::move(synopsis); }
    const std::string& publisher() const { return publisher_; }
    void setPublisher(std::string publisher) { publisher_ = std::move(publisher); }
    std::int64_t published() const { return published_; }
    void setPublished(std::int64_t published) { published_ = published; }
    const ProductImage* coverImage() const { return coverImage_.get(); }
    void setCoverImage(std::unique_ptr<ProductImage> image) { coverImage_ = std::move(image); }
    const ProductImage* thumbImage() const { return thumbImage_.get(); }
    void setThumbImage(std::unique_ptr<ProductImage> image) { thumbImage_ = std::move(image); }
    std::int64_t fileSize() const { return fileSize_; }
    void setFileSize(std::int64_t size) { fileSize_ = size; }
    bool isFreeProduct() const { return isFreeProduct_; }
    void setIsFreeProduct(bool free) { isFreeProduct_ = free; }
    bool availableForSale() const { return availableForSale_; }
    bool productDisplayFlag() const { return productDisplayFlag_; }
    bool isLoanable() const { return isLoanable_; }
    void setIsLoanable(bool loanable) { isLoanable_ = loanable; }
    bool is3gwl() const { return is3gwl_; }
    void setIs3gwl(bool is3gwl) { is3gwl_ = is3gwl; }
    const std::string& formatCode() const { return formatCode_; }
    const RetailDetails* retailDetails() const { return retailDetails_.get(); }
    void setRetailDetails(std::unique_ptr<RetailDetails> details) {
        retailDetails_ = std::move(details);
    }
    LockerItem* lockerItem() const { return lockerItem_.get(); }
    void setLockerItem(std::unique_ptr<LockerItem> item) { lockerItem_ = std::move(item); }
    // Set by the library queries; nothing stores the state through its product.
    ProductState* productState() const { return productState_.get(); }
    void setProductState(std::unique_ptr<ProductState> state) { productState_ = std::move(state); }
    bool isSideloaded() const { return sideloaded_; }
    void setSideloaded(bool sideloaded) { sideloaded_ = sideloaded; }
    const std::string& localFilename() const { return localFilename_; }
    void setLocalFilename(std::string name) { localFilename_ = std::move(name); }
    void setModified(std::int64_t modified) { modified_ = modified; }

protected:
    Product() = default;
    Product(std::string ean, std::vector<std::string> titles, ContributorList contributors,
            std::string publisher, std::string synopsis, std::unique_ptr<ProductImage> thumb,
            std::unique_ptr<ProductImage> cover);

private:
    std::string ean_;
    std::string isbn_;
    std::vector<std::string> titles_;
    ContributorList contributors_;
    std::vector<Category> categories_;
    std::string productCode_;
    std::string synopsis_;
    std::string publisher_;
    std::int64_t published_ = 0;
    std::unique_ptr<ProductImage> coverImage_;
    std::unique_ptr<ProductImage> thumbImage_;
    std::int64_t fileSize_ = 0;
    bool isFreeProduct_ = false;
    bool availableForSale_ = false;
    bool productDisplayFlag_ = false;
    bool isLoanable_ = false;
    bool is3gwl_ = false;
    std::string formatCode_;
    std::unique_ptr<RetailDetails> retailDetails_;
    std::unique_ptr<LockerItem> lockerItem_;
    std::unique_ptr<ProductState> productState_;
    bool sideloaded_ = false;
    std::string localFilename_;
};

class StandardProduct : public Product {
public:
    StandardProduct() = default;
    StandardProduct(std::string ean, std::vector<std::string> titles, ContributorList contributors,
                    std::string publisher, std::string synopsis,
                    std::unique_ptr<ProductImage> thumb, std::unique_ptr<ProductImage> cover)
        : Product(std::move(ean), std::move(titles), std::move(contributors), std::move(publisher),
                  std::move(synopsis), std::move(thumb), std::move(cover)) {}
    int getType() const override { return PRODUCT_STANDARD; }
};

// A subscription, or one issue of a subscription.
class PeriodicalProduct : public Product {
public:
    // The product's columns, then "subscription_ean", "subscription", "current_issue_ean" and
    // "current_issue_date".
    void toMap(ColumnMap& map) const override;
    // "is_subscription", "subscription_ean", "current_issue_ean", "current_issue_date", then the
    // product's fields.
    void fromMap(ColumnMap& map) override;

    bool isSubscription() const { return isSubscription_; }
    void setSubscription(bool subscription) { isSubscription_ = subscription; }
    std::string subscriptionEan() const { return subscriptionEan_; }
    void setSubscriptionEan(std::string ean) { subscriptionEan_ = std::move(ean); }
    std::string currentIssueEan() const { return currentIssueEan_; }
    void setCurrentIssueEan(std::string ean) { currentIssueEan_ = std::move(ean); }
    std::int64_t currentIssueDate() const { return currentIssueDate_; }
    void setCurrentIssueDate(std::int64_t date) { currentIssueDate_ = date; }

protected:
    PeriodicalProduct() = default;
    PeriodicalProduct(std::string ean, std::string subscriptionEan, bool isSubscription,
                      std::vector<std::string> titles, ContributorList contributors,
                      std::string publisher, std::string synopsis,
                      std::unique_ptr<ProductImage> thumb, std::unique_ptr<ProductImage> cover)
        : Product(std::move(ean), std::move(titles), std::move(contributors), std::move(publisher),
                  std::move(synopsis), std::move(thumb), std::move(cover)),
          isSubscription_(isSubscription),
          subscriptionEan_(std::move(subscriptionEan)) {}

private:
    bool isSubscription_ = false;
    std::string subscriptionEan_;
    std::string currentIssueEan_;
    std::int64_t currentIssueDate_ = 0;
};

// Periodicals of the format codes "DX" and "DY".
class PeriodicalProductDX : public PeriodicalProduct {
public:
    PeriodicalProductDX() = default;
    PeriodicalProductDX(std::string ean, std::string subscriptionEan, bool isSubscription,
                        std::vector<std::string> titles, ContributorList contributors,
                        std::string publisher, std::string synopsis,
                        std::unique_ptr<ProductImage> thumb, std::unique_ptr<ProductImage> cover)
        : PeriodicalProduct(std::move(ean), std::move(subscriptionEan), isSubscription,
                            std::move(titles), std::move(contributors), std::move(publisher),
                            std::move(synopsis), std::move(thumb), std::move(cover)) {}
    int getType() const override { return PRODUCT_PERIODICAL_DX; }
};

// Periodicals of the format codes "D8" and "D9".
class PeriodicalProductD8 : public PeriodicalProduct {
public:
    PeriodicalProductD8() = default;
    PeriodicalProductD8(std::string ean, std::string subscriptionEan, bool isSubscription,
                        std::vector<std::string> titles, ContributorList contributors,
                        std::string publisher, std::string synopsis,
                        std::unique_ptr<ProductImage> thumb, std::unique_ptr<ProductImage> cover)
        : PeriodicalProduct(std::move(ean), std::move(subscriptionEan), isSubscription,
                            std::move(titles), std::move(contributors), std::move(publisher),
                            std::move(synopsis), std::move(thumb), std::move(cover)) {}
    int getType() const override { return PRODUCT_PERIODICAL_D8; }
};
