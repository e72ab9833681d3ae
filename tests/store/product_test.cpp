/*
 * Tests how a product moves between the service's field map, the store's rows and back again.
 * fromMap parses the service's text fields and toMap builds row columns. StoreBook writes the
 * product through the store, and Product::findByEan rebuilds an object of the stored type with its
 * contributors, images, locker item and state. Other tests cover which flag texts count as true,
 * how contributors are shared by names and job, the effect of a product row refused by a trigger,
 * and how a contributor's display name is built.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "store/library_query.h"
#include "store/product.h"
#include "tests/store/product_fixture.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using ProductTest = StoreTest;

// The service's fields of one product, as the product reader collects them.
ColumnMap ServiceFields(const std::string& ean) {
    // Each flag uses a spelling that the reader accepts for its key: upper-case Y for the sale,
    // display and free flags, yes for is_loanable and true for is_subscription. The second test
    // shows that y or Yes would read as false for the Y flags.
    return {
        {"ean", ean},
        {"isbn", "0-00-000000-0"},
        {"available_for_sale", "Y"},
        {"product_display_flag", "Y"},
        {"product_code", "PC-1"},
        {"is_loanable", "yes"},
        {"format_code", "DY"},
        {"is_free_product", "Y"},
        {"synopsis", "A \"quoted\" synopsis"},
        {"publisher", "Harbour Press"},
        {"file_size", "123456"},
        {"published_date", "2/3/2009"},
        {"is_subscription", "true"},
        {"subscription_ean", "9770000000001"},
        {"current_issue_ean", "9770000000002"},
        {"current_issue_date", "12/31/2010"},
    };
}

// Any value other than the two periodical constants, PRODUCT_STANDARD included, gives a
// StandardProduct.
std::unique_ptr<Product> NewOfType(int type) {
    switch (type) {
        case PRODUCT_PERIODICAL_DX:
            return std::make_unique<PeriodicalProductDX>();
        case PRODUCT_PERIODICAL_D8:
            return std::make_unique<PeriodicalProductD8>();
        default:
            return std::make_unique<StandardProduct>();
    }
}

TEST_F(ProductTest, EveryClassGoesFromServiceFieldsThroughTheStoreAndBack) {
    // These are the seconds values expected once the slash-separated date texts from ServiceFields
    // are parsed.
    constexpr std::int64_t kFeb3rd2009 = 1233619200;
    constexpr std::int64_t kDec31st2010 = 1293753600;
    // The loop covers all three classes in one library file, so each pass must use keys that no
    // earlier pass stored.
    for (const int type : {PRODUCT_STANDARD, PRODUCT_PERIODICAL_DX, PRODUCT_PERIODICAL_D8}) {
        SCOPED_TRACE(type);
        const std::string ean = "978000000000" + std::to_string(type);
        std::unique_ptr<Product> product = NewOfType(type);
        ColumnMap fields = ServiceFields(ean);
        // The checks that follow confirm the parse before anything is stored, so a failure here is
        // not mistaken for a store fault.
        product->fromMap(fields);
        EXPECT_EQ(product->isbn(), "0-00-000000-0");
        EXPECT_TRUE(product->availableForSale());
        EXPECT_TRUE(product->productDisplayFlag());
        EXPECT_EQ(product->formatCode(), "DY");
        // A quote, a backslash or "," in a title or an image text reads back whole.
        product->setTitles({"Title with a \" quote", "C:\\", "\",\"", ",Subtitle"});
        product->setContributors(Authors({"Doe", "Roe"}));
        product->setThumbImage(
            std::make_unique<ProductImage>("http://t?a=\"1\"", "small \\ \"t\"", 60, 90));
        // The cover has an empty alt text, which checks that an empty field inside the image text
        // still round-trips.
        product->setCoverImage(std::make_unique<ProductImage>("http://c", "", 300, 450));
        product->setIs3gwl(true);
        product->setLocalFilename(ean + ".epub");
        auto item = std::make_unique<LockerItem>();
        item->setEan(ean);
        item->setDateAdded(1300000000);
        item->setDownloadStatus(true);
        item->setOrderNumber("ORD-1");
        item->setSample(true);
        item->setDeliveryId("42" + std::to_string(type));
        item->setCategoryName("Fiction");
        item->setPurchaseStatus("Purchased");
        item->setWhiteLabelPartnerId("WL");
        product->setLockerItem(std::move(item));
        // A zero result means nothing was stored. ASSERT returns from the whole test, so the
        // remaining types are not tried.
        ASSERT_NE(StoreBook(*product), 0);

        const std::unique_ptr<Product> found = Product::findByEan(ean);
        ASSERT_TRUE(found);
        // getType shows that the reader rebuilt the concrete class from the row's type and did not
        // fall back to a standard product.
        EXPECT_EQ(found->getType(), type);
        // id and created were filled in on the original product by StoreBook, so equal values show
        // that they were stored and not regenerated on read.
        EXPECT_EQ(found->id(), product->id());
        EXPECT_EQ(found->created(), product->created());
        EXPECT_EQ(found->titles(), product->titles());
        ASSERT_EQ(found->contributors().size(), 2u);
        EXPECT_EQ(found->contributors()[0]->lastname(), "Doe");
        EXPECT_EQ(found->contributors()[1]->lastname(), "Roe");
        EXPECT_EQ(found->publisher(), "Harbour Press");
        EXPECT_EQ(found->synopsis(), "A \"quoted\" synopsis");
        EXPECT_EQ(found->productCode(), "PC-1");
        EXPECT_EQ(found->published(), kFeb3rd2009);
        EXPECT_EQ(found->fileSize(), 123456);
        EXPECT_TRUE(found->isFreeProduct());
        EXPECT_TRUE(found->isLoanable());
        EXPECT_TRUE(found->is3gwl());
        EXPECT_FALSE(found->isSideloaded());
        EXPECT_EQ(found->localFilename(), ean + ".epub");
        ASSERT_TRUE(found->thumbImage());
        EXPECT_EQ(found->thumbImage()->url(), "http://t?a=\"1\"");
        EXPECT_EQ(found->thumbImage()->alt(), "small \\ \"t\"");
        EXPECT_EQ(found->thumbImage()->height(), 90);
        ASSERT_TRUE(found->coverImage());
        EXPECT_EQ(found->coverImage()->width(), 300);
        const LockerItem* foundItem = found->lockerItem();
        ASSERT_TRUE(foundItem);
        EXPECT_EQ(foundItem->ean(), ean);
        EXPECT_EQ(foundItem->dateAdded(), 1300000000);
        EXPECT_TRUE(foundItem->downloadStatus());
        EXPECT_EQ(foundItem->orderNumber(), "ORD-1");
        EXPECT_TRUE(foundItem->isSample());
        EXPECT_EQ(foundItem->deliveryId(), "42" + std::to_string(type));
        EXPECT_EQ(foundItem->categoryName(), "Fiction");
        EXPECT_EQ(foundItem->purchaseStatus(), "Purchased");
        EXPECT_EQ(foundItem->whiteLabelPartnerId(), "WL");
        // The test never sets a product state, yet one exists after the round trip and is keyed by
        // this EAN.
        ASSERT_TRUE(found->productState());
        EXPECT_EQ(found->productState()->productEan(), ean);

        // Both periodical classes must cast to PeriodicalProduct, and the standard product must
        // not; only the periodicals carry the subscription fields.
        const auto* periodical = dynamic_cast<const PeriodicalProduct*>(found.get());
        EXPECT_EQ(periodical != nullptr, type != PRODUCT_STANDARD);
        if (periodical) {
            EXPECT_TRUE(periodical->isSubscription());
            EXPECT_EQ(periodical->subscriptionEan(), "9770000000001");
            EXPECT_EQ(periodical->currentIssueEan(), "9770000000002");
            EXPECT_EQ(periodical->currentIssueDate(), kDec31st2010);
        }
        // The raw column holds a JSON array: quotes and backslashes are escaped, and the commas
        // inside titles stay inside their strings and do not split them.
        EXPECT_EQ(scalar("select titles from tq_client_products where id = " +
                         std::to_string(product->id())),
                  R"(["Title with a \" quote","C:\\","\",\"",",Subtitle"])");
    }
}

// Only an exact upper-case Y sets the sale, display and free flags. is_loanable accepts 1, yes, Y
// and TRUE, and N reads as false.
TEST_F(ProductTest, ServiceTextsReadAsThePartnerWritesThem) {
    struct Case {
        const char* key;
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"available_for_sale", "y", false},   {"available_for_sale", "Yes", false},
        {"product_display_flag", "y", false}, {"is_free_product", "Yes", false},
        {"is_loanable", "1", true},           {"is_loanable", "yes", true},
        {"is_loanable", "Y", true},           {"is_loanable", "TRUE", true},
        {"is_loanable", "N", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        StandardProduct product;
        ColumnMap fields = {{c.key, c.text}};
        product.fromMap(fields);
        // The getter is chosen by key. Any key not named here falls through to isLoanable.
        const bool value = std::string(c.key) == "available_for_sale" ? product.availableForSale()
                           : std::string(c.key) == "product_display_flag"
                               ? product.productDisplayFlag()
                           : std::string(c.key) == "is_free_product" ? product.isFreeProduct()
                                                                     : product.isLoanable();
        EXPECT_EQ(value, c.expected);
    }
    StandardProduct product;
    // A dashed date does not parse and leaves published at 0. The file size keeps its leading
    // digits, so 12kB reads as 12.
    ColumnMap fields = {{"published_date", "2009-02-03"}, {"file_size", "12kB"}};
    product.fromMap(fields);
    EXPECT_EQ(product.published(), 0);
    EXPECT_EQ(product.fileSize(), 12);
}

// A bare product's row leaves out id, contributor_sort and locker_item_ean entirely. It still
// writes an empty thumb, an empty JSON title array and its type.
TEST_F(ProductTest, RowColumnsFollowWhatTheProductHolds) {
    StandardProduct bare;
    ColumnMap row;
    bare.toMap(row);
    EXPECT_EQ(row.count("contributor_sort"), 0u);
    EXPECT_EQ(row.count("locker_item_ean"), 0u);
    EXPECT_EQ(row.count("id"), 0u);
    EXPECT_EQ(row["thumb_image"], "");
    EXPECT_EQ(row["titles"], "[]");
    EXPECT_EQ(row["type"], "1");

    // This builds a periodical with a false subscription, one title, two contributors and a thumb,
    // so that each absent column from the first half now appears.
    PeriodicalProductD8 issue;
    ColumnMap fields = {{"is_subscription", "false"}};
    issue.fromMap(fields);
    issue.setTitles({"One"});
    issue.setContributors(Authors({"Doe", "Roe"}));
    issue.setThumbImage(std::make_unique<ProductImage>("u", "a", 1, 2));
    row.clear();
    issue.toMap(row);
    // A false is_subscription is written as 0. contributor_sort takes the first contributor's last
    // name, here Doe from Doe and Roe.
    EXPECT_EQ(row["subscription"], "0");
    EXPECT_EQ(row["contributor_sort"], "Doe");
    EXPECT_EQ(row["titles"], "[\"One\"]");
    // The thumb is written as a JSON object with the keys url, alt, width and height in that
    // order.
    EXPECT_EQ(row["thumb_image"], "{\"url\":\"u\",\"alt\":\"a\",\"width\":1,\"height\":2}");
    EXPECT_EQ(row["type"], "3");

    // Stored without a thumb, read back without one (not an image with an empty url).
    std::unique_ptr<Product> book = MakeBook("9780000000009", "T");
    book->setThumbImage(nullptr);
    StoreBook(*book);
    EXPECT_EQ(Product::findByEan("9780000000009")->thumbImage(), nullptr);
}

// The two contributors have the same names but different jobs, so they become two separate rows.
TEST_F(ProductTest, ContributorsAreSharedByNamesAndJob) {
    StandardProduct first;
    first.setEan("9780000000001");
    first.setContributors({std::make_shared<Contributor>("Jane", "Doe", "Author"),
                           std::make_shared<Contributor>("Jane", "Doe", "Editor")});
    StoreBook(first);
    EXPECT_EQ(count("tq_client_contributor"), 2);

    // The reader hands one list to a product twice; the contributors live as long as a holder.
    StandardProduct second;
    // The second product's only contributor matches the first one on first name, last name and
    // job.
    second.setEan("9780000000002");
    const ContributorList list = {std::make_shared<Contributor>("Jane", "Doe", "Author")};
    second.setContributors(list);
    second.setContributors(list);
    StoreBook(second);
    // The contributor row count stays at 2, so the match is reused. The link count is 3, the first
    // product's two plus one, so setting the same list twice adds only one link.
    EXPECT_EQ(count("tq_client_contributor"), 2);
    EXPECT_EQ(count("tq_client_product_contributor"), 3);
    // The reused contributor takes the stored row's id.
    EXPECT_EQ(second.contributors()[0]->id(), first.contributors()[0]->id());
    // Shared contributor rows are written without a created value.
    EXPECT_EQ(scalar("select created from tq_client_contributor limit 1"), "");

    const std::unique_ptr<Product> found = Product::findByEan("9780000000002");
    ASSERT_EQ(found->contributors().size(), 1u);
    EXPECT_EQ(found->contributors()[0]->job(), "Author");
}

// A trigger aborts every insert into the products table. insert returns 0 and the id stays 0. No
// contributor link is written, because links follow only a product row that exists.
TEST_F(ProductTest, ARefusedProductRowGetsNoContributorLinks) {
    ASSERT_EQ(db().exec("create trigger refuse before insert on tq_client_products begin select "
                        "raise(abort, 'refused'); end"),
              RC_OK);
    std::unique_ptr<Product> book = MakeBook("9780000000001", "T", {"Doe"});
    EXPECT_EQ(book->insert(), 0);
    EXPECT_EQ(book->id(), 0);
    EXPECT_EQ(count("tq_client_product_contributor"), 0);
}

// displayName joins the first and last names with a space and uses whichever one is non-empty.
// When both are empty it gives Anonymous.
TEST(ContributorTest, DisplayNameUsesTheNamesThatArePresent) {
    EXPECT_EQ(Contributor("Jane", "Doe", "Author").displayName(), "Jane Doe");
    EXPECT_EQ(Contributor("Jane", "", "Author").displayName(), "Jane");
    EXPECT_EQ(Contributor("", "Doe", "Editor").displayName(), "Doe");
    EXPECT_EQ(Contributor("", "", "Author").displayName(), "Anonymous");
}

}  // namespace
}  // namespace storetest
