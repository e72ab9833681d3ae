#pragma once

// The engine's global functions: start-up, providers, partitions and the ready-made streams.

#include <cstddef>

#include "engine/engine_document.h"

namespace dpio {

// A place streams are opened from by URL (the device's file system under "file:///").
class Partition {
public:
    virtual ~Partition() = default;
    virtual EngineString getRootURL() = 0;
    // A stream whose "Content-Type" follows the file name; a missing file reports an error on
    // requestProperties.
    virtual EngineStream* openStream(const EngineString& url, EngineStreamClient* client,
                                     unsigned capabilities) = 0;
};

}  // namespace dpio

void startEnginePlatform(int flags);
void setEngineVersionInfo(const EngineString& key, const EngineString& value);
// The value given for a key, or the null handle.
EngineString getEngineVersionInfo(const EngineString& key);
void registerDeviceProvider();
void registerRemovablePartitions();
void registerDocumentProviders();

// A document for the MIME type ("application/epub+zip"), or null when no provider takes it.
EngineDocument* createDocumentForType(EngineDocumentClient* client, const EngineString& mimeType);

// A stream over a "data:" URL (RFC 2397); a malformed URL reports an error on use.
EngineStream* createDataURLStream(const EngineString& url, EngineStreamClient* client,
                                  unsigned capabilities);
// A stream over a copy of the bytes.
EngineStream* createMemoryStream(const EngineString& contentType, const unsigned char* bytes,
                                 std::size_t count, EngineStreamClient* client,
                                 unsigned capabilities);

// The partition that serves the URL, or null. Partitions live as long as the process.
dpio::Partition* findPartitionForURL(const EngineString& url);
