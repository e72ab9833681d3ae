/*
 * Tests the zip reader on archives from the shared epub builder and on archives forged byte by
 * byte. Forge writes each local header, the entry data, the central directory and the end record
 * from ForgedEntry fields, so any single header value can be made to disagree with the data. The
 * tests check several things: good entries read whole or up to a limit; an entry whose data
 * contradicts its directory fails alone while the archive still opens; archives with no usable
 * directory refuse to open; and several threads can look up and read one archive at the same time.
 * Read wraps find and read, and also checks that a failed read leaves its output empty.
 */
#include "engine/zip_archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/epub_builder.h"

namespace {

using engine::ZipArchive;

// A zip written field by field, so that a test can forge any of them.
struct ForgedEntry {
    std::string name = {};
    std::string data = {};  // as read
    // Only kDeflated is actually compressed by Forge. Every other method number, including an
    // unknown one such as 12, stores the data raw under that number.
    std::uint16_t method = ZipArchive::kDeflated;
    std::uint16_t flags = 0;
    std::optional<std::uint32_t> crc = {};         // the directory's, when forged
    std::optional<std::uint32_t> size = {};        // the directory's, when forged
    std::optional<std::string> localName = {};     // the local header's, when forged
    std::optional<std::uint32_t> packedSize = {};  // both headers', when forged
};

struct ForgeOptions {
    bool zip64 = false;  // sizes and offsets in Zip64 extra fields and end record
    std::string comment = {};
    // Written into both disk-number fields of the end record, so a nonzero value describes an
    // archive split across disks.
    std::uint16_t disk = 0;
};

// Zip fields are little-endian, so the low byte is written first.
void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void Put64(std::string& out, std::uint64_t value) {
    Put32(out, static_cast<std::uint32_t>(value));
    Put32(out, static_cast<std::uint32_t>(value >> 32));
}

// Negative window bits make zlib write a raw deflate stream with no zlib header, which is the form
// zip entries hold. The output is sized by deflateBound, so one Z_FINISH call finishes the stream.
std::string RawDeflate(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string Forge(const std::vector<ForgedEntry>& entries, const ForgeOptions& options = {}) {
    std::string zip, directory;
    for (const ForgedEntry& entry : entries) {
        const std::string packed =
            entry.method == ZipArchive::kDeflated ? RawDeflate(entry.data) : entry.data;
        // Forged CRC and size values go only into the headers, while the data is always packed
        // from the true text. The mismatch therefore appears only when the reader checks the data.
        const std::uint32_t crc = entry.crc.value_or(
            static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                                             static_cast<uInt>(entry.data.size()))));
        const std::uint64_t size = entry.size.value_or(entry.data.size());
        const std::uint64_t packedSize = entry.packedSize.value_or(packed.size());
        // Each local header starts where the previous entry's data ended, and the directory
        // records this offset.
        const std::uint64_t offset = zip.size();
        const std::string localName = entry.localName.value_or(entry.name);
        Put32(zip, 0x04034b50);
        Put16(zip, 20);
        Put16(zip, entry.flags);
        Put16(zip, entry.method);
        Put32(zip, 0);  // time and date
        Put32(zip, crc);
        Put32(zip, static_cast<std::uint32_t>(packedSize));
        Put32(zip, static_cast<std::uint32_t>(size));
        Put16(zip, static_cast<std::uint32_t>(localName.size()));
        // The local header carries a 4-byte extra field that the directory entry lacks. The data
        // therefore starts four bytes later than the directory's own name and extra lengths alone
        // would give.
        Put16(zip, 4);  // an extra field the directory does not have
        zip += localName;
        Put32(zip, 0x0000CAFE);
        zip += packed;

        std::string extra;
        if (options.zip64) {
            Put16(extra, 0x0001);
            Put16(extra, 24);
            Put64(extra, size);
            Put64(extra, packedSize);
            Put64(extra, offset);
        }
        // In Zip64 mode, ORing with all ones sets every bit of the 32-bit size and offset fields
        // whatever the value. This sends the reader to the 24-byte extra field, which holds the
        // true 64-bit values.
        const std::uint32_t wide = options.zip64 ? 0xFFFFFFFF : 0;
        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, entry.flags);
        Put16(directory, entry.method);
        Put32(directory, 0);
        Put32(directory, crc);
        Put32(directory, wide | static_cast<std::uint32_t>(packedSize));
        Put32(directory, wide | static_cast<std::uint32_t>(size));
        Put16(directory, static_cast<std::uint32_t>(entry.name.size()));
        Put16(directory, static_cast<std::uint32_t>(extra.size()));
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, wide | static_cast<std::uint32_t>(offset));
        directory += entry.name;
        directory += extra;
    }
    const std::uint64_t directoryStart = zip.size();
    zip += directory;
    std::uint32_t count = static_cast<std::uint32_t>(entries.size());
    if (options.zip64) {
        // The Zip64 end record starts here, and the locator written after it points back to this
        // offset.
        const std::uint64_t end64 = zip.size();
        Put32(zip, 0x06064b50);
        // The record's size counted from after this field: 44 bytes, since the record has no
        // extensible data.
        Put64(zip, 44);
        Put16(zip, 45);
        Put16(zip, 45);
        Put32(zip, 0);
        Put32(zip, 0);
        Put64(zip, count);
        Put64(zip, count);
        Put64(zip, directory.size());
        Put64(zip, directoryStart);
        Put32(zip, 0x07064b50);
        Put32(zip, 0);
        Put64(zip, end64);
        Put32(zip, 1);
        // The classic end record then stores 0xFFFF for both counts and all ones for size and
        // offset, which defers to the Zip64 record.
        count = 0xFFFF;
    }
    Put32(zip, 0x06054b50);
    Put16(zip, options.disk);
    Put16(zip, options.disk);
    Put16(zip, count);
    Put16(zip, count);
    Put32(zip, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory.size()));
    Put32(zip, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(directoryStart));
    Put16(zip, static_cast<std::uint32_t>(options.comment.size()));
    zip += options.comment;
    return zip;
}

std::string Text(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        // Because 7919 and 1000 share no factor, i * 7919 % 1000 visits every number from 0 to 999
        // before repeating, so the text is not a short repeat. The last line may overshoot, and
        // resize cuts the text to exactly size bytes.
        text += "Line " + std::to_string(i * 7919 % 1000) + " of the text. ";
    }
    text.resize(size);
    return text;
}

std::optional<std::string> Read(const ZipArchive& zip, const std::string& name,
                                std::uint64_t limit = ~std::uint64_t{0}) {
    const ZipArchive::Entry* entry = zip.find(name);
    // out starts as "stale" so that a failed read must clear it. Read checks this and returns
    // nullopt both for a missing entry and for an unreadable one.
    std::string out = "stale";
    if (!entry || !zip.read(*entry, out, limit)) {
        EXPECT_TRUE(out.empty()) << name;
        return std::nullopt;
    }
    return out;
}

TEST(ZipArchiveTest, ReadsWhatAnotherWriterWrote) {
    const std::string text = Text(300000);
    const std::string bytes = enginetest::BuildZip(
        {{"mimetype", "application/epub+zip"}, {"OEBPS/ç.xhtml", text}, {"empty", ""}});
    auto zip = ZipArchive::Open(bytes);
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->entryCount(), 3u);
    EXPECT_EQ(Read(*zip, "mimetype"), "application/epub+zip");
    EXPECT_EQ(Read(*zip, "OEBPS/ç.xhtml"), text);
    // A limit below the entry's size returns its first bytes. A limit of 0 returns the empty text
    // and still counts as success.
    EXPECT_EQ(Read(*zip, "OEBPS/ç.xhtml", 1000), text.substr(0, 1000));
    EXPECT_EQ(Read(*zip, "OEBPS/ç.xhtml", 0), "");
    EXPECT_EQ(Read(*zip, "empty"), "");
    EXPECT_EQ(zip->find("OEBPS/Ç.xhtml"), nullptr);  // names match exactly
    EXPECT_EQ(zip->find("missing"), nullptr);
}

TEST(ZipArchiveTest, ReadsZip64CommentsAndDosNames) {
    const std::string text = Text(70000);
    for (bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "zip64" : "plain");
        // "\x87" is ç in the DOS code page; flagged, the same byte would be no UTF-8 at all.
        const std::string bytes =
            Forge({{"a\x87.txt", text},
                   {"stored", "as it is", ZipArchive::kStored},
                   {"caf\xC3\xA9", "utf-8 unflagged"},
                   {.name = "flagged\xC3\xA9", .data = "x", .flags = 1u << 11}},
                  {.zip64 = zip64, .comment = "a comment with PK\x05\x06 in it"});
        // The comment ends the file and contains the end record's signature bytes. A backward scan
        // for the signature therefore meets the one in the comment before the real record.
        auto zip = ZipArchive::Open(bytes);
        ASSERT_TRUE(zip);
        // Lookups are in UTF-8. The unflagged name that is not valid UTF-8 is found by its
        // converted form, while the unflagged "caf\xC3\xA9" is already UTF-8 and is kept as it is.
        EXPECT_EQ(Read(*zip, "aç.txt"), text);
        EXPECT_EQ(Read(*zip, "aç.txt", 5), text.substr(0, 5));
        EXPECT_EQ(Read(*zip, "stored"), "as it is");
        EXPECT_EQ(Read(*zip, "stored", 2), "as");
        EXPECT_EQ(Read(*zip, "café"), "utf-8 unflagged");
        EXPECT_EQ(Read(*zip, "flaggedé"), "x");
    }
}

// Each entry is one the directory lists but whose data cannot be trusted: the archive opens,
// the entry reads as missing, its neighbour still reads.
TEST(ZipArchiveTest, RefusesEntriesWhoseDataDoesNotMatchTheDirectory) {
    const std::string text = Text(5000);
    struct Case {
        const char* what;
        ForgedEntry entry;
        bool partReads;  // a read of its first bytes still succeeds
    };
    const std::vector<Case> cases = {
        {"checksum", {.name = "e", .data = text, .crc = 0x12345678}, true},
        {"stored checksum",
         {.name = "e", .data = text, .method = ZipArchive::kStored, .crc = 0x12345678},
         true},
        {"size larger", {.name = "e", .data = text, .size = 6000}, true},
        {"size smaller", {.name = "e", .data = text, .size = 4000}, true},
        {"stored size",
         {.name = "e", .data = text, .method = ZipArchive::kStored, .size = 4000},
         false},
        {"encrypted", {.name = "e", .data = text, .flags = 1}, false},
        {"bzip2", {.name = "e", .data = text, .method = 12}, false},
        {"local name", {.name = "e", .data = text, .localName = "longer"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = Forge({c.entry, {"next", "fine"}});
        auto zip = ZipArchive::Open(bytes);
        ASSERT_TRUE(zip);
        EXPECT_EQ(Read(*zip, "e"), std::nullopt);
        // A bad checksum, or a wrong size on a deflated entry, still lets a 100-byte prefix read.
        // A wrong size on a stored entry, encryption, an unknown method or a differing local name
        // refuse even that.
        EXPECT_EQ(Read(*zip, "e", 100).has_value(), c.partReads);
        EXPECT_EQ(Read(*zip, "next"), "fine");
    }
    // Deflated data cut short, or reaching past the directory's start.
    const std::size_t packed = RawDeflate(text).size();
    // The forged packed size goes into both headers, so the directory and the local header agree
    // and only the data itself shows the fault.
    for (std::uint32_t forged : {static_cast<std::uint32_t>(packed / 2), 1u << 20}) {
        const std::string bytes = Forge({{.name = "e", .data = text, .packedSize = forged}});
        auto zip = ZipArchive::Open(bytes);
        ASSERT_TRUE(zip);
        EXPECT_EQ(Read(*zip, "e"), std::nullopt) << forged;
    }
}

TEST(ZipArchiveTest, RefusesArchivesWithoutAReadableDirectory) {
    const std::string good = Forge({{"a", "one"}, {"b", "two"}});
    std::string countTooLarge = good;
    // The end record is 22 bytes when there is no comment. Counted from the file's end, these two
    // bytes are the low bytes of its two entry counts, which are set to 9 while only 2 entries
    // exist.
    countTooLarge[countTooLarge.size() - 12] = 9;  // entries on this disk and in all
    countTooLarge[countTooLarge.size() - 14] = 9;
    std::string directoryOutside = good;
    // This byte is the second byte of the little-endian directory offset. Setting it to 0x7F makes
    // the offset at least 0x7F00, far beyond this short file.
    directoryOutside[directoryOutside.size() - 5] = 0x7F;  // the directory's offset
    std::string zip64WithoutLocator = Forge({{"a", "one"}}, {.zip64 = true});
    // The 20-byte locator sits just before the 22-byte end record, so its signature begins 42
    // bytes from the end.
    zip64WithoutLocator[zip64WithoutLocator.size() - 42] = 0;  // the locator's signature
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"no zip", "this is not a zip file, not even close to one"},
        {"cut", good.substr(0, good.size() / 2)},
        {"no end record", good.substr(0, good.size() - 22)},
        {"count too large", countTooLarge},
        {"directory outside", directoryOutside},
        {"zip64 without locator", zip64WithoutLocator},
        {"twice the same name", Forge({{"a", "one"}, {"a", "two"}})},
        {"split over disks", Forge({{"a", "one"}}, {.disk = 1})},
        {"too many entries",
         [] {
             // 2^18 + 1 = 262145 stored entries with no data. Zip64 is used because that count
             // cannot fit the classic 16-bit field.
             std::vector<ForgedEntry> many((1u << 18) + 1);
             for (std::size_t i = 0; i < many.size(); ++i) {
                 many[i] = {.name = std::to_string(i), .method = ZipArchive::kStored};
             }
             return Forge(many, {.zip64 = true});
         }()},
    };
    ASSERT_TRUE(ZipArchive::Open(good));
    for (const auto& c : cases) {
        // The unmodified archive opens, so each null result comes from the one change made to that
        // case.
        EXPECT_EQ(ZipArchive::Open(c.bytes), nullptr) << c.what;
    }
}

TEST(ZipArchiveTest, ThreadsReadAtOnce) {
    std::vector<ForgedEntry> entries;
    for (int i = 0; i < 8; ++i) {
        entries.push_back({"e" + std::to_string(i), Text(20000 + i)});
    }
    const std::string bytes = Forge(entries);
    auto zip = ZipArchive::Open(bytes);
    ASSERT_TRUE(zip);
    std::vector<std::thread> threads;
    // Each counter is written only by its own thread, so the counters need no lock.
    std::vector<int> good(entries.size(), 0);
    for (std::size_t t = 0; t < entries.size(); ++t) {
        // Thread t starts at entry t and cycles through all eight entries, so reads of the same
        // entry from different threads can overlap. good counts only reads whose output matches
        // the text.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const ForgedEntry& entry = entries[(t + round) % entries.size()];
                std::string out;
                const ZipArchive::Entry* found = zip->find(entry.name);
                good[t] += found && zip->read(*found, out) && out == entry.data;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good, std::vector<int>(entries.size(), 20));
}

}  // namespace
