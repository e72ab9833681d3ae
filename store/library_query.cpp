/*
 * Builds and runs the SQL that lists products from the library, joining each product row with its
 * state row and turning each result row into an object of the class its type column names. The
 * public list calls turn filter codes into a condition through listCondition and the clause
 * helpers. RunListing then adds to that condition the join and the ORDER BY text, binds any text
 * parameters, and reads rows as full or summary products. Contributors are read afterwards, under
 * the same database lock, either per product or in one pass over every link. The find helpers
 * reuse the full listing with a narrow condition and take its first product.
 */
#include "store/library_query.h"

#include <unordered_map>

#include "foundation/conversions.h"
#include "foundation/json_text.h"
#include "store/database.h"
#include "store/statement.h"

namespace {

// Every column that a product writes, so that a listed product saved whole keeps its row.
constexpr const char* kFullColumns =
    "select p.rowid as id, p.ean, p.titles, p.publisher, p.created, p.synopsis, p.published, "
    "p.thumb_image, p.cover_image, p.product_code, p.type, p.subscription_ean, p.subscription, "
    "p.sideloaded, p.file_size, p.local_filename, p.is_3gwl, p.is_free_product, p.is_loanable, "
    "p.current_issue_ean, p.current_issue_date, p.locker_item_ean, p.locker_item_date_added, "
    "p.locker_item_download_status, p.locker_item_sample, p.locker_item_order_number, "
    "p.locker_item_delivery_id, p.locker_item_category_name, p.locker_item_purchase_status, "
    "p.locker_item_white_label_partner_id";
// Only the columns that SummaryProduct reads; the state columns of kStateColumns follow them just
// as they follow the full list.
constexpr const char* kSummaryColumns =
    "select p.rowid as id, p.ean, p.titles, p.thumb_image, p.type, p.subscription_ean, "
    "p.subscription, p.file_size, p.locker_item_ean, p.locker_item_sample";
// The state comes with its product's row: the join already finds it, and the unique index on
// product_ean gives each product at most one, so no row repeats.
constexpr const char* kStateColumns =
    ", ps.rowid as state_id, ps.created as state_created, ps.modified as state_modified, "
    "ps.product_ean, ps.delivery_id, ps.reading_position, ps.reading_position_timestamp, "
    "ps.rating, ps.locker_status, ps.lend_id, ps.lendable, ps.lending_state, ps.lendee, "
    "ps.lender, ps.offer_expires, ps.lend_started, ps.lend_expires, ps.application_data";

// Up to this many products read their contributors one statement each; longer lists read every
// link once.
constexpr size_t kContributorsOneByOne = 24;

// Chooses both the column list of the statement and the builder that turns each row into a
// product.
enum class Kind { Full, Summary };

// Picks the product class from the stored type code: 1 gives a standard product, 2 and 3 the two
// periodical classes. Standard products take no subscription EAN or flag, and every class starts
// with an empty contributor list that the contributor readers fill later.
std::unique_ptr<Product> MakeProduct(std::int64_t type, std::string ean,
                                     std::string subscriptionEan, bool subscription,
                                     std::vector<std::string> titles, std::string publisher,
                                     std::string synopsis, std::unique_ptr<ProductImage> thumb,
                                     std::unique_ptr<ProductImage> cover) {
    switch (type) {
        case PRODUCT_STANDARD:
            return std::make_unique<StandardProduct>(
                std::move(ean), std::move(titles), ContributorList(), std::move(publisher),
                std::move(synopsis), std::move(thumb), std::move(cover));
        case PRODUCT_PERIODICAL_DX:
            return std::make_unique<PeriodicalProductDX>(
                std::move(ean), std::move(subscriptionEan), subscription, std::move(titles),
                ContributorList(), std::move(publisher), std::move(synopsis), std::move(thumb),
                std::move(cover));
        case PRODUCT_PERIODICAL_D8:
            return std::make_unique<PeriodicalProductD8>(
                std::move(ean), std::move(subscriptionEan), subscription, std::move(titles),
                ContributorList(), std::move(publisher), std::move(synopsis), std::move(thumb),
                std::move(cover));
        default:
            return nullptr;  // no such class: the row is not listed
    }
}

// Turns the titles column, a JSON array held as text, into its strings through SplitJsonArray.
std::vector<std::string> Titles(const std::string& json) {
    std::vector<std::string> titles;
    SplitJsonArray(json, titles);
    return titles;
}

// Builds a product from a row of the full statement, or nullptr when the type has no class. The
// locker item reads its own columns from the same row, and the state is built from the state
// columns joined onto it.
std::unique_ptr<Product> FullProduct(Statement& row) {
    std::unique_ptr<Product> product = MakeProduct(
        row.columnInt64("type"), row.columnText("ean"), row.columnText("subscription_ean"),
        row.columnInt64("subscription") != 0, Titles(row.columnText("titles")),
        row.columnText("publisher"), row.columnText("synopsis"),
        ProductImage::fromJson(row.columnText("thumb_image")),
        ProductImage::fromJson(row.columnText("cover_image")));
    if (!product) {
        return nullptr;
    }
    auto lockerItem = std::make_unique<LockerItem>();
    lockerItem->readRow(row);
    product->setIsFreeProduct(row.columnInt64("is_free_product") != 0);
    product->setLockerItem(std::move(lockerItem));
    product->setId(row.columnInt64("id"));
    product->setCreated(row.columnInt64("created"));
    product->setPublished(row.columnInt64("published"));
    product->setProductCode(row.columnText("product_code"));
    product->setFileSize(row.columnInt64("file_size"));
    product->setIs3gwl(row.columnInt64("is_3gwl") != 0);
    product->setSideloaded(row.columnInt64("sideloaded") != 0);
    product->setLocalFilename(row.columnText("local_filename"));
    product->setIsLoanable(row.columnInt64("is_loanable") != 0);
    // Only the periodical classes hold a current issue, so those two columns are read only when
    // the product is a PeriodicalProduct.
    if (auto* periodical = dynamic_cast<PeriodicalProduct*>(product.get())) {
        periodical->setCurrentIssueEan(row.columnText("current_issue_ean"));
        periodical->setCurrentIssueDate(row.columnInt64("current_issue_date"));
    }
    product->setProductState(ProductState::fromListingRow(row));
    return product;
}

// Builds a lighter product from a row of the summary statement: publisher and synopsis stay empty
// and there is no cover image, so it holds less than its stored row.
std::unique_ptr<Product> SummaryProduct(Statement& row) {
    std::unique_ptr<Product> product = MakeProduct(
        row.columnInt64("type"), row.columnText("ean"), row.columnText("subscription_ean"),
        row.columnInt64("subscription") != 0, Titles(row.columnText("titles")), std::string(),
        std::string(), ProductImage::fromJson(row.columnText("thumb_image")), nullptr);
    if (!product) {
        return nullptr;
    }
    // The summary row carries only these two of the locker item's columns.
    auto lockerItem = std::make_unique<LockerItem>();
    lockerItem->setEan(row.columnText("locker_item_ean"));
    lockerItem->setSample(row.columnInt64("locker_item_sample") != 0);
    product->setLockerItem(std::move(lockerItem));
    product->setId(row.columnInt64("id"));
    product->setFileSize(row.columnInt64("file_size"));
    product->setProductState(ProductState::fromListingRow(row));
    return product;
}

// Reads four columns in order through the statement's next-column calls. A caller must first
// consume any column before firstname, as ReadContributorsAtOnce does with product_id.
std::shared_ptr<Contributor> ContributorOfRow(Statement& row) {
    std::string firstname = row.nextText();
    std::string lastname = row.nextText();
    std::string job = row.nextText();
    const std::int64_t id = row.nextInt64();
    return std::make_shared<Contributor>(std::move(firstname), std::move(lastname), std::move(job),
                                         id);
}

// Links keep the order in which the product named its contributors (the link's rowid).
bool ReadContributorsOneByOne(Database& database, ProductVector& products) {
    const std::string sql = std::string("select firstname, lastname, job, c.rowid from ") +
                            TableNameOf(TABLE_CONTRIBUTOR) + " c, " +
                            TableNameOf(TABLE_PRODUCT_CONTRIBUTOR) +
                            " pc where pc.contributor_id = c.id and pc.product_id = ? order by "
                            "pc.rowid";
    // A statement is prepared anew for each product. A failed prepare or step ends the whole read
    // with false, and earlier products keep the contributors already set on them.
    for (std::unique_ptr<Product>& product : products) {
        std::unique_ptr<Statement> statement;
        if (database.prepare(sql, statement) != RC_OK) {
            return false;
        }
        // The product's id is its products rowid, which is what the links store as product_id.
        statement->bindInt64(product->id());
        ContributorList contributors;
        while (statement->step()) {
            contributors.push_back(ContributorOfRow(*statement));
        }
        if (statement->failed()) {
            return false;
        }
        // Set even when no link matched, which gives that product an empty list.
        product->setContributors(std::move(contributors));
    }
    return true;
}

// Reads every link in the table once, ordered by link rowid, and hands each to its product by id;
// links of products outside the list are stepped over.
bool ReadContributorsAtOnce(Database& database, ProductVector& products) {
    std::unordered_map<std::int64_t, Product*> byId;
    byId.reserve(products.size());
    for (std::unique_ptr<Product>& product : products) {
        // Maps product id to its object, so each link row finds its product without a scan of the
        // vector.
        byId.emplace(product->id(), product.get());
    }
    const std::string sql =
        std::string("select pc.product_id, firstname, lastname, job, c.rowid from ") +
        TableNameOf(TABLE_PRODUCT_CONTRIBUTOR) + " pc, " + TableNameOf(TABLE_CONTRIBUTOR) +
        " c where pc.contributor_id = c.id order by pc.rowid";
    std::unique_ptr<Statement> statement;
    if (database.prepare(sql, statement) != RC_OK) {
        return false;
    }
    std::unordered_map<std::int64_t, ContributorList> lists;
    while (statement->step()) {
        // The first column is the product id; reading it leaves firstname as the next column for
        // ContributorOfRow.
        const auto found = byId.find(statement->nextInt64());
        if (found != byId.end()) {
            lists[found->first].push_back(ContributorOfRow(*statement));
        }
    }
    if (statement->failed()) {
        return false;
    }
    // Only products with at least one link get a new list; the rest keep the empty list that
    // MakeProduct gave them.
    for (auto& [id, contributors] : lists) {
        byId[id]->setContributors(std::move(contributors));
    }
    return true;
}

// A listing that fails answers RC_DB_ERROR in `outcome` (when given) and no products, so that a
// damaged library never passes for an empty one.
ProductVector RunListing(Kind kind, const std::string& condition, int sortOrder,
                         const std::vector<std::string>& parameters, ResultCode* outcome) {
    // The statement is the column list, then the state columns, then the two tables. The caller's
    // condition follows, joined by and to the EAN join, and the ORDER BY text comes last. With an
    // empty condition the where clause holds only the join.
    std::string sql = kind == Kind::Full ? kFullColumns : kSummaryColumns;
    sql += kStateColumns;
    sql += " from ";
    sql += TableNameOf(TABLE_PRODUCTS);
    sql += " p, ";
    sql += TableNameOf(TABLE_PRODUCT_STATES);
    sql += " ps ";
    sql += " where ";
    if (!condition.empty()) {
        sql += condition;
        sql += " and ";
    }
    sql += " p.locker_item_ean = ps.product_ean ";
    sql += LibraryQuery::orderByText(sortOrder);

    ProductVector products;
    // Without an outcome the code is written to a local and dropped. It starts as RC_DB_ERROR, so
    // only reaching the end sets RC_OK.
    ResultCode ignored = RC_OK;
    ResultCode& result = outcome ? *outcome : ignored;
    result = RC_DB_ERROR;
    Database* database = Database::instance();
    if (!database) {
        return products;
    }
    // One view of the library: no other thread's write between the rows and their contributors.
    Database::Lock guard = database->lock();
    {
        // The inner scope ends the listing statement before the contributor statements are
        // prepared, while the lock taken above is still held.
        std::unique_ptr<Statement> statement;
        if (database->prepare(sql, statement) != RC_OK) {
            return products;
        }
        // Parameters are bound in the order of the ? marks in the condition, each as text.
        for (const std::string& parameter : parameters) {
            statement->bindNextText(parameter);
        }
        while (statement->step()) {
            std::unique_ptr<Product> product =
                kind == Kind::Full ? FullProduct(*statement) : SummaryProduct(*statement);
            // Rows whose type has no class are left out, and the listing still succeeds.
            if (product) {
                products.push_back(std::move(product));
            }
        }
        // A step that stopped on an error rather than at the last row discards the products
        // already built.
        if (statement->failed()) {
            return ProductVector();
        }
    }
    // For example, 24 products run 24 small statements, while 25 products run the one statement
    // over every link and keep only their own links.
    const bool contributorsRead = products.size() <= kContributorsOneByOne
                                      ? ReadContributorsOneByOne(*database, products)
                                      : ReadContributorsAtOnce(*database, products);
    if (!contributorsRead) {
        return ProductVector();
    }
    result = RC_OK;
    return products;
}

// Writes the number as decimal text; only numbers from codes and constants enter SQL this way.
void AppendNumber(std::string& out, std::int64_t number) {
    out += Int64ToString(number);
}

}  // namespace

// Every order except last read breaks ties on the product rowid, and last read breaks them on the
// state rowid, so equal keys always list in a fixed order. SORT_NONE and unknown codes return
// empty text.
const char* LibraryQuery::orderByText(int sortOrder) {
    switch (sortOrder) {
        case SORT_TITLE_ASC:
            return " order by p.titles asc, p.rowid asc";
        case SORT_TITLE_DESC:
            return " order by p.titles desc, p.rowid desc";
        case SORT_PUBLISHED_ASC:
            return " order by p.published asc, p.rowid asc";
        case SORT_PUBLISHED_DESC:
            return " order by p.published desc, p.rowid desc";
        case SORT_CONTRIBUTOR_ASC:
            return " order by p.contributor_sort asc, p.rowid asc";
        case SORT_CONTRIBUTOR_DESC:
            return " order by p.contributor_sort desc, p.rowid desc";
        case SORT_CREATED_DESC:
            return " order by p.created desc, p.rowid desc";
        case SORT_CREATED_ASC:
            return " order by p.created asc, p.rowid asc";
        case SORT_STATE_MODIFIED_DESC:
            return " order by ps.modified desc, p.rowid desc";
        case SORT_STATE_MODIFIED_ASC:
            return " order by ps.modified asc, p.rowid asc";
        case SORT_LAST_READ_DESC:
            return " order by ps.reading_position_timestamp desc, ps.rowid desc";
        case SORT_LAST_READ_ASC:
            return " order by ps.reading_position_timestamp asc, ps.rowid asc";
        default:
            return "";
    }
}

// Only codes 1 and 3 add a clause; LOCKER_STATUS_ANY and every other code leave out unchanged.
void LibraryQuery::lockerStatusClause(std::string& out, int code) {
    if (code == LOCKER_STATUS_1 || code == LOCKER_STATUS_3) {
        out += " ps.locker_status = ";
        AppendNumber(out, code);
    }
}

// The excluded case counts a null sideloaded column as not sideloaded; SIDELOADED_ANY and other
// codes add nothing.
void LibraryQuery::sideloadedClause(std::string& out, int code) {
    if (code == SIDELOADED_EXCLUDED) {
        out += "(p.sideloaded is null or p.sideloaded != 1)";
    } else if (code == SIDELOADED_ONLY) {
        out += " p.sideloaded = ";
        AppendNumber(out, 1);
    }
}

// In the orphan case a product passes when it is a subscription, when no products row has the EAN
// in its subscription_ean (the count of matches is 0), or when its type is standard. The excluded
// case treats a null subscription flag as not a subscription.
void LibraryQuery::subscriptionClause(std::string& out, int code) {
    if (code == SUBSCRIPTIONS_EXCLUDED) {
        out += " (p.subscription is null or p.subscription != 1)";
    } else if (code == SUBSCRIPTIONS_AND_ORPHAN_ISSUES) {
        out += " (p.subscription = ";
        AppendNumber(out, 1);
        out += " or ( ( select count(1) from ";
        out += TableNameOf(TABLE_PRODUCTS);
        out += " q where q.ean = p.subscription_ean ) = 0 ) or p.type = ";
        AppendNumber(out, PRODUCT_STANDARD);
        out += ")";
    }
}

// Joins the clauses with and, in the order locker status, type, sideloaded, subscription. It
// always ends with the lending-state test, so the result is never empty and RunListing always adds
// an and before the join.
std::string LibraryQuery::listCondition(int lockerStatus, int productType, int sideloaded,
                                        int subscription) {
    std::string condition;
    bool added = false;
    std::string lockerClause;
    lockerStatusClause(lockerClause, lockerStatus);
    // A code without a clause filters nothing (and must not leave a dangling "and").
    if (!lockerClause.empty()) {
        // With the orphan-issues subscription code, subscriptions pass the locker-status test
        // whatever their status, so they reach the subscription clause.
        const bool withSubscriptions = subscription == SUBSCRIPTIONS_AND_ORPHAN_ISSUES;
        if (withSubscriptions) {
            condition += " ( ";
        }
        condition += lockerClause;
        if (withSubscriptions) {
            condition += " or p.subscription = 1 ) ";
        }
        added = true;
    }
    // The type code is written in as a number without a check, so any code except PRODUCT_TYPE_ANY
    // filters on exactly that value.
    if (productType != PRODUCT_TYPE_ANY) {
        if (added) {
            condition += " and";
        }
        condition += " type = ";
        AppendNumber(condition, productType);
        added = true;
    }
    std::string clause;
    sideloadedClause(clause, sideloaded);
    if (!clause.empty()) {
        if (added) {
            condition += " and";
        }
        condition += clause;
        added = true;
    }
    clause.clear();
    subscriptionClause(clause, subscription);
    if (!clause.empty()) {
        if (added) {
            condition += " and";
        }
        condition += clause;
        added = true;
    }
    if (added) {
        condition += " and ";
    }
    // For locker status 1, any type, sideloaded any and subscription code 1, the text is "(
    // ps.locker_status = 1 or p.subscription = 1 )". The orphan clause follows it after and, then
    // this lending-state test after another and.
    condition += " (ps.lending_state != ";
    AppendNumber(condition, LENDING_PENDING_BORROW);
    condition += " and ps.lending_state != ";
    AppendNumber(condition, LENDING_VIEWED);
    condition += " ) ";
    return condition;
}

// Both list operations bind nothing, because listCondition writes only numbers from codes into the
// text.
ProductVector LibraryQuery::getProducts(int lockerStatus, int productType, int sortOrder,
                                        int sideloaded, int subscription, ResultCode* outcome) {
    return queryProducts(listCondition(lockerStatus, productType, sideloaded, subscription),
                         sortOrder, {}, outcome);
}

ProductVector LibraryQuery::getProductSummaries(int lockerStatus, int productType, int sortOrder,
                                                int sideloaded, int subscription,
                                                ResultCode* outcome) {
    return querySummaries(listCondition(lockerStatus, productType, sideloaded, subscription),
                          sortOrder, {}, outcome);
}

// queryProducts and querySummaries differ only in Kind, which picks the column list and the row
// builder.
ProductVector LibraryQuery::queryProducts(const std::string& condition, int sortOrder,
                                          const std::vector<std::string>& parameters,
                                          ResultCode* outcome) {
    return RunListing(Kind::Full, condition, sortOrder, parameters, outcome);
}

ProductVector LibraryQuery::querySummaries(const std::string& condition, int sortOrder,
                                           const std::vector<std::string>& parameters,
                                           ResultCode* outcome) {
    return RunListing(Kind::Summary, condition, sortOrder, parameters, outcome);
}

namespace {

// Lists with no sort and no outcome and keeps the first product, so a failed read and no match
// both give nullptr; any further matches are built and dropped.
std::unique_ptr<Product> FirstProduct(const std::string& condition,
                                      const std::vector<std::string>& parameters = {}) {
    ProductVector products = LibraryQuery::queryProducts(condition, SORT_NONE, parameters);
    return products.empty() ? nullptr : std::move(products.front());
}

}  // namespace

// SUBSCRIPTIONS_ANY adds no subscription clause, so this lookup is by EAN alone.
std::unique_ptr<Product> Product::findByEan(const std::string& ean) {
    return findByEan(ean, SUBSCRIPTIONS_ANY);
}

std::unique_ptr<Product> Product::findByEan(const std::string& ean, int subscriptionFilter) {
    // EANs come from sync payloads, product XML and download requests: bound, never pasted.
    std::string condition = " p.locker_item_ean = ? ";
    // The filter clause follows the bound EAN test, joined with and; codes without a clause leave
    // the EAN test alone.
    std::string clause;
    LibraryQuery::subscriptionClause(clause, subscriptionFilter);
    if (!clause.empty()) {
        condition += " and ";
        condition += clause;
    }
    return FirstProduct(condition, {ean});
}

std::unique_ptr<Product> Product::findByDeliveryId(std::int64_t deliveryId) {
    // The column holds text: it compares equal to the number's decimal text.
    return FirstProduct(" p.locker_item_delivery_id = ?", {Int64ToString(deliveryId)});
}

// The rowid is an integer written as decimal text, so nothing from outside enters the SQL here.
std::unique_ptr<Product> Product::findByRowId(std::int64_t rowid) {
    return FirstProduct(" p.rowid = " + Int64ToString(rowid));
}
