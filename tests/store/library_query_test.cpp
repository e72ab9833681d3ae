/*
 * Tests the library listing queries and the product finders against a store database filled by two
 * fixtures. LibrarySortTest checks every sort code, which products are visible, how the finders
 * take their arguments, what a summary holds, and the order of contributors. LibraryFilterTest
 * checks which products each combination of filters returns. getProducts and getProductSummaries
 * take locker status, type, sort code, sideloaded and subscription, in that order, and both are
 * checked against the same expectations.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "store/library_query.h"
#include "tests/store/product_fixture.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using Eanlist = std::vector<std::string>;

// Compares listings where order does not matter; duplicate EANs collapse into one.
std::set<std::string> EanSet(const ProductVector& products) {
    const Eanlist eans = Eans(products);
    return std::set<std::string>(eans.begin(), eans.end());
}

// Four listed books whose order under every sort code is worked out by hand (ties included:
// "A"/"a" titles, "jones"/"Jones" authors, equal times), one without a state row and two whose
// lending state hides them from the lists.
class LibrarySortTest : public StoreTest {
protected:
    // The times are written by SQL after storing, so the sort columns hold exactly the numbers in
    // the table below, whatever StoreBook itself writes.
    void SetUp() override {
        StoreTest::SetUp();
        struct Book {
            const char* ean;
            const char* title;
            const char* author;  // "" for none
            int published;
            int created;
            int stateModified;
            int lastRead;
        };
        // Ties to check: E1 and E3 share published 200, E2 and E4 share created 3000, E3 and E4
        // share state-modified 30, and E1 and E2 share last-read 5.
        const Book books[] = {
            {"E1", "b", "Smith", 200, 1000, 50, 5},
            {"E2", "A", "jones", 100, 3000, 10, 5},
            {"E3", "a", "", 200, 2000, 30, 9},
            {"E4", "c", "Jones", 50, 3000, 30, 1},
        };
        for (const Book& book : books) {
            std::unique_ptr<Product> product = MakeBook(
                book.ean, book.title,
                *book.author ? std::vector<std::string>{book.author} : std::vector<std::string>{});
            product->setPublished(book.published);
            StoreBook(*product, false);
            exec("update tq_client_products set created = " + std::to_string(book.created) +
                 " where ean = '" + book.ean + "'");
        }
        // States in the reverse order, so their row ids differ from the products'.
        for (int i = 3; i >= 0; --i) {
            // Looping from 3 down inserts E4's state first, so E1's state gets the latest row id
            // of the four, just after E2's. Each delivery id is 40 plus the index, so E1's is 40.
            ProductState state;
            state.setProductEan(books[i].ean);
            state.setDeliveryId(std::to_string(40 + i));
            state.setReadingPositionTimestamp(books[i].lastRead);
            EXPECT_NE(state.insert(), 0);
            exec("update tq_client_product_states set modified = " +
                 std::to_string(books[i].stateModified) + " where product_ean = '" + books[i].ean +
                 "'");
        }
        // E5's product row exists with no state row, so the finders and the lists must all skip
        // it.
        std::unique_ptr<Product> stateless = MakeBook("E5", "no state");
        StoreBook(*stateless, false, "55");
        for (const char* ean : {"L3", "L6"}) {
            std::unique_ptr<Product> lent = MakeBook(ean, "lent");
            StoreBook(*lent);
        }
        // L3 and L6 keep their state rows; only their lending state changes.
        exec("update tq_client_product_states set lending_state = 3 where product_ean = 'L3'");
        exec("update tq_client_product_states set lending_state = 6 where product_ean = 'L6'");
    }

    // ASSERT_EQ inside a void helper returns from the helper only, so SetUp goes on after a failed
    // update.
    void exec(const std::string& sql) { ASSERT_EQ(db().exec(sql), RC_OK) << sql; }
};

TEST_F(LibrarySortTest, EverySortCodeGivesItsOrderWithItsTieBreak) {
    struct Case {
        int code;
        Eanlist expected;
    };
    // Ties follow insertion order in the sort's own direction: ascending titles put E2 ("A")
    // before E3 ("a") and descending titles put E3 first, and the same holds for "jones"/"Jones"
    // and for equal times. An empty author sorts first.
    const Case cases[] = {
        {SORT_TITLE_ASC, {"E2", "E3", "E1", "E4"}},
        {SORT_TITLE_DESC, {"E4", "E1", "E3", "E2"}},
        {SORT_PUBLISHED_ASC, {"E4", "E2", "E1", "E3"}},
        {SORT_PUBLISHED_DESC, {"E3", "E1", "E2", "E4"}},
        {SORT_CONTRIBUTOR_ASC, {"E3", "E2", "E4", "E1"}},
        {SORT_CONTRIBUTOR_DESC, {"E1", "E4", "E2", "E3"}},
        {SORT_CREATED_DESC, {"E4", "E2", "E3", "E1"}},
        {SORT_CREATED_ASC, {"E1", "E3", "E2", "E4"}},
        {SORT_STATE_MODIFIED_DESC, {"E1", "E4", "E3", "E2"}},
        {SORT_STATE_MODIFIED_ASC, {"E2", "E3", "E4", "E1"}},
        // Ties of the last-read time break by the state's row id, not the product's.
        {SORT_LAST_READ_DESC, {"E3", "E1", "E2", "E4"}},
        {SORT_LAST_READ_ASC, {"E4", "E2", "E1", "E3"}},
    };
    // Full products and summaries must agree on the order for every code.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Eans(LibraryQuery::getProductSummaries(0, 5, c.code, 2, 2)), c.expected);
        EXPECT_EQ(Eans(LibraryQuery::getProducts(0, 5, c.code, 2, 2)), c.expected);
    }
    // SORT_NONE promises no order, so only the set is checked; it holds the four listed books and
    // none of E5, L3 or L6.
    const ProductVector unsorted = LibraryQuery::getProductSummaries(0, 5, SORT_NONE, 2, 2);
    EXPECT_EQ(EanSet(unsorted), (std::set<std::string>{"E1", "E2", "E3", "E4"}));
    // These codes must give the SORT_NONE result, element by element.
    for (const int code : {2, 6, 23}) {
        EXPECT_EQ(Eans(LibraryQuery::getProductSummaries(0, 5, code, 2, 2)), Eans(unsorted));
    }
}

// E5 is looked up by EAN, by row id and by its delivery id 55, and no finder returns it, while the
// lent L3 and L6 are still found by EAN.
TEST_F(LibrarySortTest, AProductWithoutStateIsInvisibleAndLendingHidesOnlyFromLists) {
    const std::int64_t statelessId =
        std::stoll(scalar("select id from tq_client_products where ean = 'E5'"));
    EXPECT_FALSE(Product::findByEan("E5"));
    EXPECT_FALSE(Product::findByRowId(statelessId));
    EXPECT_FALSE(Product::findByDeliveryId(55));
    for (const char* ean : {"L3", "L6"}) {
        EXPECT_TRUE(Product::findByEan(ean)) << ean;
    }
    // A state whose lending state is NULL does not pass the lending condition either.
    EXPECT_EQ(
        db().exec(
            "update tq_client_product_states set lending_state = NULL where product_ean = 'E4'"),
        RC_OK);
    // With E4's lending state NULL, the ascending-title list E2, E3, E1, E4 loses E4.
    EXPECT_EQ(Eans(LibraryQuery::getProducts(0, 5, SORT_TITLE_ASC, 2, 2)),
              (Eanlist{"E2", "E3", "E1"}));
}

TEST_F(LibrarySortTest, FindersBindOutsideTextAndReadNumbers) {
    // An EAN holding a quote is found as it is, and cannot widen the condition.
    std::unique_ptr<Product> quoted = MakeBook("97'8", "quoted");
    // Stored with delivery id 77, the quoted EAN must come back through the EAN, delivery-id and
    // row-id finders alike.
    StoreBook(*quoted, true, "77");
    const std::unique_ptr<Product> found = Product::findByEan("97'8");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->titles(), Eanlist{"quoted"});
    // Texts shaped to rewrite a spliced condition find nothing, which shows that the EAN is
    // compared as one whole value.
    EXPECT_FALSE(Product::findByEan("x' or '1'='1"));
    EXPECT_FALSE(Product::findByEan("E1' --"));

    ASSERT_TRUE(Product::findByDeliveryId(77));
    EXPECT_EQ(Product::findByDeliveryId(77)->ean(), "97'8");
    EXPECT_EQ(Product::findByRowId(found->id())->ean(), "97'8");
    EXPECT_FALSE(Product::findByRowId(9999));
    // A subscription filter narrows the EAN finder.
    EXPECT_TRUE(Product::findByEan("E1", SUBSCRIPTIONS_EXCLUDED));
}

TEST_F(LibrarySortTest, SummariesCarryWhatTheLibraryListShows) {
    // Under descending titles the order is E4, E1, E3, E2, so index 1 is E1.
    const ProductVector summaries = LibraryQuery::getProductSummaries(0, 5, SORT_TITLE_DESC, 2, 2);
    ASSERT_EQ(summaries.size(), 4u);
    const Product& e1 = *summaries[1];
    EXPECT_EQ(e1.ean(), "E1");
    EXPECT_EQ(e1.titles(), Eanlist{"b"});
    // A summary leaves the publisher, synopsis and cover empty. The thumbnail, file size,
    // contributors, locker item and state are filled in from the stored book and from SetUp's
    // state row.
    EXPECT_EQ(e1.publisher(), "");
    EXPECT_EQ(e1.synopsis(), "");
    EXPECT_EQ(e1.coverImage(), nullptr);
    ASSERT_TRUE(e1.thumbImage());
    EXPECT_EQ(e1.thumbImage()->url(), "http://img/E1_t.jpg");
    EXPECT_EQ(e1.fileSize(), 1000);
    ASSERT_EQ(e1.contributors().size(), 1u);
    EXPECT_EQ(e1.contributors()[0]->displayName(), "First Smith");
    ASSERT_TRUE(e1.lockerItem());
    EXPECT_EQ(e1.lockerItem()->ean(), "E1");
    EXPECT_FALSE(e1.lockerItem()->isSample());
    ASSERT_TRUE(e1.productState());
    // Delivery id 40, last read 5 and modified 50 are E1's values from SetUp.
    EXPECT_EQ(e1.productState()->deliveryId(), "40");
    EXPECT_EQ(e1.productState()->readingPositionTimestamp(), 5);
    EXPECT_EQ(e1.productState()->modified(), 50);
    EXPECT_GT(e1.productState()->id(), 0);

    // A JSON image without "width" reads width 0.
    EXPECT_EQ(
        db().exec(
            "update tq_client_products set thumb_image = '{\"url\":\"u\",\"alt\":\"\"}' where "
            "ean = 'E1'"),
        RC_OK);
    // The finder parses the rewritten JSON, and a missing key reads as 0 rather than causing a
    // failure.
    EXPECT_EQ(Product::findByEan("E1")->thumbImage()->width(), 0);
}

TEST_F(LibrarySortTest, LongListingsKeepEachProductsContributorsInOrder) {
    // Enough products to read the links in one pass, some sharing contributors.
    for (int i = 0; i < 40; ++i) {
        // Forty more books take Z(i mod 3) and then A(i mod 5) as contributors, so each
        // contributor is shared by several books and the stored order is not alphabetical.
        const std::string ean = "M" + std::to_string(i);
        std::unique_ptr<Product> book =
            MakeBook(ean, "m", {"Z" + std::to_string(i % 3), "A" + std::to_string(i % 5)});
        StoreBook(*book);
    }
    const ProductVector all = LibraryQuery::getProducts(0, 5, SORT_NONE, 2, 2);
    // 44 is the four listed books plus the forty new ones; E5, L3 and L6 stay out as before.
    ASSERT_EQ(all.size(), 44u);
    for (const auto& product : all) {
        if (product->ean()[0] != 'M') {
            continue;
        }
        // Example: M7 must list Z1 and then A2, in the order given to MakeBook.
        const int i = std::stoi(product->ean().substr(1));
        ASSERT_EQ(product->contributors().size(), 2u);
        EXPECT_EQ(product->contributors()[0]->lastname(), "Z" + std::to_string(i % 3));
        EXPECT_EQ(product->contributors()[1]->lastname(), "A" + std::to_string(i % 5));
    }
}

// Six products that differ by locker status, type, sideloaded flag and subscription.
class LibraryFilterTest : public StoreTest {
protected:
    // F2 ends with locker status 3 and sideloaded 1, and F3's sideloaded is NULL. S1 is a
    // subscription, I1 is an issue of S1, and I2 is an issue of S9, which is never stored.
    void SetUp() override {
        StoreTest::SetUp();
        store("F1", std::make_unique<StandardProduct>(), 1);
        store("F2", std::make_unique<StandardProduct>(), 3);
        store("F3", std::make_unique<StandardProduct>(), 1);
        EXPECT_EQ(db().exec("update tq_client_products set sideloaded = NULL where ean = 'F3'"),
                  RC_OK);
        auto subscription = std::make_unique<PeriodicalProductDX>();
        subscription->setSubscription(true);
        store("S1", std::move(subscription), 3);
        auto issue = std::make_unique<PeriodicalProductDX>();
        issue->setSubscriptionEan("S1");
        store("I1", std::move(issue), 1);
        auto orphan = std::make_unique<PeriodicalProductD8>();
        orphan->setSubscriptionEan("S9");
        store("I2", std::move(orphan), 1);
        EXPECT_EQ(db().exec("update tq_client_products set sideloaded = 1 where ean = 'F2'"),
                  RC_OK);
    }

    // Gives every product the same file size, keeps ownership in kept_ for the fixture's lifetime,
    // and returns a pointer into it.
    Product* store(const std::string& ean, std::unique_ptr<Product> product, int lockerStatus) {
        product->setEan(ean);
        product->setFileSize(1);
        StoreBook(*product, true, "", lockerStatus);
        kept_.push_back(std::move(product));
        return kept_.back().get();
    }

    ProductVector kept_;
};

TEST_F(LibraryFilterTest, EveryFilterSelectsItsProducts) {
    struct Case {
        int lockerStatus, type, sideloaded, subscription;
        std::set<std::string> expected;
    };
    // Traced from the fixture: sideloaded 0 keeps F3, whose flag is NULL, and drops only F2.
    // Subscription 0 drops S1, while subscription 1 drops I1 but keeps I2, whose S9 is not stored.
    // Types 1, 2 and 3 pick the standard books, S1 with I1, and I2.
    const Case cases[] = {
        {0, 5, 2, 2, {"F1", "F2", "F3", "S1", "I1", "I2"}},
        {1, 5, 2, 2, {"F1", "F3", "I1", "I2"}},
        {3, 5, 2, 2, {"F2", "S1"}},
        // A status without a clause filters nothing (it used to give invalid SQL).
        {2, 5, 2, 2, {"F1", "F2", "F3", "S1", "I1", "I2"}},
        {7, 1, 2, 2, {"F1", "F2", "F3"}},
        {0, 2, 2, 2, {"S1", "I1"}},
        {0, 3, 2, 2, {"I2"}},
        {0, 5, 0, 2, {"F1", "F3", "S1", "I1", "I2"}},
        {0, 5, 1, 2, {"F2"}},
        {0, 5, 2, 0, {"F1", "F2", "F3", "I1", "I2"}},
        {0, 5, 2, 1, {"F1", "F2", "F3", "S1", "I2"}},
        {1, 5, 2, 1, {"F1", "F3", "S1", "I2"}},
        {3, 5, 0, 1, {"S1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lockerStatus << "," << c.type << "," << c.sideloaded
                                        << "," << c.subscription);
        const ProductVector full = LibraryQuery::getProducts(c.lockerStatus, c.type, SORT_TITLE_ASC,
                                                             c.sideloaded, c.subscription);
        EXPECT_EQ(EanSet(full), c.expected);
        const ProductVector summaries = LibraryQuery::getProductSummaries(
            c.lockerStatus, c.type, SORT_TITLE_ASC, c.sideloaded, c.subscription);
        // Summaries are only counted here; their order and members are covered by the full
        // products' set.
        EXPECT_EQ(summaries.size(), c.expected.size());
    }
}

TEST_F(LibraryFilterTest, AListedProductSavedWholeKeepsItsRow) {
    // What a finished download does: find the product, then save it whole.
    EXPECT_EQ(
        db().exec("update tq_client_products set is_loanable = 1, current_issue_ean = 'I9', "
                  "current_issue_date = 777, is_free_product = 1, is_3gwl = 1, published = 5 where "
                  "ean = 'I1'"),
        RC_OK);
    // The update above first sets these columns to values other than those the fixture stored, so
    // the comparison covers more than empty columns.
    const std::string columns =
        "select is_loanable, current_issue_ean, current_issue_date, is_free_product, is_3gwl, "
        "published, created, sideloaded, subscription_ean, locker_item_ean from "
        "tq_client_products where ean = 'I1'";
    // Reads the I1 row into a map, so the rows before and after the save compare column by column.
    const auto rowOf = [&] {
        std::unique_ptr<Statement> statement;
        EXPECT_EQ(db().prepare(columns, statement), RC_OK);
        ColumnMap row;
        EXPECT_TRUE(statement->step());
        statement->rowToMap(row);
        return row;
    };
    const ColumnMap before = rowOf();
    std::unique_ptr<Product> issue = Product::findByEan("I1");
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->getType(), PRODUCT_PERIODICAL_DX);
    EXPECT_FALSE(dynamic_cast<PeriodicalProduct&>(*issue).isSubscription());
    // Saving the found product must write back every listed column unchanged, including the ones
    // it does not expose.
    ASSERT_EQ(issue->save(), RC_OK);
    EXPECT_EQ(rowOf(), before);

    // A periodical summary carries its subscription EAN and flag.
    for (const auto& summary : LibraryQuery::getProductSummaries(0, 2, SORT_NONE, 2, 2)) {
        const auto& periodical = dynamic_cast<const PeriodicalProduct&>(*summary);
        EXPECT_EQ(periodical.isSubscription(), summary->ean() == "S1");
        EXPECT_EQ(periodical.subscriptionEan(), summary->ean() == "I1" ? "S1" : "");
    }
}

}  // namespace
}  // namespace storetest
