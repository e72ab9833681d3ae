/*
 * Checks the first-run files the build ships and how they are installed into a new data home. The
 * first test reads the shipped guide EPUB both as raw bytes and as a zip archive, then parses the
 * shipped list that names it. The second installs both into a temporary home, imports the list
 * into a fresh database and finds the guide in the library. The third feeds in a hand-written list
 * in which one product's EAN climbs out of the folder.
 */
#include "sync/first_run_files.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "store/database.h"
#include "store/library_query.h"
#include "sync/locker_service.h"
#include "sync/product_list_reader.h"
#include "tests/support/temp_folder.h"

namespace {

// Both values come from preprocessor macros, so these tests follow whichever guide EAN and shipped
// folder the build names.
const std::string kGuideEan = TQ_GUIDE_EAN;
const std::string kShipped = TQ_FIRSTRUN_DIR;

// The result of ReadWholeFile is not checked, so an unreadable file is caught only by the
// comparisons that use this text.
std::string Read(const std::string& path) {
    std::string contents;
    platform::ReadWholeFile(path, contents);
    return contents;
}

// Entry names come back in archive order, so front() is the first entry. An archive libzip cannot
// open yields an empty list, which the caller's ASSERT_FALSE catches.
std::vector<std::string> ZipEntries(const std::string& path) {
    std::vector<std::string> names;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) {
        return names;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        names.push_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    }
    zip_close(archive);
    return names;
}

TEST(FirstRunFilesTest, TheBuildShipsTheGuideAndAListNamingIt) {
    const std::string epub = platform::JoinPath(kShipped, kGuideEan + ".epub");
    const std::string book = Read(epub);
    // EPUB: "mimetype" first, stored, right after its 30-byte local header.
    ASSERT_GT(book.size(), 58u);
    // The 28 bytes are the 8-byte entry name followed by its 20-byte stored content, which is why
    // the size check above needs more than 30 + 28 = 58 bytes.
    EXPECT_EQ(book.substr(30, 28), "mimetypeapplication/epub+zip");
    const std::vector<std::string> entries = ZipEntries(epub);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), "mimetype");
    for (const char* name :
         {"META-INF/container.xml", "OEBPS/content.opf", "OEBPS/toc.ncx", "OEBPS/welcome.xhtml"}) {
        EXPECT_NE(std::find(entries.begin(), entries.end(), name), entries.end()) << name;
    }

    ProductListReader reader(platform::JoinPath(kShipped, "firstrun.xml"));
    ASSERT_TRUE(reader.parseFile());
    EXPECT_FALSE(reader.hasError());
    const auto list = reader.takeProductList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->products.size(), 1u);
    const Product& guide = *list->products[0];
    EXPECT_EQ(guide.ean(), kGuideEan);
    EXPECT_EQ(guide.ean().size(), 13u);
    EXPECT_TRUE(guide.isSideloaded());
    // The list's file size must equal the shipped book's byte count, so a rebuilt EPUB with a
    // stale list fails here.
    EXPECT_EQ(guide.fileSize(), static_cast<std::int64_t>(book.size()));
    EXPECT_EQ(guide.localFilename(), kGuideEan + ".epub");
    EXPECT_FALSE(guide.titles().empty());
}

TEST(FirstRunFilesTest, ANewDataHomeGetsTheFilesAndListsTheGuide) {
    tqtest::TempFolder home;
    ASSERT_TRUE(FirstRunFiles::InstallForNewDataHome(kShipped, home.path()));
    const std::string books = platform::JoinPath(home.path(), "Books");
    EXPECT_EQ(Read(FirstRunFiles::ListPath(home.path())),
              Read(platform::JoinPath(kShipped, "firstrun.xml")));
    EXPECT_EQ(Read(platform::JoinPath(books, kGuideEan + ".epub")),
              Read(platform::JoinPath(kShipped, kGuideEan + ".epub")));

    // What the session server's first start then does.
    ASSERT_EQ(Database::instance()->open(platform::JoinPath(home.path(), "TQ.db3")), RC_OK);
    EXPECT_EQ(LockerService::importLocker(FirstRunFiles::ListPath(home.path())), RC_OK);
    const ProductVector library = LibraryQuery::getProductSummaries(0, 5, SORT_CREATED_DESC, 2, 2);
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0]->ean(), kGuideEan);
    EXPECT_GT(library[0]->fileSize(), 0);
    ASSERT_TRUE(library[0]->productState());
    EXPECT_EQ(library[0]->productState()->lockerStatus(), 1);
    Database::instance()->close();
    Database::destroy();

    // A data home that has its library is left alone.
    platform::DeleteFile(FirstRunFiles::ListPath(home.path()));
    // The list file is gone but the call still refuses, so the check does not depend on the list
    // itself being present. The call also writes no new list.
    EXPECT_FALSE(FirstRunFiles::InstallForNewDataHome(kShipped, home.path()));
    EXPECT_FALSE(platform::FileExists(FirstRunFiles::ListPath(home.path())));
}

TEST(FirstRunFilesTest, AListCannotNameFilesOutsideItsFolders) {
    tqtest::TempFolder install;
    tqtest::TempFolder home;
    // Joined as a file name under Books, "../outside" would land at home/outside.epub. The test
    // expects that file never to appear, while the valid product is still copied and the call
    // still returns true.
    std::ofstream(install.file("firstrun.xml"))
        << "<response><products><product><ean>../outside</ean></product>"
           "<product><ean>9780000000001</ean></product></products></response>";
    std::ofstream(install.file("9780000000001.epub")) << "book";
    EXPECT_TRUE(FirstRunFiles::InstallForNewDataHome(install.path(), home.path()));
    const std::string books = platform::JoinPath(home.path(), "Books");
    EXPECT_EQ(Read(platform::JoinPath(books, "9780000000001.epub")), "book");
    EXPECT_FALSE(platform::FileExists(platform::JoinPath(home.path(), "outside.epub")));

    tqtest::TempFolder empty;
    tqtest::TempFolder other;
    // An install folder that has no firstrun.xml gives false.
    EXPECT_FALSE(FirstRunFiles::InstallForNewDataHome(empty.path(), other.path()));
}

}  // namespace
