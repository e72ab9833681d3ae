/*
 * Imports product-list files into the library through LockerService and checks the rows written.
 * It uses the store fixture's temporary database and its count and scalar helpers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "store/library_query.h"
#include "sync/locker_service.h"
#include "tests/store/store_fixture.h"

namespace {

using LockerImportTest = storetest::StoreTest;

// Two products share the contributor Ada Quill, so one contributor row and two link rows are
// expected. Only the second product carries a periodical format code.
const char* const kThreeProducts =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<response><products>\n"
    "<product><ean>2990000000011</ean><titles><title>Guide</title></titles>"
    "<contributors><contributor><first>Ada</first><last>Quill</last><job>Author</job>"
    "</contributor></contributors><file_size>1000</file_size><sideloaded>1</sideloaded>"
    "</product>\n"
    "<product><ean>2990000000028</ean><format_code>DX</format_code>"
    "<is_subscription>Y</is_subscription><titles><title>Weekly</title></titles>"
    "<contributors><contributor><first>Ada</first><last>Quill</last><job>Author</job>"
    "</contributor></contributors></product>\n"
    "<product><ean>2990000000035</ean><titles><title>Third</title></titles></product>\n"
    "</products><list><total>3</total></list></response>\n";

TEST_F(LockerImportTest, EveryProductOfTheFileIsStoredWithItsState) {
    const std::string file = folder_.file("firstrun.xml");
    std::ofstream(file) << kThreeProducts;
    EXPECT_EQ(LockerService::importLocker(file), RC_OK);

    EXPECT_EQ(count("tq_client_products"), 3);
    EXPECT_EQ(count("tq_client_product_states"), 3);
    EXPECT_EQ(scalar("select count(*) from tq_client_products where locker_item_ean = ean"), "3");
    EXPECT_EQ(scalar("select count(*) from tq_client_product_states where locker_status = '1'"),
              "3");
    EXPECT_EQ(count("tq_client_contributor"), 1);
    EXPECT_EQ(count("tq_client_product_contributor"), 2);

    // Sorted by title ascending, the order is Guide, Third, Weekly. So index 1 is the plain
    // product and index 2 is the DX periodical.
    const ProductVector listed = LibraryQuery::getProductSummaries(0, 5, SORT_TITLE_ASC, 2, 2);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0]->titles().front(), "Guide");
    EXPECT_EQ(listed[0]->contributors().front()->displayName(), "Ada Quill");
    EXPECT_EQ(listed[1]->getType(), PRODUCT_STANDARD);
    EXPECT_EQ(listed[2]->getType(), PRODUCT_PERIODICAL_DX);
    EXPECT_TRUE(Product::findByEan("2990000000011")->isSideloaded());
}

// Neither case is reported as an error: both imports return RC_OK and leave both tables empty.
TEST_F(LockerImportTest, AMissingOrBrokenFileImportsNothing) {
    EXPECT_EQ(LockerService::importLocker(folder_.file("absent.xml")), RC_OK);
    const std::string broken = folder_.file("broken.xml");
    std::string text = kThreeProducts;
    // Swapping the 11-character </products> for </product> leaves the products element unclosed,
    // so no product is stored.
    text.replace(text.find("</products>"), 11, "</product>");
    std::ofstream(broken) << text;
    EXPECT_EQ(LockerService::importLocker(broken), RC_OK);
    EXPECT_EQ(count("tq_client_products"), 0);
    EXPECT_EQ(count("tq_client_product_states"), 0);
}

}  // namespace
