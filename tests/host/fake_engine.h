#pragma once

// A recording fake of the engine: every call the host and the wrapper make on it is written to
// one call list ("setFontSize(19)"), objects it hands out count themselves so a test can see
// that everything was given back, and a scenario says how each call answers.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/engine_entry_points.h"

namespace hosttest {

struct FakeLog {
    std::vector<std::string> calls;
    int liveObjects = 0;
    void add(std::string call) { calls.push_back(std::move(call)); }
    // The calls recorded since `mark`.
    std::vector<std::string> since(std::size_t mark) const {
        return {calls.begin() + static_cast<std::ptrdiff_t>(mark), calls.end()};
    }
    bool contains(const std::string& call) const;
};

std::string Number(double value);

class FakeLocation : public EngineLocation {
public:
    FakeLocation(FakeLog& log, std::string name, double pagePosition = 0,
                 std::string bookmark = "");
    EngineString getBookmark() override;
    double getPagePosition() override;
    int compare(EngineLocation* other) override;
    void release() override;
    const std::string& name() const { return name_; }

private:
    ~FakeLocation() override;
    FakeLog& log_;
    std::string name_;
    double pagePosition_;
    std::string bookmark_;
};

struct FakeBox {
    double xMin, yMin, xMax, yMax;
};

// One link of the current screen: its boxes and the name of its target (none: a link out of
// the book).
struct FakeLink {
    std::vector<FakeBox> boxes;
    std::optional<std::string> target;
};

struct RendererScenario {
    EngineMatrix navigationMatrix;
    bool nextScreen = true;
    std::optional<double> currentPage;  // none: no current location
    std::string currentBookmark;
    std::vector<FakeLink> links;
    int hitResult = 1;
    bool hitGivesLocation = true;
    bool paintThrows = false;
};

class FakeRenderer : public EngineRenderer {
public:
    FakeRenderer(FakeLog& log, RendererScenario& scenario);
    void setMode(int mode) override;
    void setFontSize(double pixels) override;
    void setPrintFlag(bool print) override;
    void setMargins(double top, double right, double bottom, double left) override;
    void setBaseMatrix(const EngineMatrix& matrix) override;
    void setNavigationMatrix(const EngineMatrix& matrix, int flags) override;
    EngineMatrix getNavigationMatrix() override;
    void setViewport(double width, double height, bool reflow) override;
    bool nextScreen() override;
    bool previousScreen() override;
    EngineLocation* getCurrentLocation() override;
    bool navigateToLocation(EngineLocation* location) override;
    int getLinkCount() override;
    bool getLinkInfo(int index, EngineLocation** begin, EngineLocation** end,
                     EngineLocation** target) override;
    EngineRange* createRange(EngineLocation* begin, EngineLocation* end) override;
    int hitTest(double x, double y, unsigned flags, EngineLocation** location) override;
    void paint(int xMin, int yMin, int xMax, int yMax, EngineSurface* surface) override;
    void release() override;

private:
    ~FakeRenderer() override;
    FakeLog& log_;
    RendererScenario& scenario_;
};

struct DocumentScenario {
    std::vector<int> loadStates{1, 2};
    bool renderer = true;
    double pageCount = 3;
    double pagesAvailable = 3;                     // getLocationFromPagePosition answers below this
    std::map<std::string, std::string> bookmarks;  // known texts -> location names
    std::vector<std::string> errors;
    bool reportErrorListChange = false;
};

class FakeDocument : public EngineDocument {
public:
    FakeDocument(FakeLog& log, EngineDocumentClient* client, DocumentScenario& scenario,
                 RendererScenario& rendererScenario);
    void setURL(const EngineString& url) override;
    EngineRenderer* createRenderer(EngineRendererClient* client) override;
    EngineErrorList* getErrorList() override;
    EngineLocation* getLocationFromBookmark(const EngineString& bookmark) override;
    EngineLocation* getLocationFromPagePosition(double position) override;
    double getPageCount() override;
    void release() override;

    EngineRendererClient* rendererClient() const { return rendererClient_; }

private:
    ~FakeDocument() override;
    FakeLog& log_;
    EngineDocumentClient* client_;
    EngineRendererClient* rendererClient_ = nullptr;
    DocumentScenario& scenario_;
    RendererScenario& rendererScenario_;
};

// What a stream of a URL does on requestProperties: report its type, or only an error.
struct StreamScenario {
    std::optional<std::string> contentType;
    std::string error = "E_IO_FILE_NOT_FOUND";
};

class FakeStream : public EngineStream {
public:
    FakeStream(FakeLog& log, std::string name, StreamScenario scenario);
    void setClient(EngineStreamClient* client) override;
    void requestProperties() override;
    void requestBytes(std::size_t offset, std::size_t count) override;
    void release() override;

    EngineStreamClient* client() const { return client_; }
    const std::string& contents() const { return contents_; }
    void setContents(std::string contents) { contents_ = std::move(contents); }

private:
    ~FakeStream() override;
    FakeLog& log_;
    std::string name_;
    StreamScenario scenario_;
    EngineStreamClient* client_ = nullptr;
    std::string contents_;
};

class FakeEngine : public emh::EngineEntryPoints, public dpio::Partition {
public:
    FakeEngine();
    ~FakeEngine() override;

    FakeLog log;
    // Streams of the partition by URL; an unknown URL reports only an error.
    std::map<std::string, StreamScenario> files;
    // Only URLs with this prefix have a partition.
    std::string partitionRoot = "file:///";
    std::string acceptedType = "application/epub+zip";
    DocumentScenario document;
    RendererScenario renderer;
    FakeDocument* lastDocument = nullptr;
    FakeStream* lastStream = nullptr;  // valid while not released

    void startEnginePlatform(int flags) override;
    void setEngineVersionInfo(const EngineString& key, const EngineString& value) override;
    void registerDeviceProvider() override;
    void registerRemovablePartitions() override;
    void registerDocumentProviders() override;
    EngineDocument* createDocumentForType(EngineDocumentClient* client,
                                          const EngineString& mimeType) override;
    EngineStream* createDataURLStream(const EngineString& url, EngineStreamClient* client,
                                      unsigned capabilities) override;
    EngineStream* createMemoryStream(const EngineString& contentType, const unsigned char* bytes,
                                     std::size_t count, EngineStreamClient* client,
                                     unsigned capabilities) override;
    dpio::Partition* findPartitionForURL(const EngineString& url) override;

    EngineString getRootURL() override;
    EngineStream* openStream(const EngineString& url, EngineStreamClient* client,
                             unsigned capabilities) override;

private:
    emh::ScopedEngineEntryPoints scope_;
};

}  // namespace hosttest
