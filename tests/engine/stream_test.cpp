// Streams, partitions and the engine's global functions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_platform.h"
#include "platform/base/files.h"
#include "tests/support/temp_folder.h"
#include "tools/render/simple_host.h"

namespace {

// Records every callback as one string in call order, so a test compares the whole sequence at
// once. With releaseOnProperty set, the first property report detaches and releases the stream
// from inside the callback and clears `stream`, so the test can see that this happened.
class RecordingClient : public EngineStreamClient {
public:
    void reportProperty(const EngineString& name, const EngineString& value) override {
        events.push_back("property " + name.str() + "=" + value.str());
        if (releaseOnProperty) {
            stream->setClient(nullptr);
            stream->release();
            stream = nullptr;
        }
    }
    void reportLength(std::size_t length) override {
        events.push_back("length " + std::to_string(length));
    }
    void reportPropertiesDone() override { events.push_back("done"); }
    void reportBytes(std::size_t offset, const unsigned char* bytes, std::size_t count) override {
        // The bytes are copied with their count, so they need no terminator.
        events.push_back("bytes " + std::to_string(offset) + " " +
                         std::string(reinterpret_cast<const char*>(bytes), count));
    }
    void reportError(const EngineString& message) override {
        events.push_back("error " + message.str());
    }

    std::vector<std::string> events;
    EngineStream* stream = nullptr;
    bool releaseOnProperty = false;
};

// The default string is null and "" is an empty string, and the two compare unequal. Asking a null
// string for utf8 still yields an empty C string.
TEST(EngineStringTest, NullDiffersFromEmptyAndCopiesShareText) {
    EngineString null;
    EngineString empty("");
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(empty.isNull());
    EXPECT_FALSE(null == empty);
    EXPECT_TRUE(EngineString(nullptr).isNull());
    EngineString text("abc");
    EngineString copy = text;
    EXPECT_EQ(copy.utf8(), text.utf8());
    EXPECT_EQ(std::string(null.utf8()), "");
}

TEST(EngineStreamTest, MemoryStreamReportsTypeThenLengthThenBytes) {
    RecordingClient client;
    const unsigned char bytes[] = {'h', 'e', 'l', 'l', 'o'};
    EngineStream* stream = createMemoryStream("text/plain", bytes, 5, &client, 0);
    stream->requestProperties();
    // Asking for 100 bytes from offset 1 of a 5-byte stream yields only the 4 that remain, "ello".
    stream->requestBytes(1, 100);
    stream->release();
    EXPECT_EQ(client.events, (std::vector<std::string>{"property Content-Type=text/plain",
                                                       "length 5", "done", "bytes 1 ello"}));
}

TEST(EngineStreamTest, StreamSurvivesReleaseFromInsideItsClientsReport) {
    RecordingClient client;
    client.releaseOnProperty = true;
    // The stream is created with no client and given one afterwards, so the release inside
    // reportProperty happens during a call made through setClient's client.
    client.stream = createMemoryStream("text/css", nullptr, 0, nullptr, 0);
    client.stream->setClient(&client);
    client.stream->requestProperties();  // released inside; must not touch freed memory
    // Only one event is recorded: nothing reaches the client after it released the stream.
    EXPECT_EQ(client.events, (std::vector<std::string>{"property Content-Type=text/css"}));
    EXPECT_EQ(client.stream, nullptr);
}

// Percent escapes are decoded, so "p%20%7B%7D" gives the 4 bytes "p {}". A data URL with no media
// type reports text/plain;charset=US-ASCII. A URL with no comma reports the same error for both
// requests.
TEST(EngineStreamTest, DataUrls) {
    struct Case {
        const char* url;
        std::vector<std::string> events;
    } cases[] = {
        {"data:text/css,p%20%7B%7D",
         {"property Content-Type=text/css", "length 4", "done", "bytes 0 p {}"}},
        {"data:;base64,aGk=",
         {"property Content-Type=text/plain;charset=US-ASCII", "length 2", "done", "bytes 0 hi"}},
        {"data:text/plain", {"error E_IO_BAD_DATA_URL", "error E_IO_BAD_DATA_URL"}},
    };
    for (const Case& c : cases) {
        RecordingClient client;
        EngineStream* stream = createDataURLStream(c.url, &client, 0);
        stream->requestProperties();
        stream->requestBytes(0, 100);
        stream->release();
        EXPECT_EQ(client.events, c.events) << c.url;
    }
}

TEST(EngineStreamTest, DevicePartitionServesFilesWithTypeFromTheName) {
    tqrender::StartEngineOnce();
    tqtest::TempFolder folder;
    // The space, plus and percent sign in the name check that the file URL resolves back to the
    // same file. The type comes from the .epub ending.
    std::string path = folder.file("a b+c%.epub");
    ASSERT_TRUE(platform::WriteFileAtomically(path, "zipbytes"));
    std::string url = tqrender::FileUrlOf(path);
    dpio::Partition* partition = findPartitionForURL(EngineString(url));
    ASSERT_NE(partition, nullptr);
    RecordingClient client;
    EngineStream* stream = partition->openStream(EngineString(url), nullptr, 0);
    stream->setClient(&client);
    stream->requestProperties();
    stream->release();
    EXPECT_EQ(client.events, (std::vector<std::string>{"property Content-Type=application/epub+zip",
                                                       "length 8", "done"}));

    RecordingClient missing;
    stream = partition->openStream(EngineString(tqrender::FileUrlOf(folder.file("none.epub"))),
                                   &missing, 0);
    stream->requestProperties();
    stream->release();
    ASSERT_EQ(missing.events.size(), 1u);
    // rfind at position 0 tests only for the prefix, so any detail after the code is allowed.
    EXPECT_EQ(missing.events[0].rfind("error E_IO_FILE_NOT_FOUND", 0), 0u);

    // Neither an http URL nor a builtin one has a partition here.
    EXPECT_EQ(findPartitionForURL("http://example.com/a.epub"), nullptr);
    EXPECT_EQ(findPartitionForURL("builtin://"), nullptr);
}

TEST(EngineStreamTest, OnlyEpubHasADocumentProvider) {
    tqrender::SimpleHost host;
    tqrender::StartEngineOnce();
    EngineDocument* document = createDocumentForType(&host, "application/epub+zip");
    ASSERT_NE(document, nullptr);
    document->release();
    EXPECT_EQ(createDocumentForType(&host, "application/pdf"), nullptr);
    EXPECT_EQ(createDocumentForType(&host, "application/xhtml+xml"), nullptr);
}

// A name never set gives a null string, not an empty one.
TEST(EngineStreamTest, VersionInformationIsKept) {
    setEngineVersionInfo("jpeg", "62");
    EXPECT_EQ(getEngineVersionInfo("jpeg").str(), "62");
    EXPECT_TRUE(getEngineVersionInfo("unknown").isNull());
}

}  // namespace
