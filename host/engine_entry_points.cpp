/*
 * Forwards each virtual method to the engine's global function of the same name. Engine() returns
 * the object installed by the innermost live ScopedEngineEntryPoints, or a default instance when
 * none is. Each scope remembers the previous pointer and restores it on destruction, so nested
 * scopes must end in reverse order of creation.
 */
#include "host/engine_entry_points.h"

namespace emh {

namespace {

// Built on first use, so it exists whenever Engine() falls back to it.
EngineEntryPoints& RealEngine() {
    static EngineEntryPoints engine;
    return engine;
}

// Null means no override; a plain pointer, read by every Engine() call without synchronisation.
EngineEntryPoints* current = nullptr;

}  // namespace

void EngineEntryPoints::startEnginePlatform(int flags) {
    ::startEnginePlatform(flags);
}

void EngineEntryPoints::setEngineVersionInfo(const EngineString& key, const EngineString& value) {
    ::setEngineVersionInfo(key, value);
}

void EngineEntryPoints::registerDeviceProvider() {
    ::registerDeviceProvider();
}

void EngineEntryPoints::registerRemovablePartitions() {
    ::registerRemovablePartitions();
}

void EngineEntryPoints::registerDocumentProviders() {
    ::registerDocumentProviders();
}

EngineDocument* EngineEntryPoints::createDocumentForType(EngineDocumentClient* client,
                                                         const EngineString& mimeType) {
    return ::createDocumentForType(client, mimeType);
}

EngineStream* EngineEntryPoints::createDataURLStream(const EngineString& url,
                                                     EngineStreamClient* client,
                                                     unsigned capabilities) {
    return ::createDataURLStream(url, client, capabilities);
}

EngineStream* EngineEntryPoints::createMemoryStream(const EngineString& contentType,
                                                    const unsigned char* bytes, std::size_t count,
                                                    EngineStreamClient* client,
                                                    unsigned capabilities) {
    return ::createMemoryStream(contentType, bytes, count, client, capabilities);
}

dpio::Partition* EngineEntryPoints::findPartitionForURL(const EngineString& url) {
    return ::findPartitionForURL(url);
}

EngineEntryPoints& Engine() {
    return current ? *current : RealEngine();
}

ScopedEngineEntryPoints::ScopedEngineEntryPoints(EngineEntryPoints& entryPoints)
    : previous_(current) {
    current = &entryPoints;
}

ScopedEngineEntryPoints::~ScopedEngineEntryPoints() {
    // Restores the saved pointer rather than clearing it, which is what lets scopes nest.
    current = previous_;
}

}  // namespace emh
