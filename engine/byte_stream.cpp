/*
 * Serves a stream whose contents a Loader produces once, on first request, answering each request
 * by calling its client back. While a report runs, busy_ is raised so that a client releasing the
 * stream from its handler only marks it, and leaveReport deletes it afterwards.
 * ReadWholeStreamBytes takes the contents straight out of a ByteStream and drives any other
 * EngineStream through a collecting client. ContentTypeForName maps a name's extension to a media
 * type.
 */
#include "engine/byte_stream.h"

#include <algorithm>
#include <cctype>

namespace engine {

ByteStream::ByteStream(Loader loader, EngineStreamClient* client)
    : loader_(std::move(loader)), client_(client) {}

bool ByteStream::load() {
    if (!loaded_) {
        // Set before the loader runs, so a failing loader is never called twice; the loader is
        // then dropped, freeing what it captured.
        loaded_ = true;
        contents_ = loader_(error_);
        loader_ = nullptr;
        // A loader that fails without a message still leaves an error to report.
        if (!contents_ && error_.empty()) {
            error_ = "E_IO_CANNOT_READ";
        }
    }
    return contents_.has_value();
}

void ByteStream::requestProperties() {
    enterReport();
    if (!load()) {
        // client_ is checked before each call because a handler that releases the stream sets it
        // to null, which stops the remaining reports.
        if (client_) {
            client_->reportError(EngineString(error_));
        }
    } else {
        if (client_) {
            client_->reportProperty("Content-Type", EngineString(contents_->contentType));
        }
        if (client_) {
            client_->reportLength(contents_->bytes.size());
        }
        if (client_) {
            client_->reportPropertiesDone();
        }
    }
    leaveReport();
}

void ByteStream::requestBytes(std::size_t offset, std::size_t count) {
    enterReport();
    if (!load()) {
        if (client_) {
            client_->reportError(EngineString(error_));
        }
    } else if (client_) {
        const std::string_view bytes = contents_->bytes.view();
        // Requests are clamped to the bytes held: with 10 bytes, offset 8 and count 5 report 2
        // bytes at 8; an offset past the end reports 0 bytes at the end.
        std::size_t begin = std::min(offset, bytes.size());
        std::size_t length = std::min(count, bytes.size() - begin);
        client_->reportBytes(begin, reinterpret_cast<const unsigned char*>(bytes.data()) + begin,
                             length);
    }
    leaveReport();
}

std::optional<ByteStream::Contents> ByteStream::takeContents(std::string& error) {
    if (!load()) {
        error = error_;
        return std::nullopt;
    }
    std::optional<Contents> contents = std::move(contents_);
    // An empty Contents is left behind rather than none, so later requests succeed with no bytes
    // and no content type instead of failing.
    contents_ = Contents();
    return contents;
}

void ByteStream::release() {
    // Deletion waits while a report is under way; the stream is then deleted by leaveReport.
    if (busy_ > 0) {
        released_ = true;
        client_ = nullptr;
        return;
    }
    delete this;
}

void ByteStream::leaveReport() {
    // busy_ counts nested reports, so only the outermost one to finish deletes a released stream.
    if (--busy_ == 0 && released_) {
        delete this;
    }
}

std::string ContentTypeForName(const std::string& name) {
    static const struct {
        const char* extension;
        const char* type;
    } kTypes[] = {
        {".epub", "application/epub+zip"},
        {".css", "text/css"},
        {".xhtml", "application/xhtml+xml"},
        {".xht", "application/xhtml+xml"},
        {".html", "text/html"},
        {".htm", "text/html"},
        {".xml", "application/xml"},
        {".opf", "application/oebps-package+xml"},
        {".ncx", "application/x-dtbncx+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".txt", "text/plain"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".woff", "font/woff"},
    };
    // Matching ignores ASCII case and takes the first suffix found in the table.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& entry : kTypes) {
        std::string_view ext(entry.extension);
        // The name must be longer than the extension, so a bare ".css" is unknown.
        if (lower.size() > ext.size() &&
            lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) {
            return entry.type;
        }
    }
    return "application/octet-stream";
}

namespace {

class CollectingClient : public EngineStreamClient {
public:
    void reportProperty(const EngineString& name, const EngineString& value) override {
        if (name.view() == "Content-Type") {
            contentType = value.str();
        }
    }
    void reportLength(std::size_t value) override {
        length = value;
        data.reserve(value);  // a book is read whole: no doubling on the way
    }
    void reportBytes(std::size_t offset, const unsigned char* bytes, std::size_t count) override {
        // Only bytes that continue the data exactly are kept; out-of-order or repeated reports are
        // ignored.
        if (offset == data.size()) {
            data.append(reinterpret_cast<const char*>(bytes), count);
        }
    }
    void reportError(const EngineString& message) override {
        failed = true;
        error = message.str();
    }

    std::string contentType;
    std::size_t length = 0;
    std::string data;
    bool failed = false;
    std::string error;
};

}  // namespace

std::optional<StreamBytes> ReadWholeStreamBytes(EngineStream* stream, std::string* contentType,
                                                std::string* error) {
    // The engine's own stream hands its contents over without the client round trip, keeping a
    // mapped file mapped.
    if (auto* own = dynamic_cast<ByteStream*>(stream)) {
        std::string failure;
        auto contents = own->takeContents(failure);
        if (!contents) {
            if (error) {
                *error = failure;
            }
            return std::nullopt;
        }
        if (contentType) {
            *contentType = std::move(contents->contentType);
        }
        return std::move(contents->bytes);
    }
    CollectingClient client;
    stream->setClient(&client);
    stream->requestProperties();
    // The remainder is asked for until it all arrives; a request that adds nothing ends the loop,
    // and a length of 0 makes no request at all.
    while (!client.failed && client.data.size() < client.length) {
        std::size_t before = client.data.size();
        stream->requestBytes(before, client.length - before);
        if (client.data.size() == before) {
            break;
        }
    }
    // The client is detached before it goes out of scope.
    stream->setClient(nullptr);
    if (contentType) {
        *contentType = client.contentType;
    }
    // Fewer bytes than the reported length count as a short read.
    if (client.failed || client.data.size() != client.length) {
        if (error) {
            *error = client.failed ? client.error : "E_IO_SHORT_READ";
        }
        return std::nullopt;
    }
    return std::move(client.data);
}

std::optional<std::string> ReadWholeStream(EngineStream* stream, std::string* contentType,
                                           std::string* error) {
    auto bytes = ReadWholeStreamBytes(stream, contentType, error);
    if (!bytes) {
        return std::nullopt;
    }
    // Copies the bytes when they are a file's mapping, moves them otherwise.
    return std::move(*bytes).take();
}

}  // namespace engine
