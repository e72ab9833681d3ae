/*
 * A recording fake of the engine: each call made on FakeEngine, or on a document, renderer,
 * location, range, error list or stream it hands out, appends one text line to a shared FakeLog.
 * Each handed-out object raises log.liveObjects in its constructor and lowers it in a private
 * destructor that only its release() reaches; release() first logs "release(name)" and then
 * deletes the object. Control flows from FakeEngine to a FakeDocument for the accepted type, then
 * to a FakeRenderer, which creates locations and ranges; the engine also opens streams. Documents
 * and renderers hold the engine's scenario structs by reference, so a test can change answers
 * between calls.
 */
#include "tests/host/fake_engine.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace hosttest {

// Matches whole recorded lines only, so "setFontSize" alone does not match "setFontSize(19)".
bool FakeLog::contains(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Integers arrive as doubles and print without a fraction, e.g. 19 gives "19" and 0.5 gives "0.5".
// "%g" keeps six significant digits, so 1234567 prints as "1.23457e+06".
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

namespace {

// Prints the six fields in order a to f, space-separated in brackets, e.g. fields 1,0,0,1,0,0 give
// "[1 0 0 1 0 0]".
std::string Matrix(const EngineMatrix& m) {
    return "[" + Number(m.a) + " " + Number(m.b) + " " + Number(m.c) + " " + Number(m.d) + " " +
           Number(m.e) + " " + Number(m.f) + "]";
}

// A null pointer and a location that is not a FakeLocation both make dynamic_cast yield null, and
// both are logged as "null".
std::string NameOf(EngineLocation* location) {
    auto* fake = dynamic_cast<FakeLocation*>(location);
    return fake ? fake->name() : std::string("null");
}

// Holds its own copy of one link's boxes, taken when createRange builds it.
class FakeRange : public EngineRange {
public:
    FakeRange(FakeLog& log, std::string name, std::vector<FakeBox> boxes)
        : log_(log), name_(std::move(name)), boxes_(std::move(boxes)) {
        ++log_.liveObjects;
    }
    int getBoxCount() override { return static_cast<int>(boxes_.size()); }
    bool getBox(int index, double* xMin, double* yMin, double* xMax, double* yMax,
                const EngineMatrix* matrix) override {
        // The matrix is only logged; the boxes come back untransformed.
        if (matrix) {
            log_.add("getBox with a matrix");
        }
        // vector::at throws std::out_of_range for an index outside the boxes instead of reading
        // past them.
        const FakeBox& box = boxes_.at(static_cast<std::size_t>(index));
        *xMin = box.xMin;
        *yMin = box.yMin;
        *xMax = box.xMax;
        *yMax = box.yMax;
        return true;
    }
    void release() override {
        log_.add("release(" + name_ + ")");
        // Nothing may touch a member after this line, which is why the log entry is written first.
        delete this;
    }

private:
    ~FakeRange() override { --log_.liveObjects; }
    FakeLog& log_;
    std::string name_;
    std::vector<FakeBox> boxes_;
};

// A snapshot of the scenario's error texts taken at getErrorList time; later scenario changes do
// not reach it.
class FakeErrorList : public EngineErrorList {
public:
    FakeErrorList(FakeLog& log, std::vector<std::string> items)
        : log_(log), items_(std::move(items)) {
        ++log_.liveObjects;
    }
    int getCount() override { return static_cast<int>(items_.size()); }
    EngineString getItem(int index) override {
        // An index outside the list throws std::out_of_range from at().
        return EngineString(items_.at(static_cast<std::size_t>(index)));
    }
    void release() override {
        log_.add("release(errorList)");
        delete this;
    }

private:
    ~FakeErrorList() override { --log_.liveObjects; }
    FakeLog& log_;
    std::vector<std::string> items_;
};

}  // namespace

// ---- locations ----

FakeLocation::FakeLocation(FakeLog& log, std::string name, double pagePosition,
                           std::string bookmark)
    : log_(log),
      name_(std::move(name)),
      pagePosition_(pagePosition),
      bookmark_(std::move(bookmark)) {
    ++log_.liveObjects;
}
FakeLocation::~FakeLocation() {
    --log_.liveObjects;
}
EngineString FakeLocation::getBookmark() {
    return EngineString(bookmark_);
}
double FakeLocation::getPagePosition() {
    return pagePosition_;
}
int FakeLocation::compare(EngineLocation* other) {
    (void)other;
    // Every pair of locations compares equal, whatever their names or positions.
    return 0;
}
void FakeLocation::release() {
    log_.add("release(" + name_ + ")");
    delete this;
}

// ---- renderer ----

FakeRenderer::FakeRenderer(FakeLog& log, RendererScenario& scenario)
    : log_(log), scenario_(scenario) {
    ++log_.liveObjects;
}
FakeRenderer::~FakeRenderer() {
    --log_.liveObjects;
}
void FakeRenderer::setMode(int mode) {
    log_.add("setMode(" + Number(mode) + ")");
}
void FakeRenderer::setFontSize(double pixels) {
    log_.add("setFontSize(" + Number(pixels) + ")");
}
void FakeRenderer::setPrintFlag(bool print) {
    log_.add(std::string("setPrintFlag(") + (print ? "true" : "false") + ")");
}
void FakeRenderer::setMargins(double top, double right, double bottom, double left) {
    log_.add("setMargins(" + Number(top) + "," + Number(right) + "," + Number(bottom) + "," +
             Number(left) + ")");
}
void FakeRenderer::setBaseMatrix(const EngineMatrix& matrix) {
    log_.add("setBaseMatrix(" + Matrix(matrix) + ")");
}
void FakeRenderer::setNavigationMatrix(const EngineMatrix& matrix, int flags) {
    log_.add("setNavigationMatrix(" + Matrix(matrix) + "," + Number(flags) + ")");
    // Written back into the shared scenario, so the next getNavigationMatrix, and the test, see
    // the matrix last set.
    scenario_.navigationMatrix = matrix;
}
EngineMatrix FakeRenderer::getNavigationMatrix() {
    log_.add("getNavigationMatrix");
    return scenario_.navigationMatrix;
}
void FakeRenderer::setViewport(double width, double height, bool reflow) {
    log_.add("setViewport(" + Number(width) + "," + Number(height) + "," +
             (reflow ? "true" : "false") + ")");
}
bool FakeRenderer::nextScreen() {
    log_.add("nextScreen");
    return scenario_.nextScreen;
}
bool FakeRenderer::previousScreen() {
    log_.add("previousScreen");
    return scenario_.nextScreen;
}
EngineLocation* FakeRenderer::getCurrentLocation() {
    log_.add("getCurrentLocation");
    // No current page means no location is created and liveObjects stays unchanged.
    if (!scenario_.currentPage) {
        return nullptr;
    }
    // The caller owns the new location and must release it for liveObjects to return to its
    // earlier value.
    return new FakeLocation(log_, "current", *scenario_.currentPage, scenario_.currentBookmark);
}
bool FakeRenderer::navigateToLocation(EngineLocation* location) {
    // Always answers success and moves nothing; only the logged name shows where the caller wanted
    // to go.
    log_.add("navigateToLocation(" + NameOf(location) + ")");
    return true;
}
int FakeRenderer::getLinkCount() {
    log_.add("getLinkCount");
    return static_cast<int>(scenario_.links.size());
}
bool FakeRenderer::getLinkInfo(int index, EngineLocation** begin, EngineLocation** end,
                               EngineLocation** target) {
    log_.add("getLinkInfo(" + Number(index) + ")");
    // An index outside the scenario's links throws std::out_of_range before any location is
    // created.
    const FakeLink& link = scenario_.links.at(static_cast<std::size_t>(index));
    // Names carry the index, e.g. index 1 gives "link1.begin" and "link1.end"; createRange later
    // reads the index back from the begin name. The target is named after the link's target text,
    // or is null for a link out of the book; the caller releases every non-null one.
    const std::string name = "link" + Number(index);
    *begin = new FakeLocation(log_, name + ".begin");
    *end = new FakeLocation(log_, name + ".end");
    *target = link.target ? new FakeLocation(log_, *link.target) : nullptr;
    return true;
}
EngineRange* FakeRenderer::createRange(EngineLocation* begin, EngineLocation* end) {
    (void)end;
    // begin must be a location named by getLinkInfo: "link1.begin".substr(4) is "1.begin", and
    // stoi stops at the dot to give 1, so the range is "range1" with the boxes of links[1]. A name
    // whose tail does not start with digits makes stoi throw.
    const std::string name = NameOf(begin);
    const int index = std::stoi(name.substr(4));
    log_.add("createRange(" + name + ")");
    return new FakeRange(log_, "range" + Number(index),
                         scenario_.links.at(static_cast<std::size_t>(index)).boxes);
}
int FakeRenderer::hitTest(double x, double y, unsigned flags, EngineLocation** location) {
    log_.add("hitTest(" + Number(x) + "," + Number(y) + "," + Number(flags) + ")");
    *location = scenario_.hitGivesLocation ? new FakeLocation(log_, "hit") : nullptr;
    return scenario_.hitResult;
}
void FakeRenderer::paint(int xMin, int yMin, int xMax, int yMax, EngineSurface* surface) {
    (void)surface;
    log_.add("paint(" + Number(xMin) + "," + Number(yMin) + "," + Number(xMax) + "," +
             Number(yMax) + ")");
    // The call is logged before the throw, so the log shows the attempt even when painting fails.
    if (scenario_.paintThrows) {
        throw std::runtime_error("painting failed");
    }
}
void FakeRenderer::release() {
    log_.add("release(renderer)");
    delete this;
}

// ---- document ----

FakeDocument::FakeDocument(FakeLog& log, EngineDocumentClient* client, DocumentScenario& scenario,
                           RendererScenario& rendererScenario)
    : log_(log), client_(client), scenario_(scenario), rendererScenario_(rendererScenario) {
    ++log_.liveObjects;
}
FakeDocument::~FakeDocument() {
    --log_.liveObjects;
}
void FakeDocument::setURL(const EngineString& url) {
    log_.add("setURL(" + url.str() + ")");
    // Load states are reported to the document client synchronously, in scenario order (by default
    // 1 then 2), before setURL returns. The error-list callback, when enabled, follows them.
    for (int state : scenario_.loadStates) {
        client_->reportLoadState(state);
    }
    if (scenario_.reportErrorListChange) {
        client_->reportErrorListChange();
    }
}
EngineRenderer* FakeDocument::createRenderer(EngineRendererClient* client) {
    log_.add("createRenderer");
    // The client is kept even when the scenario makes the call return null.
    rendererClient_ = client;
    return scenario_.renderer ? new FakeRenderer(log_, rendererScenario_) : nullptr;
}
EngineErrorList* FakeDocument::getErrorList() {
    log_.add("getErrorList");
    // Each call builds a new list that the caller must release.
    return new FakeErrorList(log_, scenario_.errors);
}
EngineLocation* FakeDocument::getLocationFromBookmark(const EngineString& bookmark) {
    log_.add("getLocationFromBookmark(" + bookmark.str() + ")");
    auto found = scenario_.bookmarks.find(bookmark.str());
    if (found == scenario_.bookmarks.end()) {
        return nullptr;
    }
    // The location is named by the map's value, not by the bookmark text; an unknown text gives
    // null.
    return new FakeLocation(log_, found->second);
}
EngineLocation* FakeDocument::getLocationFromPagePosition(double position) {
    log_.add("getLocationFromPagePosition(" + Number(position) + ")");
    // With pagesAvailable 3, position 2 gives a location named "page2" and position 3 gives null.
    // Fractional positions name themselves, e.g. "page1.5".
    if (position >= scenario_.pagesAvailable) {
        return nullptr;
    }
    return new FakeLocation(log_, "page" + Number(position), position);
}
double FakeDocument::getPageCount() {
    log_.add("getPageCount");
    return scenario_.pageCount;
}
void FakeDocument::release() {
    log_.add("release(document)");
    delete this;
}

// ---- streams ----

FakeStream::FakeStream(FakeLog& log, std::string name, StreamScenario scenario)
    : log_(log), name_(std::move(name)), scenario_(std::move(scenario)) {
    ++log_.liveObjects;
}
FakeStream::~FakeStream() {
    --log_.liveObjects;
}
void FakeStream::setClient(EngineStreamClient* client) {
    log_.add(std::string("setClient(") + (client ? "host" : "null") + ")");
    client_ = client;
}
void FakeStream::requestProperties() {
    log_.add("requestProperties");
    // Without a client the call is logged but nothing is reported.
    if (!client_) {
        return;
    }
    if (scenario_.contentType) {
        // The length is always "10", whatever contents the stream holds.
        client_->reportProperty("Content-Length", "10");
        client_->reportProperty(EngineString("Content-Type"), EngineString(*scenario_.contentType));
    } else {
        client_->reportError(EngineString(scenario_.error + " " + name_));
    }
}
// No bytes are ever delivered and nothing is logged, so a reader waiting on data from this stream
// gets none.
void FakeStream::requestBytes(std::size_t offset, std::size_t count) {
    (void)offset;
    (void)count;
}
void FakeStream::release() {
    log_.add("release(stream)");
    delete this;
}

// ---- entry points and the one partition ----

FakeEngine::FakeEngine() : scope_(*this) {}

FakeEngine::~FakeEngine() = default;

void FakeEngine::startEnginePlatform(int flags) {
    log.add("startEnginePlatform(" + Number(flags) + ")");
}
void FakeEngine::setEngineVersionInfo(const EngineString& key, const EngineString& value) {
    log.add("setEngineVersionInfo(" + key.str() + "," + value.str() + ")");
}
void FakeEngine::registerDeviceProvider() {
    log.add("registerDeviceProvider");
}
void FakeEngine::registerRemovablePartitions() {
    log.add("registerRemovablePartitions");
}
void FakeEngine::registerDocumentProviders() {
    log.add("registerDocumentProviders");
}
EngineDocument* FakeEngine::createDocumentForType(EngineDocumentClient* client,
                                                  const EngineString& mimeType) {
    log.add("createDocumentForType(" + mimeType.str() + ")");
    // Exact string comparison; any other type yields null and no document is created.
    if (mimeType.str() != acceptedType) {
        return nullptr;
    }
    // All documents share the engine's document and renderer scenarios, and lastDocument only
    // points at the newest one.
    lastDocument = new FakeDocument(log, client, document, renderer);
    return lastDocument;
}
EngineStream* FakeEngine::createDataURLStream(const EngineString& url, EngineStreamClient* client,
                                              unsigned capabilities) {
    log.add("createDataURLStream(" + url.str() + "," + (client ? "client" : "null") + "," +
            Number(capabilities) + ")");
    // The client argument is only logged; it reaches the stream only through a later setClient.
    // Data-URL streams always report "text/plain", and the stream is named after the URL.
    return lastStream = new FakeStream(log, url.str(), StreamScenario{"text/plain", ""});
}
EngineStream* FakeEngine::createMemoryStream(const EngineString& contentType,
                                             const unsigned char* bytes, std::size_t count,
                                             EngineStreamClient* client, unsigned capabilities) {
    log.add("createMemoryStream(" + contentType.str() + "," + (client ? "client" : "null") + "," +
            Number(capabilities) + ")");
    lastStream = new FakeStream(log, "memory", StreamScenario{contentType.str(), ""});
    // The bytes are copied, so the caller's buffer may go away after this call; a count of zero
    // leaves the contents empty.
    lastStream->setContents(std::string(reinterpret_cast<const char*>(bytes), count));
    return lastStream;
}
dpio::Partition* FakeEngine::findPartitionForURL(const EngineString& url) {
    log.add("findPartitionForURL(" + url.str() + ")");
    if (url.view().substr(0, partitionRoot.size()) != partitionRoot) {
        return nullptr;
    }
    return this;
}
EngineString FakeEngine::getRootURL() {
    return EngineString(partitionRoot);
}
EngineStream* FakeEngine::openStream(const EngineString& url, EngineStreamClient* client,
                                     unsigned capabilities) {
    log.add("openStream(" + url.str() + "," + (client ? "client" : "null") + "," +
            Number(capabilities) + ")");
    auto found = files.find(url.str());
    // A URL missing from files gets a default StreamScenario, which has no content type and so
    // reports only an error on requestProperties.
    lastStream =
        new FakeStream(log, url.str(), found != files.end() ? found->second : StreamScenario{});
    return lastStream;
}

}  // namespace hosttest
