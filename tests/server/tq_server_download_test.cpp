// Book downloads through the session server against the stand-in's delivery service.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "server/delivery_service.h"
#include "server/server_messages.h"
#include "server/service_results.h"
#include "server/tq_server.h"
#include "store/product.h"
#include "tests/server/standin_services.h"
#include "tests/server/tq_server_fixture.h"

namespace servertest {
namespace {

// How one download ended: the final status's wParam, the EAN and error text the server held for
// its id, and whether an in-progress status for the same id came first.
struct Outcome {
    WPARAM wParam = 0;
    std::string ean;
    std::string error;
    bool started = false;
};

class TQServerDownloadTest : public TQServerTest {
protected:
    // Queues the download and waits for the final WM_DOWNLOAD_STATUS, collecting every message
    // posted before it. Its lParam is the download id, at least 1. TakeDownloadError removes the
    // record, so the second GetDownloadEan must fail: each record is read once and then gone.
    Outcome Download(const std::string& ean) {
        Outcome outcome;
        EXPECT_TRUE(Server().QueueDownload(ean, window_));
        std::vector<Posted> seen;
        const Posted end = AwaitFinal(WM_DOWNLOAD_STATUS, &seen);
        for (const Posted& posted : seen) {
            // started holds only when a status with wParam 1 carried the same id as the final one.
            outcome.started =
                outcome.started || (posted.msg == WM_DOWNLOAD_STATUS && posted.wParam == 1 &&
                                    posted.lParam == end.lParam);
        }
        outcome.wParam = end.wParam;
        EXPECT_GE(end.lParam, 1);
        EXPECT_TRUE(Server().GetDownloadEan(static_cast<int>(end.lParam), outcome.ean));
        outcome.error = Server().TakeDownloadError(static_cast<int>(end.lParam));
        EXPECT_FALSE(Server().GetDownloadEan(static_cast<int>(end.lParam), outcome.ean));
        return outcome;
    }
    // Where a finished book lands: Books/<ean>.epub under the data home.
    std::string Book(const std::string& ean) { return home_.file("Books/" + ean + ".epub"); }
    // Nothing but finished books in the Books folder.
    void ExpectNoLeftovers() {
        // Names partial files may take on the way; none may remain, checked only for the EAN
        // 9780000000010.
        for (const char* suffix : {".download", ".download.epub", ".download.epub.part"}) {
            EXPECT_FALSE(platform::FileExists(home_.file("Books/9780000000010") + suffix));
        }
    }
};

TEST_F(TQServerDownloadTest, ABookLandsUnderItsEanAndIsThenPresent) {
    SignIn();
    const std::string zip = tqtest::TinyZip("mimetype", "application/epub+zip");
    tqtest::AddLibraryBook("10", "9780000000010", zip);
    AddProduct("9780000000010", "10");

    Outcome first = Download("9780000000010");
    EXPECT_TRUE(first.started);
    EXPECT_EQ(first.wParam, DownloadStatusParam(0, RC_OK));
    EXPECT_EQ(first.ean, "9780000000010");
    EXPECT_EQ(first.error, "");
    std::string contents;
    ASSERT_TRUE(platform::ReadWholeFile(Book("9780000000010"), contents));
    EXPECT_EQ(contents, zip);
    ExpectNoLeftovers();
    const auto product = Product::findByEan("9780000000010");
    EXPECT_TRUE(Server().IsBookFilePresent(product.get()));
    // After the download has ended no download is current.
    EXPECT_EQ(Server().GetCurrentDownload(), "");

    Outcome again = Download("9780000000010");
    EXPECT_FALSE(again.started);
    // A book already on disk is not fetched again: no in-progress status, and the final status
    // carries 2 with RC_OK.
    EXPECT_EQ(again.wParam, DownloadStatusParam(2, RC_OK));
    EXPECT_EQ(again.ean, "9780000000010");
    EXPECT_EQ(again.error, "");
}

TEST_F(TQServerDownloadTest, AProductNotInTheLibraryStillEndsWithItsRecord) {
    SignIn();
    // No product row exists for this EAN, yet the download still ends with one final status and a
    // record holding the EAN and error text.
    Outcome outcome = Download("9780000000404");
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(outcome.wParam, DownloadStatusParam(0, RC_PRODUCT_NOT_FOUND));
    EXPECT_EQ(outcome.ean, "9780000000404");
    EXPECT_EQ(outcome.error, ResultCodeText(RC_PRODUCT_NOT_FOUND));
}

TEST_F(TQServerDownloadTest, ServiceRefusalsAndBrokenTransfersLeaveNoBook) {
    SignIn();
    tqtest::AddLibraryBook("10", "9780000000010",
                           tqtest::TinyZip("mimetype", std::string(5000, 'x')));
    AddProduct("9780000000010", "10");
    AddProduct("9780000000011", "no-such-delivery");
    // The body served is HTML, not a zip, so the delivered file cannot pass as a book.
    tqtest::AddLibraryBook("12", "9780000000012", "<html>Not a book</html>");
    AddProduct("9780000000012", "12");

    // The service's error document, mapped through the table, with its message.
    Outcome missing = Download("9780000000011");
    EXPECT_EQ(missing.wParam, DownloadStatusParam(2, RC_DELIVERY_NOT_IN_LIBRARY));
    // The text comes from the message of the service's error document, not from ResultCodeText.
    EXPECT_EQ(missing.error, "The item is not in your library.");

    // A transfer cut short, a server error without a document, a body that is no zip file.
    ASSERT_TRUE(
        tqtest::SharedStandin().Command("fault /EDS/EDSDeliverItem.aspx truncate=100 times=1"));
    // With the reply's length known, the short body counts as a network error, and nothing remains
    // of it in Books.
    Outcome cut = Download("9780000000010");
    EXPECT_EQ(cut.wParam, DownloadStatusParam(2, RC_NETWORK_ERROR));
    EXPECT_EQ(cut.error, ResultCodeText(RC_NETWORK_ERROR));
    EXPECT_FALSE(platform::FileExists(Book("9780000000010")));
    ExpectNoLeftovers();

    // Without a length, the cut reply ends as a whole one would: the file is no whole zip.
    ASSERT_TRUE(tqtest::SharedStandin().Command(
        "fault /EDS/EDSDeliverItem.aspx truncate=4000 nolength=1 times=1"));
    Outcome unsized = Download("9780000000010");
    // This time the failure comes from checking the file, not from the transfer.
    EXPECT_EQ(unsized.wParam, DownloadStatusParam(2, RC_DELIVERY_FAILED));
    EXPECT_FALSE(unsized.error.empty());
    EXPECT_FALSE(platform::FileExists(Book("9780000000010")));
    ExpectNoLeftovers();

    ASSERT_TRUE(
        tqtest::SharedStandin().Command("fault /EDS/EDSDeliverItem.aspx status=500 times=1"));
    // A 500 with no error document maps to RC_HTTP_SERVER_ERROR, and again no book appears.
    EXPECT_EQ(Download("9780000000010").wParam, DownloadStatusParam(2, RC_HTTP_SERVER_ERROR));
    EXPECT_FALSE(platform::FileExists(Book("9780000000010")));

    Outcome notZip = Download("9780000000012");
    EXPECT_EQ(notZip.wParam, DownloadStatusParam(2, RC_DELIVERY_FAILED));
    EXPECT_FALSE(notZip.error.empty());
    EXPECT_FALSE(platform::FileExists(Book("9780000000012")));

    // A sign-in refused inside the delivery tells the user why.
    ASSERT_TRUE(tqtest::SharedStandin().Command("account demo@example.com changed"));
    // The first account command makes the delivery's sign-in fail for this user; the second, right
    // after the download, restores the account for the steps that follow.
    Outcome refused = Download("9780000000010");
    ASSERT_TRUE(tqtest::SharedStandin().Command("account demo@example.com quillet"));
    EXPECT_EQ(refused.wParam, DownloadStatusParam(2, RC_AUTH_FAILED));
    EXPECT_EQ(refused.error, ResultCodeText(RC_AUTH_FAILED));

    // The same book downloads whole afterwards, also without a length.
    ASSERT_TRUE(
        tqtest::SharedStandin().Command("fault /EDS/EDSDeliverItem.aspx nolength=1 times=1"));
    // A whole body without a length succeeds, so the earlier failures came from the cut and the
    // faults.
    EXPECT_EQ(Download("9780000000010").wParam, DownloadStatusParam(0, RC_OK));
    EXPECT_TRUE(platform::FileExists(Book("9780000000010")));
}

TEST_F(TQServerDownloadTest, ASampleIsStoredUnderItsStateEanAndHostileNamesAreRefused) {
    SignIn();
    tqtest::AddLibraryBook("20", "9780000000020", tqtest::TinyZip("a", "sample"));
    // A sample product with the second EAN 9780000000021; the file is named by the product's own
    // EAN 020, and no file for 021 appears.
    AddProduct("9780000000020", "20", true, "9780000000021");
    EXPECT_EQ(Download("9780000000020").wParam, DownloadStatusParam(0, RC_OK));
    EXPECT_TRUE(platform::FileExists(Book("9780000000020")));
    EXPECT_FALSE(platform::FileExists(Book("9780000000021")));
    const auto sample = Product::findByEan("9780000000020");
    EXPECT_EQ(TQServer::GetBookEan(sample.get()), "9780000000020");
    EXPECT_TRUE(Server().IsBookFilePresent(sample.get()));
    // The total of book sizes is not negative.
    EXPECT_GT(Server().GetTotalBookSizeKB(), -1);

    // A product EAN from sync data that would leave the Books folder.
    tqtest::AddLibraryBook("30", "x", tqtest::TinyZip("a", "b"));
    // The fourth argument carries the path-like value; the download is refused with
    // RC_INVALID_ARGUMENT and no outside.epub appears in the data home.
    AddProduct("9780000000030", "30", false, "../../outside");
    Outcome hostile = Download("9780000000030");
    EXPECT_EQ(hostile.wParam, DownloadStatusParam(2, RC_INVALID_ARGUMENT));
    EXPECT_FALSE(hostile.error.empty());
    EXPECT_FALSE(platform::FileExists(home_.file("outside.epub")));
}

TEST_F(TQServerDownloadTest, ADottedDataHomeStillGetsTheBookUnderItsEpubName) {
    // A data home with a dot in its name; the finished file must still be <ean>.epub, and no
    // .download.epub stays beside it.
    const std::string dotted = home_.file("reader.home");
    platform::SetDataHome(dotted);
    ASSERT_TRUE(platform::EnterDataHome());
    SignIn();
    tqtest::AddLibraryBook("50", "9780000000050", tqtest::TinyZip("a", "dotted"));
    AddProduct("9780000000050", "50");
    EXPECT_EQ(Download("9780000000050").wParam, DownloadStatusParam(0, RC_OK));
    EXPECT_TRUE(platform::FileExists(dotted + "/Books/9780000000050.epub"));
    EXPECT_FALSE(platform::FileExists(dotted + "/Books/9780000000050.download.epub"));
}

TEST_F(TQServerDownloadTest, AFullDiskIsToldAsSuchAndLeavesNothingBehind) {
    SignIn();
    tqtest::AddLibraryBook("10", "9780000000010",
                           tqtest::TinyZip("mimetype", std::string(20000, 'x')));
    AddProduct("9780000000010", "10");
    // Write room of 0 and of 8000 bytes, both below the zip's 20000-plus bytes. Each must report
    // RC_NO_SPACE with "no space left" in its text and leave no files. The limit is lifted right
    // after each download, so the final download runs without it.
    for (const std::uint64_t room : {std::uint64_t{0}, std::uint64_t{8000}}) {
        platform::LimitFileWritesForTests(room);
        Outcome full = Download("9780000000010");
        platform::LimitFileWritesForTests(platform::kNoWriteLimit);
        EXPECT_EQ(full.wParam, DownloadStatusParam(2, RC_NO_SPACE)) << room;
        EXPECT_NE(full.error.find("no space left"), std::string::npos) << full.error;
        EXPECT_FALSE(platform::FileExists(Book("9780000000010")));
        ExpectNoLeftovers();
    }
    EXPECT_EQ(Download("9780000000010").wParam, DownloadStatusParam(0, RC_OK));
}

TEST_F(TQServerDownloadTest, LeftoversOfAKilledDownloadGoAtTheNextStart) {
    Server();
    DeleteServer();
    const std::string books = home_.file("Books/");
    const char* leftovers[] = {"9780000000010.download.epub.part", "9780000000010.download.part",
                               "9780000000010.download", "9780000000010.download.epub"};
    for (const char* name : leftovers) {
        ASSERT_TRUE(platform::WriteFileAtomically(books + name, "half"));
    }
    ASSERT_TRUE(platform::WriteFileAtomically(books + "9780000000011.epub", "a book"));
    Server();
    for (const char* name : leftovers) {
        EXPECT_FALSE(platform::FileExists(books + name)) << name;
    }
    EXPECT_TRUE(platform::FileExists(books + "9780000000011.epub"));
}

TEST_F(TQServerDownloadTest, ADataHomeOf300CharactersGetsItsBooks) {
    // The phone's 260-character buffers left no Books folder past a data home of about 254.
    std::string home = home_.path();
    // Adds "/" and 100 'h' until the path is at least 300 characters; the exact length depends on
    // the temporary folder's path.
    while (home.size() < 300) {
        home += "/" + std::string(100, 'h');
    }
    platform::SetDataHome(home);
    ASSERT_TRUE(platform::EnterDataHome());
    SignIn();
    // The Books folder is the full long home plus "/Books", with nothing cut off.
    EXPECT_EQ(Server().GetBooksFolder(), home + "/Books");
    tqtest::AddLibraryBook("60", "9780000000060", tqtest::TinyZip("a", "long home"));
    AddProduct("9780000000060", "60");
    Outcome outcome = Download("9780000000060");
    EXPECT_EQ(outcome.wParam, DownloadStatusParam(0, RC_OK)) << outcome.error;
    EXPECT_TRUE(platform::FileExists(home + "/Books/9780000000060.epub"));
    const auto product = Product::findByEan("9780000000060");
    EXPECT_TRUE(Server().IsBookFilePresent(product.get()));
}

TEST_F(TQServerDownloadTest, BookFileQueriesTreatTheCurrentDownloadAsAbsent) {
    AddProduct("9780000000040", "40");
    const auto product = Product::findByEan("9780000000040");
    ASSERT_TRUE(product);
    ASSERT_TRUE(platform::WriteFileAtomically(Book("9780000000040"), std::string(3000, 'b')));
    EXPECT_TRUE(Server().IsBookFilePresent(product.get()));
    // 3000 bytes report as 2 KB: 3000 / 1024 is about 2.93, rounded down.
    EXPECT_EQ(Server().GetBookFileSizeKB(product.get()), 2);
    // While this EAN is the current download its file counts as absent with size 0 and cannot be
    // deleted, though it stays on disk.
    Server().SetCurrentDownload("9780000000040");
    EXPECT_FALSE(Server().IsBookFilePresent(product.get()));
    EXPECT_EQ(Server().GetBookFileSizeKB(product.get()), 0);
    EXPECT_FALSE(Server().DeleteBookFile(product.get()));
    EXPECT_TRUE(platform::FileExists(Book("9780000000040")));
    Server().SetCurrentDownload("");
    EXPECT_TRUE(Server().DeleteBookFile(product.get()));
    EXPECT_FALSE(platform::FileExists(Book("9780000000040")));

    // No saved position reads as empty; a saved one survives looking the product up again, and a
    // null product gives an empty position and a failed save.
    EXPECT_EQ(Server().GetReadingPosition(product.get()), "");
    EXPECT_TRUE(Server().SaveReadingPosition(product.get(), "OEBPS/c1.xhtml#point(/1/4:10)"));
    const auto reloaded = Product::findByEan("9780000000040");
    EXPECT_EQ(Server().GetReadingPosition(reloaded.get()), "OEBPS/c1.xhtml#point(/1/4:10)");
    EXPECT_EQ(Server().GetReadingPosition(nullptr), "");
    EXPECT_FALSE(Server().SaveReadingPosition(nullptr, "x"));
}

// Every file under the data home, by its path there.
std::set<std::string> FilesUnder(const std::string& root) {
    std::set<std::string> files;
    // Lists folders as well as files, each relative to root, such as "Books/9780000000060.epub";
    // the iterator throws if root is missing.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        files.insert(std::filesystem::relative(entry.path(), root).string());
    }
    return files;
}

TEST_F(TQServerDownloadTest, DeletingABookRemovesItsFileAloneAndSaysWhetherItIsGone) {
    AddProduct("9780000000060", "60");
    AddProduct("9780000000061", "61", true, "9780000000062");
    AddProduct("9780000000063", "63");
    const auto book = Product::findByEan("9780000000060");
    const auto sample = Product::findByEan("9780000000061");
    const auto other = Product::findByEan("9780000000063");
    ASSERT_TRUE(book && sample && other);
    // Besides the two files to delete, the .pdb of the same EAN, the file named by the sample's
    // other EAN and the third book must all survive.
    for (const char* name : {"9780000000060.epub", "9780000000060.pdb", "9780000000061.epub",
                             "9780000000062.epub", "9780000000063.epub"}) {
        ASSERT_TRUE(platform::WriteFileAtomically(home_.file(std::string("Books/") + name), "b"));
    }
    std::set<std::string> expected = FilesUnder(home_.path());

    EXPECT_TRUE(Server().DeleteBookFile(book.get()));
    EXPECT_TRUE(Server().DeleteBookFile(sample.get()));
    // The sample's file is named by its locker item, not by the book it samples; everything
    // else stays, the rows too.
    expected.erase("Books/9780000000060.epub");
    expected.erase("Books/9780000000061.epub");
    EXPECT_EQ(FilesUnder(home_.path()), expected);
    EXPECT_TRUE(Product::findByEan("9780000000060"));
    EXPECT_TRUE(Product::findByEan("9780000000061"));

    // Already gone is gone.
    EXPECT_TRUE(Server().DeleteBookFile(book.get()));
    // Failures: no product, the book being downloaded, a file that cannot be removed.
    EXPECT_FALSE(Server().DeleteBookFile(nullptr));
    Server().SetCurrentDownload("9780000000063");
    EXPECT_FALSE(Server().DeleteBookFile(other.get()));
    EXPECT_TRUE(platform::FileExists(Book("9780000000063")));
    Server().SetCurrentDownload("");
    // A folder with content where the file was cannot be removed, so DeleteBookFile reports false
    // and the folder stays.
    ASSERT_TRUE(platform::CreateFolder(Book("9780000000060") + "/inside"));
    EXPECT_FALSE(Server().DeleteBookFile(book.get()));
    EXPECT_TRUE(platform::FolderExists(Book("9780000000060") + "/inside"));
}

TEST(DeliveryErrorTest, EveryCodeMapsThroughTheTable) {
    struct Case {
        int code;
        int detail;
        ResultCode result;
    };
    // Code 0 gives RC_OK whatever its detail. 1604 with detail 16524 and 1605 with 16522 mean not
    // in library, while 1604 with 1 and 1605 with 0 mean the item is unavailable. Unknown 999
    // falls to RC_DELIVERY_FAILED.
    const Case cases[] = {
        {0, 5, RC_OK},
        {100, 0, RC_DELIVERY_SIGN_IN_AGAIN},
        {112, 0, RC_DELIVERY_SIGN_IN_AGAIN},
        {111, 0, RC_DELIVERY_ACCOUNT_LOCKED},
        {130, 0, RC_DELIVERY_BAD_REQUEST},
        {1603, 0, RC_DELIVERY_NOT_PURCHASED},
        {1604, 16524, RC_DELIVERY_NOT_IN_LIBRARY},
        {1605, 16522, RC_DELIVERY_NOT_IN_LIBRARY},
        {1604, 1, RC_DELIVERY_ITEM_UNAVAILABLE},
        {1605, 0, RC_DELIVERY_ITEM_UNAVAILABLE},
        {1606, 0, RC_DELIVERY_FORMAT_UNAVAILABLE},
        {1608, 0, RC_DELIVERY_NOT_RELEASED},
        {1609, 0, RC_DELIVERY_LIMIT_REACHED},
        {-1127, 0, RC_DELIVERY_SERVICE_ERROR},
        {-1131, 0, RC_DELIVERY_SERVICE_ERROR},
        {-1141, 0, RC_DELIVERY_SERVICE_ERROR},
        {-1177, 0, RC_DELIVERY_SERVICE_ERROR},
        {1107, 0, RC_DELIVERY_SERVICE_ERROR},
        {1607, 0, RC_DELIVERY_SERVICE_ERROR},
        {999, 0, RC_DELIVERY_FAILED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeliveryService::mapErrorCodes(c.code, c.detail), c.result) << c.code;
        // Every result other than RC_OK must have a text to show.
        EXPECT_FALSE(ResultCodeText(c.result).empty() && c.result != RC_OK);
    }
    std::string message;
    EXPECT_EQ(DeliveryService::mapError("<response type=\"error\" code=\"1604\" message=\"Gone\" "
                                        "detailcode=\"16524\"/>",
                                        message),
              RC_DELIVERY_NOT_IN_LIBRARY);
    EXPECT_EQ(message, "Gone");
    // A code that is no number, and an empty body, both come back RC_OK, the same as code 0.
    EXPECT_EQ(DeliveryService::mapError("<response type=\"error\" code=\"abc\"/>", message), RC_OK);
    EXPECT_EQ(DeliveryService::mapError("", message), RC_OK);
}

}  // namespace
}  // namespace servertest
