#pragma once

// The engine's global functions as the host and the wrapper call them. By default every call
// goes to the engine; tests put a recording fake in its place for a scope, to see the calls the
// program makes and to make the engine fail on cue.

#include <cstddef>

#include "engine/engine_platform.h"

namespace emh {

class EngineEntryPoints {
public:
    virtual ~EngineEntryPoints() = default;

    virtual void startEnginePlatform(int flags);
    virtual void setEngineVersionInfo(const EngineString& key, const EngineString& value);
    virtual void registerDeviceProvider();
    virtual void registerRemovablePartitions();
    virtual void registerDocumentProviders();
    virtual EngineDocument* createDocumentForType(EngineDocumentClient* client,
                                                  const EngineString& mimeType);
    virtual EngineStream* createDataURLStream(const EngineString& url, EngineStreamClient* client,
                                              unsigned capabilities);
    virtual EngineStream* createMemoryStream(const EngineString& contentType,
                                             const unsigned char* bytes, std::size_t count,
                                             EngineStreamClient* client, unsigned capabilities);
    virtual dpio::Partition* findPartitionForURL(const EngineString& url);
};

// The entry points in use.
EngineEntryPoints& Engine();

// Puts `entryPoints` in use for the life of the object (tests; not thread-safe).
class ScopedEngineEntryPoints {
public:
    explicit ScopedEngineEntryPoints(EngineEntryPoints& entryPoints);
    ~ScopedEngineEntryPoints();
    ScopedEngineEntryPoints(const ScopedEngineEntryPoints&) = delete;
    ScopedEngineEntryPoints& operator=(const ScopedEngineEntryPoints&) = delete;

private:
    EngineEntryPoints* previous_;
};

}  // namespace emh
