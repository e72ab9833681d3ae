// What counts as a whole downloaded book.

#include "server/downloaded_book.h"

#include <gtest/gtest.h>

#include "platform/base/files.h"
#include "tests/server/standin_services.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(DownloadedBookTest, OnlyTheWholeZipOfTheAnnouncedLengthIsABook) {
    tqtest::TempFolder folder;
    const std::string path = folder.file("book.download");
    const std::string zip = tqtest::TinyZip("mimetype", std::string(200, 'x'));
    ASSERT_TRUE(platform::WriteFileAtomically(path, zip));
    EXPECT_TRUE(IsWholeDownloadedBook(path, 0));
    EXPECT_TRUE(IsWholeDownloadedBook(path, zip.size()));
    EXPECT_FALSE(IsWholeDownloadedBook(path, zip.size() + 1));
    EXPECT_FALSE(IsWholeDownloadedBook(path, zip.size() - 1));
    EXPECT_FALSE(IsWholeDownloadedBook(folder.file("absent"), 0));

    // Cut anywhere, the file is no book, though it starts as a zip file does.
    for (size_t length = 0; length < zip.size(); ++length) {
        ASSERT_TRUE(platform::WriteFileReplacing(path, zip.substr(0, length)));
        EXPECT_FALSE(IsWholeDownloadedBook(path, 0)) << length;
    }
}

}  // namespace
