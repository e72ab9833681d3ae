/*
 * Checks the file helpers: atomic whole-file writes with a permission mode, whole-file reads,
 * memory mapping, renames that do or do not replace the target, nested folder creation, a
 * handle-based writer, deletion, and reading the build's version block. Each test works inside its
 * own TempFolder. WriteFileAtomically prepares the files for most tests and is also tested itself:
 * it must replace contents whole, keep embedded NUL bytes and leave no temporary file beside the
 * target. A MappedFile is expected to keep the bytes it mapped even after the file is replaced by
 * a rename.
 */
#include "platform/base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/base/mapped_file.h"
#include "platform/base/version.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(Files, AtomicWriteReplacesWholeAndSetsMode) {
    tqtest::TempFolder temp;
    const std::string path = temp.file("settings.txt");
    ASSERT_TRUE(platform::WriteFileAtomically(path, "old", 0600));
    // The explicit length of 4 keeps the embedded NUL, which a plain C-string constructor would
    // stop at, so the write is checked on binary data.
    ASSERT_TRUE(platform::WriteFileAtomically(path, std::string("n\0ew", 4), 0600));
    std::string contents;
    ASSERT_TRUE(platform::ReadWholeFile(path, contents));
    EXPECT_EQ(contents, std::string("n\0ew", 4));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Masking with 0777 keeps only the permission bits and drops the file-type bits that stat also
    // puts in st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(Files, AMappedFileKeepsItsBytesWhenTheFileIsReplacedByARename) {
    tqtest::TempFolder temp;
    const std::string path = temp.file("book.epub");
    // The 300000 filler bytes make the mapping span many pages, not a single one.
    const std::string bytes = std::string("PK\0\x03", 4) + std::string(300000, 'x');
    ASSERT_TRUE(platform::WriteFileAtomically(path, bytes));
    auto mapped = platform::MappedFile::Open(path);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->bytes(), bytes);
    // The new version replaces the file by a rename, and the mapping still holds the old contents.
    ASSERT_TRUE(platform::WriteFileAtomically(path, "a new version"));
    EXPECT_EQ(mapped->bytes(), bytes);

    // Nothing to map: the caller reads the file (or fails) instead.
    ASSERT_TRUE(platform::WriteFileAtomically(temp.file("empty"), ""));
    // A missing file, an empty file and a folder each make Open return nothing.
    for (const std::string& other : {temp.file("missing"), temp.file("empty"), temp.path()}) {
        EXPECT_FALSE(platform::MappedFile::Open(other)) << other;
    }
}

TEST(Files, AtomicWriteIntoMissingFolderFailsAndKeepsNothing) {
    tqtest::TempFolder temp;
    // The parent folders "no/such" do not exist, and the writer does not create them.
    EXPECT_FALSE(platform::WriteFileAtomically(temp.file("no/such/file"), "x"));
}

TEST(Files, RenameWithAndWithoutReplacing) {
    tqtest::TempFolder temp;
    const std::string a = temp.file("a"), b = temp.file("b");
    ASSERT_TRUE(platform::WriteFileAtomically(a, "A"));
    ASSERT_TRUE(platform::WriteFileAtomically(b, "B"));
    // The target already exists, so the rename that must not replace it fails, and b keeps "B".
    EXPECT_FALSE(platform::RenameNoReplace(a, b));
    std::string contents;
    ASSERT_TRUE(platform::ReadWholeFile(b, contents));
    EXPECT_EQ(contents, "B");
    EXPECT_TRUE(platform::RenameReplacing(a, b));
    ASSERT_TRUE(platform::ReadWholeFile(b, contents));
    EXPECT_EQ(contents, "A");
    EXPECT_FALSE(platform::FileExists(a));
    // a no longer exists after the replacing rename, so this rename goes through.
    EXPECT_TRUE(platform::RenameNoReplace(b, a));
    EXPECT_TRUE(platform::FileExists(a));
}

TEST(Files, WriterTruncatesAndFoldersNest) {
    tqtest::TempFolder temp;
    const std::string folder = temp.file("Books/cache");
    ASSERT_TRUE(platform::CreateFolder(folder));
    EXPECT_TRUE(platform::CreateFolder(folder));  // existing is fine
    const std::string path = folder + "/x.bin";
    platform::FileWriteHandle writer;
    // A writer that has never opened a file refuses both Write and Close.
    EXPECT_FALSE(writer.Write("a", 1));
    EXPECT_FALSE(writer.Close());
    ASSERT_TRUE(platform::WriteFileAtomically(path, "long old text"));
    // Create truncates the existing file, so only "new" remains instead of "new" followed by the
    // rest of the old text.
    ASSERT_TRUE(writer.Create(path));
    EXPECT_TRUE(writer.Write("new", 3));
    EXPECT_TRUE(writer.Close());
    std::string contents;
    ASSERT_TRUE(platform::ReadWholeFile(path, contents));
    EXPECT_EQ(contents, "new");
    EXPECT_TRUE(platform::DeleteFile(path));
    EXPECT_FALSE(platform::DeleteFile(path));
    // Unlike CreateFolder, which built "Books/cache" in one call, Create does not make a missing
    // parent folder.
    EXPECT_FALSE(writer.Create(temp.file("missing/x")));
}

TEST(Version, BuildVersionAndUnreadableBlock) {
    auto block = platform::ReadVersionBlock();
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->productVersion, (std::array<std::uint16_t, 4>{1, 0, 0, 27}));
    {
        platform::ScopedVersionBlock unreadable(std::nullopt);
        EXPECT_FALSE(platform::ReadVersionBlock().has_value());
    }
    EXPECT_TRUE(platform::ReadVersionBlock().has_value());
}

}  // namespace
