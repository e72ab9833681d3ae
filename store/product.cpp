/*
 * Turns products into column maps and back, and stores a product together with its contributor
 * links. toMap builds the products row on top of Record's columns and adds the locker item's
 * columns when there is one. fromMap reads service fields, where most flags are "Y"/"N" text.
 * insert writes the product row first, then each contributor, then a link row for each pair not
 * already linked, stopping with 0 at the first failure. The periodical subclass adds its columns
 * after the product's in toMap and reads its fields before the product's in fromMap.
 */
#include "store/product.h"

#include "foundation/conversions.h"
#include "foundation/json_text.h"
#include "store/local_store.h"

namespace {

// ["t1","t2"], each title escaped so that a quote or backslash in it reads back whole.
std::string TitlesJson(const std::vector<std::string>& titles) {
    // Titles {"A", "B"} give ["A","B"], and an empty list gives [].
    std::string json = "[";
    for (size_t i = 0; i < titles.size(); ++i) {
        if (i > 0) {
            json += ",";
        }
        AppendJsonString(json, titles[i]);
    }
    json += "]";
    return json;
}

std::string ImageJson(const ProductImage* image) {
    // A missing image is stored as the empty string rather than as JSON.
    return image ? image->toJson() : std::string();
}

// The service's "Y"/"N" flags: only the exact "Y" is true.
bool IsYes(const std::string& text) {
    return text == "Y";
}

}  // namespace

Product::Product(std::string ean, std::vector<std::string> titles, ContributorList contributors,
                 std::string publisher, std::string synopsis, std::unique_ptr<ProductImage> thumb,
                 std::unique_ptr<ProductImage> cover)
    : ean_(std::move(ean)),
      titles_(std::move(titles)),
      contributors_(std::move(contributors)),
      synopsis_(std::move(synopsis)),
      publisher_(std::move(publisher)),
      coverImage_(std::move(cover)),
      thumbImage_(std::move(thumb)) {}

Product::~Product() = default;

void Product::toMap(ColumnMap& map) const {
    Record::toMap(map);
    map["ean"] = ean_;
    map["type"] = Int64ToString(getType());
    // The key is set only when the first contributor exists and is not null; otherwise the map
    // keeps whatever it held under "contributor_sort".
    if (!contributors_.empty() && contributors_.front()) {
        map["contributor_sort"] = contributors_.front()->lastname();
    }
    map["titles"] = TitlesJson(titles_);
    map["publisher"] = publisher_;
    map["synopsis"] = synopsis_;
    map["thumb_image"] = ImageJson(thumbImage_.get());
    map["cover_image"] = ImageJson(coverImage_.get());
    map["published"] = Int64ToString(published_);
    map["product_code"] = productCode_;
    map["is_free_product"] = BoolToString(isFreeProduct_);
    map["is_loanable"] = BoolToString(isLoanable_);
    map["is_3gwl"] = BoolToString(is3gwl_);
    map["sideloaded"] = BoolToString(sideloaded_);
    map["local_filename"] = localFilename_;
    map["file_size"] = Int64ToString(fileSize_);
    // Without a locker item its nine keys are not added.
    if (lockerItem_) {
        lockerItem_->toMap(map);
    }
}

// Reading through operator[] inserts an empty value for every key the map lacks, so the map grows;
// an absent flag reads false and absent text becomes empty.
void Product::fromMap(ColumnMap& map) {
    ean_ = map["ean"];
    isbn_ = map["isbn"];
    availableForSale_ = IsYes(map["available_for_sale"]);
    productDisplayFlag_ = IsYes(map["product_display_flag"]);
    productCode_ = map["product_code"];
    // Unlike the "Y"/"N" flags beside it, is_loanable goes through ParseBool.
    isLoanable_ = ParseBool(map["is_loanable"]);
    formatCode_ = map["format_code"];
    isFreeProduct_ = IsYes(map["is_free_product"]);
    synopsis_ = map["synopsis"];
    publisher_ = map["publisher"];
    fileSize_ = StringToInt(map["file_size"]);
    published_ = ParseUsDate(map["published_date"]);
}

std::int64_t Product::insert() {
    // Links of a refused row would point at product 0 and attach its contributors to nothing.
    if (Record::insert() == 0) {
        return 0;
    }
    LocalStore* store = LocalStore::instance();
    // The id is formatted once and reused for every link row.
    const std::string productId = Int64ToString(id_);
    for (const std::shared_ptr<Contributor>& contributor : contributors_) {
        // Null entries in the list are skipped rather than failing the insert.
        if (!contributor) {
            continue;
        }
        if (contributor->insert() == 0) {
            return 0;
        }
        ColumnMap link;
        link["product_id"] = productId;
        link["contributor_id"] = Int64ToString(contributor->id());
        // The pair may be linked already: a contributor named twice, or a link left behind by
        // a removed product whose row id this one took over.
        ColumnMap criteria = link;
        // find takes its criteria by reference, so it gets a copy of link; none of the keys it
        // erases are present, so both columns are matched.
        ColumnMap existing;
        store->find(TABLE_PRODUCT_CONTRIBUTOR, existing, criteria);
        // A link is inserted only when no row matched; a non-empty existing means the pair is
        // already linked.
        if (existing.empty() && store->insert(TABLE_PRODUCT_CONTRIBUTOR, link) == 0) {
            return 0;
        }
    }
    return id_;
}

void PeriodicalProduct::toMap(ColumnMap& map) const {
    Product::toMap(map);
    map["subscription_ean"] = subscriptionEan_;
    map["subscription"] = BoolToString(isSubscription_);
    map["current_issue_ean"] = currentIssueEan_;
    map["current_issue_date"] = Int64ToString(currentIssueDate_);
}

void PeriodicalProduct::fromMap(ColumnMap& map) {
    isSubscription_ = ParseBool(map["is_subscription"]);
    subscriptionEan_ = map["subscription_ean"];
    currentIssueEan_ = map["current_issue_ean"];
    currentIssueDate_ = ParseUsDate(map["current_issue_date"]);
    Product::fromMap(map);
}
