// The book's zip container read in place: stored, deflated and zip64 entries come back checked;
// damaged, forged, encrypted or unsupported entries are refused, never read past the bytes.

#include "engine/zip_archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/engine/epub_builder.h"

namespace {

const std::string kText = std::string(5000, 'a') + "the middle" + std::string(5000, 'z');

std::string Sample() {
    return enginetest::BuildZip({{"mimetype", "application/epub+zip"},
                                 {"OEBPS/text.xhtml", kText},
                                 {"OEBPS/empty.css", ""}});
}

// Offsets in an archive made by Sample: the central directory entry and local header of a
// name (what a forger would change).
std::size_t DirectoryEntryOf(const std::string& zip, const std::string& name) {
    std::size_t at = zip.rfind(name);
    return at - 46;
}
std::size_t LocalHeaderOf(const std::string& zip, const std::string& name) {
    return zip.find(name) - 30;
}

void Put(std::string& bytes, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

TEST(ZipArchive, StoredAndDeflatedEntriesComeBack) {
    const std::string zip = Sample();
    engine::ZipArchive archive;
    ASSERT_TRUE(archive.open(zip));
    std::string out;
    ASSERT_TRUE(archive.read("mimetype", out, 1000));
    EXPECT_EQ(out, "application/epub+zip");
    ASSERT_TRUE(archive.read("OEBPS/text.xhtml", out, 1 << 20));
    EXPECT_EQ(out, kText);
    EXPECT_EQ(archive.size("OEBPS/text.xhtml"), kText.size());
    ASSERT_TRUE(archive.read("OEBPS/empty.css", out, 10));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(archive.has("OEBPS/missing.xhtml"));
    EXPECT_FALSE(archive.read("OEBPS/missing.xhtml", out, 10));
    EXPECT_EQ(archive.size("OEBPS/missing.xhtml"), 0u);
    // Larger than the caller allows: refused before anything is inflated.
    EXPECT_FALSE(archive.read("OEBPS/text.xhtml", out, kText.size() - 1));
}

TEST(ZipArchive, DamagedOrForgedEntriesAreRefused) {
    const std::string zip = Sample();
    const std::string name = "OEBPS/text.xhtml";
    const std::size_t entry = DirectoryEntryOf(zip, name);
    const std::size_t local = LocalHeaderOf(zip, name);
    struct Case {
        const char* what;
        std::size_t at;
        std::uint64_t value;
        int size;
    };
    const Case cases[] = {
        {"a byte of the compressed text", local + 30 + name.size() + 20, 0x5A, 1},
        {"the CRC", entry + 16, 0x12345678, 4},
        {"the size, claimed larger", entry + 24, kText.size() + 1, 4},
        {"the size, claimed smaller", entry + 24, kText.size() - 1, 4},
        {"the compressed size, past the end", entry + 20, 0x7FFFFFFF, 4},
        {"the local header, past the end", entry + 42, 0x7FFFFFF0, 4},
        {"the local header's signature", local, 0, 4},
        {"the encryption flag", entry + 8, 1, 2},
        {"the method (bzip2)", entry + 10, 12, 2},
    };
    for (const Case& c : cases) {
        std::string forged = zip;
        Put(forged, c.at, c.value, c.size);
        engine::ZipArchive archive;
        std::string out = "left over";
        if (archive.open(forged)) {
            EXPECT_FALSE(archive.read(name, out, 1 << 20)) << c.what;
            EXPECT_TRUE(out.empty()) << c.what;
            EXPECT_TRUE(archive.read("mimetype", out, 100)) << c.what;
        }
    }
    // Archives that are no zip at all, or whose directory cannot be right.
    std::string countForged = zip;
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    Put(countForged, end + 10, 0xFFF0, 2);
    for (const std::string& bad :
         {std::string(), std::string("PK\x05\x06", 4), zip.substr(0, end),
          zip.substr(0, zip.size() / 2), std::string(100, '\0'), countForged}) {
        engine::ZipArchive archive;
        EXPECT_FALSE(archive.open(bad));
    }
}

// One stored entry "a" holding "hi", its sizes and offset in the zip64 extra field.
std::string Zip64() {
    std::string zip;
    auto add = [&](std::uint64_t value, int size) {
        zip.append(static_cast<std::size_t>(size), '\0');
        Put(zip, zip.size() - size, value, size);
    };
    const std::uint32_t crc = 0xD8932AAC;  // CRC-32 of "hi"
    add(0x04034b50, 4);
    add(45, 2), add(0, 2), add(0, 2), add(0, 2), add(0, 2);
    add(crc, 4), add(0xFFFFFFFF, 4), add(0xFFFFFFFF, 4), add(1, 2), add(20, 2);
    zip += "a";
    add(1, 2), add(16, 2), add(2, 8), add(2, 8);
    zip += "hi";
    const std::size_t directory = zip.size();
    add(0x02014b50, 4);
    add(45, 2), add(45, 2), add(0, 2), add(0, 2), add(0, 2), add(0, 2);
    add(crc, 4), add(0xFFFFFFFF, 4), add(0xFFFFFFFF, 4), add(1, 2), add(28, 2), add(0, 2);
    add(0, 2), add(0, 2), add(0, 4), add(0xFFFFFFFF, 4);
    zip += "a";
    add(1, 2), add(24, 2), add(2, 8), add(2, 8), add(0, 8);
    const std::size_t directorySize = zip.size() - directory;
    const std::size_t record = zip.size();
    add(0x06064b50, 4), add(44, 8), add(45, 2), add(45, 2), add(0, 4), add(0, 4);
    add(1, 8), add(1, 8), add(directorySize, 8), add(directory, 8);
    add(0x07064b50, 4), add(0, 4), add(record, 8), add(1, 4);
    add(0x06054b50, 4), add(0, 2), add(0, 2), add(0xFFFF, 2), add(0xFFFF, 2);
    add(0xFFFFFFFF, 4), add(0xFFFFFFFF, 4), add(0, 2);
    return zip;
}

TEST(ZipArchive, Zip64SizesAndOffsetsAreRead) {
    const std::string zip = Zip64();
    engine::ZipArchive archive;
    ASSERT_TRUE(archive.open(zip));
    std::string out;
    ASSERT_TRUE(archive.read("a", out, 10));
    EXPECT_EQ(out, "hi");
}

}  // namespace
