/*
 * Drives the product and product-list readers with hand-built response documents and checks the
 * products they build. ReadList parses a whole document in one call, expects no parse error and
 * returns the list, which is null when the reader built none. Response wraps product elements in a
 * response root and places optional list numbers before the products. The cases cover how the
 * format code picks the class, how each element fills a field, price trimming, that nothing
 * carries over between products, and where the list numbers may sit.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sync/product_list_reader.h"
#include "sync/product_reader.h"

namespace {

using Strings = std::vector<std::string>;

std::unique_ptr<ProductList> ReadList(const std::string& document) {
    ProductListReader reader;
    reader.parseString(document);
    EXPECT_FALSE(reader.hasError());
    return reader.takeProductList();
}

std::string Response(const std::string& products, const std::string& list = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><response>" + list + "<products>" + products +
           "</products></response>";
}

TEST(ProductReaderTest, TheFormatCodeChoosesTheClass) {
    struct Case {
        const char* element;
        int type;
    };
    // Only DX and DY give the DX periodical, and only D8 and D9 give the D8 one. The lowercase d8
    // shows the match is case-sensitive; a missing or other code gives a standard product.
    const Case cases[] = {
        {"<format_code>DX</format_code>", PRODUCT_PERIODICAL_DX},
        {"<format_code>DY</format_code>", PRODUCT_PERIODICAL_DX},
        {"<format_code>D8</format_code>", PRODUCT_PERIODICAL_D8},
        {"<format_code>D9</format_code>", PRODUCT_PERIODICAL_D8},
        {"<format_code>d8</format_code>", PRODUCT_STANDARD},
        {"<format_code>EPUB</format_code>", PRODUCT_STANDARD},
        {"", PRODUCT_STANDARD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        const auto list = ReadList(Response(std::string("<product><ean>1</ean>") + c.element +
                                            "<is_subscription>true</is_subscription>"
                                            "<subscription_ean>S</subscription_ean>"
                                            "<single_issue_ean>I</single_issue_ean></product>"));
        ASSERT_TRUE(list);
        ASSERT_EQ(list->products.size(), 1u);
        EXPECT_EQ(list->products[0]->getType(), c.type);
        // The subscription fields are checked only when a periodical was built; the standard cases
        // skip these checks.
        if (const auto* periodical = dynamic_cast<PeriodicalProduct*>(list->products[0].get())) {
            EXPECT_TRUE(periodical->isSubscription());
            EXPECT_EQ(periodical->subscriptionEan(), "S");
            EXPECT_EQ(periodical->currentIssueEan(), "I");
        }
    }
}

TEST(ProductReaderTest, AProductElementFillsEveryField) {
    // The root Product and EAN elements are capitalised here, and both are still read.
    const auto list = ReadList(Response(
        "<Product>"
        "<EAN>9780000000001</EAN><isbn>0-1</isbn><available_for_sale>Y</available_for_sale>"
        "<titles><title>First</title><subtitle>Sub</subtitle><title>Second</title></titles>"
        "<contributors><contributor><first>Jane</first><last>Doe</last><job>Author</job>"
        "</contributor><contributor><last>Roe</last></contributor></contributors>"
        "<images>"
        "<image><url>http://t</url><alt_text>thumb</alt_text><width>60</width><height>90</height>"
        "<type>RESULTS_IMAGE</type></image>"
        "<image><url>http://m</url><alt_text>medium</alt_text><width>300</width>"
        "<type>MEDIUM_IMAGE</type></image>"
        "<image><url>http://g</url><type>GOOGLE_IMAGE</type></image>"
        "<image><url>http://x</url><width>9</width><type>OTHER_IMAGE</type></image>"
        "</images>"
        "<categories><category><id>7</id><name>Fiction</name>"
        "<parameter_type>genre</parameter_type></category></categories>"
        "<retail_details><sample_ean>S1</sample_ean><rating_count>12</rating_count>"
        "<sales_rank>3</sales_rank><list_price>12.3456</list_price>"
        "<online_price>12</online_price><average_rating>4.5</average_rating></retail_details>"
        "<promotion>Half price</promotion>"
        "<is_3gwl>yes</is_3gwl><sideloaded>1</sideloaded><local_filename>a.epub</local_filename>"
        "<publisher>Harbour &amp; Sons</publisher><published_date>2/3/2009</published_date>"
        "<synopsis> spaced </synopsis><file_size>2048</file_size>"
        "<is_free_product>Y</is_free_product><is_loanable>TRUE</is_loanable>"
        "<editorial_review><source>s</source><content>c</content></editorial_review>"
        "</Product>"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->products.size(), 1u);
    const Product& product = *list->products[0];
    EXPECT_EQ(product.ean(), "9780000000001");
    EXPECT_EQ(product.isbn(), "0-1");
    EXPECT_TRUE(product.availableForSale());
    // A subtitle joins the titles list in document order rather than filling a field of its own.
    EXPECT_EQ(product.titles(), (Strings{"First", "Sub", "Second"}));
    ASSERT_EQ(product.contributors().size(), 2u);
    EXPECT_EQ(product.contributors()[0]->displayName(), "Jane Doe");
    // The second contributor names neither a first name nor a job: it takes none of Jane's.
    EXPECT_EQ(product.contributors()[1]->displayName(), "Roe");
    EXPECT_EQ(product.contributors()[1]->job(), "");
    // RESULTS_IMAGE sets the thumbnail. OTHER_IMAGE, last in the document, replaces neither the
    // thumbnail nor the cover.
    ASSERT_TRUE(product.thumbImage());
    EXPECT_EQ(product.thumbImage()->url(), "http://t");
    EXPECT_EQ(product.thumbImage()->width(), 60);
    // The later cover kind replaces the earlier, and takes nothing of its alt text or width.
    ASSERT_TRUE(product.coverImage());
    EXPECT_EQ(product.coverImage()->url(), "http://g");
    EXPECT_EQ(product.coverImage()->alt(), "");
    EXPECT_EQ(product.coverImage()->width(), 0);
    ASSERT_EQ(product.categories().size(), 1u);
    EXPECT_EQ(product.categories()[0].name, "Fiction");
    const RetailDetails* retail = product.retailDetails();
    ASSERT_TRUE(retail);
    EXPECT_EQ(retail->sampleEan, "S1");
    EXPECT_EQ(retail->ratingCount, 12);
    EXPECT_EQ(retail->salesRank, 3);
    // The list price is cut rather than rounded to two places (12.3456 gives 12.34, not 12.35).
    // The online price 12 has no point, so it comes back empty.
    EXPECT_EQ(retail->listPrice, "12.34");
    EXPECT_EQ(retail->onlinePrice, "");
    EXPECT_FLOAT_EQ(retail->averageRating, 4.5f);
    EXPECT_EQ(retail->promotion, "Half price");
    EXPECT_TRUE(product.is3gwl());
    EXPECT_TRUE(product.isSideloaded());
    EXPECT_EQ(product.localFilename(), "a.epub");
    // The &amp; reference in the publisher is decoded, while the synopsis keeps its leading and
    // trailing spaces.
    EXPECT_EQ(product.publisher(), "Harbour & Sons");
    EXPECT_EQ(product.published(), 1233619200);
    EXPECT_EQ(product.synopsis(), " spaced ");
    EXPECT_EQ(product.fileSize(), 2048);
    EXPECT_TRUE(product.isFreeProduct());
    EXPECT_TRUE(product.isLoanable());
}

TEST(ProductReaderTest, PricesKeepTwoPlacesAfterThePoint) {
    // At most two characters are kept after the point, and text with no point gives an empty
    // string, so 12.3 and 12. come back as they are.
    EXPECT_EQ(ProductReader::priceText("12.3456"), "12.34");
    EXPECT_EQ(ProductReader::priceText("12.3"), "12.3");
    EXPECT_EQ(ProductReader::priceText("12."), "12.");
    EXPECT_EQ(ProductReader::priceText("12"), "");
}

TEST(ProductReaderTest, AProductTakesNothingOfThePreviousOne) {
    // The first product sets every flag, list and retail field that the second lacks, so any value
    // left over from the first would show up on the second.
    const auto list = ReadList(Response(
        "<product><ean>1</ean><is_3gwl>1</is_3gwl><sideloaded>1</sideloaded>"
        "<local_filename>one.epub</local_filename><retail_details><sales_rank>5</sales_rank>"
        "<list_price>1.50</list_price></retail_details>"
        "<titles><title>One</title></titles>"
        "<contributors><contributor><first>A</first><last>B</last></contributor></contributors>"
        "<images><image><url>u</url><type>RESULTS_IMAGE</type></image></images></product>"
        "<product><ean>2</ean></product>"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->products.size(), 2u);
    const Product& second = *list->products[1];
    EXPECT_EQ(second.ean(), "2");
    EXPECT_FALSE(second.is3gwl());
    EXPECT_FALSE(second.isSideloaded());
    EXPECT_EQ(second.localFilename(), "");
    // retailDetails is dereferenced without a check, so the second product must have retail
    // details even though it has no retail_details element.
    EXPECT_EQ(second.retailDetails()->salesRank, 0);
    EXPECT_EQ(second.retailDetails()->listPrice, "");
    EXPECT_TRUE(second.titles().empty());
    EXPECT_TRUE(second.contributors().empty());
    EXPECT_EQ(second.thumbImage(), nullptr);
    EXPECT_EQ(list->products[0]->thumbImage()->url(), "u");
}

TEST(ProductListReaderTest, ListNumbersBeforeOrAfterTheProducts) {
    const std::string numbers =
        "<list><total>30</total><offset>10</offset><page_size>5</page_size></list>";
    // Placement does not matter: both orders give total 30, offset 10 and page size 5, with one
    // product.
    for (const bool before : {true, false}) {
        const std::string document =
            before ? Response("<product/>", numbers)
                   : "<response><products><product/></products>" + numbers + "</response>";
        const auto list = ReadList(document);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->total, 30);
        EXPECT_EQ(list->offset, 10);
        EXPECT_EQ(list->pageSize, 5);
        EXPECT_EQ(list->products.size(), 1u);
    }
    // A root other than response gives no list at all.
    EXPECT_FALSE(ReadList("<other><products><product/></products></other>"));
    // Products reach the list at the end of "products".
    ProductListReader cut;
    // The document stops before </products>: a list is still returned, but the unclosed product
    // never reaches it.
    cut.parseString("<response><products><product><ean>1</ean></product>");
    const auto cutList = cut.takeProductList();
    ASSERT_TRUE(cutList);
    EXPECT_TRUE(cutList->products.empty());
}

}  // namespace
