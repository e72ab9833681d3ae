#pragma once

// The one stream implementation: bytes known (or loaded on first use) with a content type, or
// an error. Memory, data-URL and file streams differ only in where the bytes come from.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine_stream.h"
#include "platform/base/mapped_file.h"

namespace engine {

// Bytes held in memory, or a file's mapping (a book read from the device's file system).
class StreamBytes {
public:
    StreamBytes() = default;
    StreamBytes(std::string bytes) : owned_(std::move(bytes)) {}
    explicit StreamBytes(std::shared_ptr<const platform::MappedFile> mapped)
        : mapped_(std::move(mapped)) {}

    std::string_view view() const { return mapped_ ? mapped_->bytes() : std::string_view(owned_); }
    std::size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }
    // True for a file's mapping (shared by copies), false for bytes in memory.
    bool mapped() const { return mapped_ != nullptr; }
    // The bytes as a string of their own (a copy when mapped).
    std::string take() && { return mapped_ ? std::string(view()) : std::move(owned_); }

private:
    std::string owned_;
    std::shared_ptr<const platform::MappedFile> mapped_;
};

class ByteStream : public EngineStream {
public:
    struct Contents {
        std::string contentType;
        StreamBytes bytes;
    };
    // Loads the contents on first use; answers nullopt and sets `error` when it cannot.
    using Loader = std::function<std::optional<Contents>(std::string& error)>;

    ByteStream(Loader loader, EngineStreamClient* client);

    void setClient(EngineStreamClient* client) override { client_ = client; }
    void requestProperties() override;
    void requestBytes(std::size_t offset, std::size_t count) override;
    void release() override;

    // Hands over the whole contents (the stream holds nothing afterwards): reading a book
    // through the client interface copied megabytes into fresh memory a second time.
    std::optional<Contents> takeContents(std::string& error);

private:
    ~ByteStream() override = default;
    bool load();
    // Keeps the stream alive across reports, whose handler may release it.
    void enterReport() { ++busy_; }
    void leaveReport();

    Loader loader_;
    EngineStreamClient* client_;
    std::optional<Contents> contents_;
    std::string error_;
    bool loaded_ = false;
    int busy_ = 0;
    bool released_ = false;
};

// Content type for a file name's extension ("application/octet-stream" when unknown).
std::string ContentTypeForName(const std::string& name);

// Reads a whole stream through its client interface; nullopt on an error report. A stream of the
// engine's own hands its bytes over as they are (a file stays mapped).
std::optional<StreamBytes> ReadWholeStreamBytes(EngineStream* stream, std::string* contentType,
                                                std::string* error);
// The same as a string.
std::optional<std::string> ReadWholeStream(EngineStream* stream, std::string* contentType,
                                           std::string* error);

}  // namespace engine
