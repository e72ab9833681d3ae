#include "engine/engine_platform.h"

#include <map>
#include <mutex>
#include <string>

#include "engine/byte_stream.h"
#include "engine/epub_document.h"
#include "engine/font_set_warm_up.h"
#include "engine/url_text.h"
#include "platform/base/files.h"
#include "platform/base/mapped_file.h"

namespace {

// Every field, the map included, is read or written only while `mutex` is held.
struct PlatformState {
    std::mutex mutex;
    bool started = false;
    bool deviceRegistered = false;
    bool documentsRegistered = false;
    std::map<std::string, std::string> versionInfo;
};

// A function-local static, built on first use, so every caller shares one instance whatever the
// order of start-up.
PlatformState& State() {
    static PlatformState state;
    return state;
}

// The prefix that both openStream and findPartitionForURL compare against; its third slash is
// consumed, so the path gets its leading "/" back after decoding.
constexpr std::string_view kDeviceRoot = "file:///";

// The device's file system: "file:///" + path, '+' for a space and %XX escapes.
class DevicePartition : public dpio::Partition {
public:
    EngineString getRootURL() override { return EngineString(std::string(kDeviceRoot)); }

    EngineStream* openStream(const EngineString& url, EngineStreamClient* client,
                             unsigned capabilities) override {
        (void)capabilities;
        std::string path;
        bool valid = url.view().substr(0, kDeviceRoot.size()) == kDeviceRoot;
        if (valid) {
            auto decoded = engine::DecodeFormUrl(url.view().substr(kDeviceRoot.size()));
            valid = decoded.has_value() && decoded->find('\0') == std::string::npos;
            if (valid) {
                path = "/" + *decoded;
            }
        }
        // The checks run now, but their result is only acted on inside the loader, so openStream
        // never returns null: a bad URL or a missing file becomes an error when the stream is
        // read.
        return new engine::ByteStream(
            [valid, path](std::string& error) -> std::optional<engine::ByteStream::Contents> {
                if (!valid) {
                    error = "E_IO_BAD_URL";
                    return std::nullopt;
                }
                engine::ByteStream::Contents contents;
                if (!platform::FileExists(path)) {
                    error = "E_IO_FILE_NOT_FOUND " + path;
                    return std::nullopt;
                }
                // Mapped rather than read: no second copy of a book in fresh memory. (The
                // program replaces a book's file by a rename, never in place.)
                if (std::shared_ptr<const platform::MappedFile> mapped =
                        platform::MappedFile::Open(path)) {
                    contents.bytes = engine::StreamBytes(std::move(mapped));
                } else {
                    // Falls back to a full read when mapping fails; a read failure reports the
                    // same code as a missing file.
                    std::string bytes;
                    if (!platform::ReadWholeFile(path, bytes)) {
                        error = "E_IO_FILE_NOT_FOUND " + path;
                        return std::nullopt;
                    }
                    contents.bytes = std::move(bytes);
                }
                contents.contentType = engine::ContentTypeForName(path);
                return contents;
            },
            client);
    }
};

DevicePartition& Device() {
    static DevicePartition partition;
    return partition;
}

}  // namespace

// `flags` is ignored. The lock is dropped before the font warm-up starts, so the warm-up never
// runs with the state mutex held.
void startEnginePlatform(int flags) {
    (void)flags;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        State().started = true;
    }
    // Every book needs fontconfig: it starts now, beside the rest of the host's start.
    engine::StartFontSetWarmUp();
}

void setEngineVersionInfo(const EngineString& key, const EngineString& value) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().versionInfo[key.str()] = value.str();
}

EngineString getEngineVersionInfo(const EngineString& key) {
    std::lock_guard<std::mutex> lock(State().mutex);
    auto it = State().versionInfo.find(key.str());
    return it == State().versionInfo.end() ? EngineString() : EngineString(it->second);
}

void registerDeviceProvider() {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().deviceRegistered = true;
}

void registerRemovablePartitions() {
    // Removable cards appear inside the device's file system here; nothing more to add.
}

void registerDocumentProviders() {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().documentsRegistered = true;
}

EngineDocument* createDocumentForType(EngineDocumentClient* client, const EngineString& mimeType) {
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        if (!State().documentsRegistered) {
            return nullptr;
        }
    }
    // Drops any parameters after ';' and the spaces before them: "application/epub+zip ;
    // charset=x" gives "application/epub+zip". The comparison below is case-sensitive, and leading
    // spaces are kept.
    std::string type(mimeType.view().substr(0, mimeType.view().find(';')));
    while (!type.empty() && type.back() == ' ') {
        type.pop_back();
    }
    if (!client || type != "application/epub+zip") {
        return nullptr;
    }
    return engine::CreateEpubDocument(client);
}

EngineStream* createDataURLStream(const EngineString& url, EngineStreamClient* client,
                                  unsigned capabilities) {
    (void)capabilities;
    // Only the text is copied here. Parsing waits for the loader, so a malformed URL gives
    // "E_IO_BAD_DATA_URL" on use.
    std::string text = url.str();
    return new engine::ByteStream(
        [text](std::string& error) -> std::optional<engine::ByteStream::Contents> {
            auto parsed = engine::ParseDataUrl(text);
            if (!parsed) {
                error = "E_IO_BAD_DATA_URL";
                return std::nullopt;
            }
            return engine::ByteStream::Contents{parsed->first, parsed->second};
        },
        client);
}

EngineStream* createMemoryStream(const EngineString& contentType, const unsigned char* bytes,
                                 std::size_t count, EngineStreamClient* client,
                                 unsigned capabilities) {
    (void)capabilities;
    // The bytes are copied when the stream is created. A null `bytes` gives empty contents
    // whatever `count` is, and each load returns a copy of these contents.
    engine::ByteStream::Contents contents{
        contentType.str(),
        bytes ? std::string(reinterpret_cast<const char*>(bytes), count) : std::string()};
    return new engine::ByteStream(
        [contents](std::string&) -> std::optional<engine::ByteStream::Contents> {
            return contents;
        },
        client);
}

// Answers null until registerDeviceProvider has run; after that, only URLs with the device prefix
// find the single static partition.
dpio::Partition* findPartitionForURL(const EngineString& url) {
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        if (!State().deviceRegistered) {
            return nullptr;
        }
    }
    if (url.view().substr(0, kDeviceRoot.size()) == kDeviceRoot) {
        return &Device();
    }
    return nullptr;
}
