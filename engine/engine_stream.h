#pragma once

// Streams: how the engine reads a document or a resource. All calls are synchronous: the
// client's report functions are called from inside requestProperties and requestBytes.

#include <cstddef>

#include "engine/engine_string.h"

class EngineStreamClient {
public:
    virtual ~EngineStreamClient() = default;
    // One call per property; a readable stream reports exactly one "Content-Type".
    virtual void reportProperty(const EngineString& name, const EngineString& value) = 0;
    virtual void reportLength(std::size_t length) { (void)length; }
    virtual void reportPropertiesDone() {}
    virtual void reportBytes(std::size_t offset, const unsigned char* bytes, std::size_t count) {
        (void)offset;
        (void)bytes;
        (void)count;
    }
    virtual void reportError(const EngineString& message) = 0;
};

class EngineStream {
public:
    // The client may be changed or cleared (null) at any time, also from inside a report.
    virtual void setClient(EngineStreamClient* client) = 0;
    // Reports "Content-Type", then the length, then reportPropertiesDone; or only an error.
    virtual void requestProperties() = 0;
    // Reports the bytes of [offset, offset + count) clipped to the stream's length, in one or
    // more reportBytes calls, or an error.
    virtual void requestBytes(std::size_t offset, std::size_t count) = 0;
    // Gives the stream back. Allowed from inside one of its own reports: the stream then goes
    // away when that report has returned.
    virtual void release() = 0;

protected:
    virtual ~EngineStream() = default;
};
