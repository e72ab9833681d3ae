#include "host/quillet.h"

#include <atomic>

#include "foundation/trace_log.h"
#include "host/dib_surface.h"
#include "host/document_host.h"
#include "host/engine_entry_points.h"
#include "host/file_url.h"
#include "host/reader_settings.h"

namespace emh {

namespace {

// Set by the first wrapper, never cleared: the engine is never shut down.
std::atomic<bool> engineStartedFlag{false};

}  // namespace

Quillet::Quillet() {
    if (!engineStartedFlag.load()) {
        initEngine();
    }
}

Quillet::~Quillet() {
    close();
}

void Quillet::initEngine() {
    EngineEntryPoints& engine = Engine();
    engine.startEnginePlatform(-1);
    engine.setEngineVersionInfo("product", "Vellingast");
    engine.setEngineVersionInfo("clientVersion", "zAdezAzuded");
    engine.setEngineVersionInfo("jpeg", "62");
    engine.registerDeviceProvider();
    engine.registerRemovablePartitions();
    engine.registerDocumentProviders();
    engineStartedFlag = true;
}

bool Quillet::engineStarted() {
    return engineStartedFlag.load();
}

bool Quillet::hasRenderer() const {
    return host_ && host_->renderer();
}

bool Quillet::openFile(const char* path) {
    traceLog << "emh::Quillet::openFile " << path;
    traceLog.endLine();
    delete host_;
    host_ = nullptr;

    fileUrl_ = pathToFileUrl(path);
    host_ = new Host(fileUrl_.length() == 0 ? EngineString("builtin://") : fileUrl_);
    // The new renderer has no viewport yet: the next setViewport must reach it.
    viewportWidth_ = 0;
    viewportHeight_ = 0;
    host_->openStream();

    if (!host_->document() || !host_->loaded()) {
        return false;
    }
    EngineRenderer* renderer = host_->renderer();
    if (!renderer) {
        return false;
    }
    renderer->setMode(0);
    renderer->setFontSize(defaultFontSize_);
    renderer->setPrintFlag(false);
    renderer->setMargins(0.0, 0.0, 0.0, 0.0);
    renderer->setBaseMatrix(EngineMatrix{});
    renderer->setNavigationMatrix(EngineMatrix{}, 0);
    traceLog << "emh::Quillet::openFile exit true";
    traceLog.endLine();
    return true;
}

void Quillet::close() {
    delete host_;
    host_ = nullptr;
    fileUrl_ = EngineString();
}

void Quillet::setViewport(int width, int height) {
    if (!hasRenderer() || (width == viewportWidth_ && height == viewportHeight_)) {
        return;
    }
    viewportWidth_ = width;
    viewportHeight_ = height;
    host_->renderer()->setViewport(static_cast<double>(width), static_cast<double>(height), true);
}

bool Quillet::nextScreen() {
    return hasRenderer() && host_->renderer()->nextScreen();
}

bool Quillet::previousScreen() {
    return hasRenderer() && host_->renderer()->previousScreen();
}

// The page calls reach the renderer, which a failed reopen leaves null: they need it too.
// Page numbers wait for every item's screens (laid out behind the first screen).
int Quillet::getCurrentPage() {
    if (!hasRenderer() || !host_->document() || getPageCount() == 0) {
        return 0;
    }
    EngineLocation* location = host_->renderer()->getCurrentLocation();
    if (!location) {
        return 1;
    }
    const int page = static_cast<int>(location->getPagePosition()) + 1;
    location->release();
    return page;
}

void Quillet::goToPage(int position) {
    if (!hasRenderer() || !host_->document()) {
        return;
    }
    EngineLocation* location =
        host_->document()->getLocationFromPagePosition(static_cast<double>(position));
    if (location) {
        host_->renderer()->navigateToLocation(location);
        location->release();
    }
}

int Quillet::getPageCount() {
    if (!host_ || !host_->document()) {
        return 0;
    }
    return static_cast<int>(host_->document()->getPageCount());
}

double Quillet::fontSizeForIndex(int index) {
    static constexpr double kSizes[] = {16, 20, 24, 28, 31, 34};
    if (index < 0 || index >= static_cast<int>(std::size(kSizes))) {
        return 20;
    }
    return kSizes[index];
}

void Quillet::setFontSizeIndex(int index) {
    if (hasRenderer()) {
        host_->renderer()->setFontSize(fontSizeForIndex(index));
    }
}

// An empty text is a book never read before: it opens at the beginning, without asking the
// engine (which would warn about a text that names no part of the book).
void Quillet::goToBookmark(const char* bookmark) {
    if (!hasRenderer() || !host_->document() || !bookmark || !*bookmark) {
        return;
    }
    EngineLocation* location = host_->document()->getLocationFromBookmark(EngineString(bookmark));
    if (location) {
        host_->renderer()->navigateToLocation(location);
        location->release();
    }
}

std::string Quillet::getBookmark() {
    if (!hasRenderer()) {
        return std::string();
    }
    EngineLocation* location = host_->renderer()->getCurrentLocation();
    if (!location) {
        return std::string();
    }
    std::string text = location->getBookmark().str();
    location->release();
    return text;
}

void Quillet::paint(DibSurface& surface) {
    if (!hasRenderer()) {
        return;
    }
    try {
        host_->paint(surface);
    } catch (...) {
        // The surface keeps what was drawn; the reader paints again at the next change.
    }
}

void Quillet::applyUserStyleSheet(HWND window) {
    if (!hasRenderer()) {
        return;
    }
    std::string folder;
    if (ReaderSettings::GetInstance()->WriteUserStyleSheet(folder)) {
        host_->setResourceFolder(folder.c_str(), window);
    } else {
        host_->clearResourceFolder(window);
    }
}

}  // namespace emh
