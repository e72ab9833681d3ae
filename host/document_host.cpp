/*
 * Carries one book from its URL to a renderer. openStream opens a stream through getResourceStream
 * and registers the host as its client. The Content-Type that reportProperty receives creates the
 * document and drops the stream. The renderer is created then only if reportLoadState has already
 * been called. The other callbacks record load state, write to the trace log or post to
 * notifyWindow_, which is atomic because layout threads read it.
 */
#include "host/document_host.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/trace_log.h"
#include "host/dib_surface.h"
#include "host/engine_entry_points.h"
#include "host/file_url.h"
#include "host/render_error_notice.h"
#include "platform/win/messages.h"

namespace emh {

namespace {

constexpr std::string_view kResourcePrefix = "res:///";
constexpr std::size_t kMaxResourceUrl = 1024;

constexpr char kDummyDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title></title></head>"
    "<body><h1>Dummy document</h1></body></html>";

}  // namespace

Host::Host(const EngineString& url) : url_(url) {}

Host::~Host() {
    // The error list is logged once, at teardown, and only when the engine reported a change to
    // it.
    if (errorListChanged_) {
        logErrorList();
    }
    // A stream that never reported its type (a missing file reports only an error) would
    // otherwise keep this host as its client after the host is gone.
    if (stream_) {
        stream_->setClient(nullptr);
        stream_->release();
        stream_ = nullptr;
    }
    if (renderer_) {
        renderer_->release();
        renderer_ = nullptr;
    }
    if (document_) {
        document_->release();
        document_ = nullptr;
    }
    traceLog << "emh::Host::~Host()";
    traceLog.endLine();
}

// Messages are copied and sorted so the log's order does not follow the engine's; nothing is
// logged without a document or a list, and the list is released after use.
void Host::logErrorList() {
    if (!document_) {
        return;
    }
    EngineErrorList* list = document_->getErrorList();
    if (!list) {
        return;
    }
    std::vector<std::string> messages;
    const int count = list->getCount();
    for (int i = 0; i < count; ++i) {
        messages.push_back(list->getItem(i).str());
    }
    std::sort(messages.begin(), messages.end());  // byte-wise
    for (const std::string& message : messages) {
        traceLog << message.c_str();
        traceLog.endLine();
    }
    list->release();
}

void Host::openStream() {
    stream_ = getResourceStream(url_, 0);
    if (stream_) {
        // The cast picks the stream-client base of the three client interfaces; the properties
        // requested here come back through reportProperty.
        stream_->setClient(static_cast<EngineStreamClient*>(this));
        stream_->requestProperties();
    }
}

void Host::setResourceFolder(const char* folder, HWND window) {
    notifyWindow_ = window;
    resourceFolder_ = EngineString(folder ? folder : "");
}

void Host::clearResourceFolder(HWND window) {
    resourceFolder_ = EngineString("");
    notifyWindow_ = window;
}

// A failed reopen leaves a host without renderer while the reader's surface survives and a
// resize paints: that paint must do nothing.
void Host::paint(DibSurface& surface) {
    if (!renderer_) {
        return;
    }
    // The renderer's navigation matrix is replaced by a default matrix only when it is not already
    // identity, and always before the paint.
    if (!renderer_->getNavigationMatrix().isIdentity()) {
        renderer_->setNavigationMatrix(EngineMatrix{}, 0);
    }
    renderer_->paint(0, 0, surface.width(), surface.height(), &surface);
}

void* Host::findInterface(const char* name) {
    (void)name;
    return nullptr;
}

int Host::getInterfaceVersion() {
    return 1;
}

double Host::getScreenResolution() {
    return screenResolution_;
}

void Host::reportRenderError(const EngineString& message) {
    traceLog << "state == dpdoc::LS_ERROR " << url_.utf8() << " " << message.utf8();
    traceLog.endLine();
    // Only the first render error of this host posts a notice; every later one is only logged.
    if (!renderErrorPosted_) {
        renderErrorPosted_ = true;
        PostRenderErrorNotice(notifyWindow_.load());
    }
}

namespace {

// A function-local static shared by every host, read through reportBackgroundLayout on layout
// threads without a lock.
std::function<void(int)>& BackgroundLayoutObserver() {
    static std::function<void(int)> observer;
    return observer;
}

}  // namespace

void Host::SetBackgroundLayoutObserver(std::function<void(int item)> observer) {
    BackgroundLayoutObserver() = std::move(observer);
}

void Host::reportBackgroundLayout(int item) {
    if (const std::function<void(int)>& observer = BackgroundLayoutObserver()) {
        observer(item);
    }
}

void Host::reportLayoutDone() {
    PostMessage(notifyWindow_.load(), WM_LAYOUT_DONE, 0, 0);
}

EngineStream* Host::getResourceStream(const EngineString& url, unsigned capabilities) {
    const std::string_view text = url.view();
    // substr with a count past the end only shortens, so a URL shorter than the prefix compares
    // unequal instead of throwing.
    if (text.substr(0, 5) == "data:") {
        return Engine().createDataURLStream(url, nullptr, 0);
    }
    if (text == "builtin://") {
        return Engine().createMemoryStream(EngineString("application/xhtml+xml"),
                                           reinterpret_cast<const unsigned char*>(kDummyDocument),
                                           sizeof kDummyDocument - 1, nullptr, 0);
    }
    EngineString target = url;
    if (text.substr(0, kResourcePrefix.size()) == kResourcePrefix &&
        text.size() < kMaxResourceUrl && !resourceFolder_.isNull()) {
        const std::string path =
            resourceFolder_.str() + std::string(text.substr(kResourcePrefix.size()));
        target = pathToFileUrl(path.c_str());
    }
    dpio::Partition* partition = Engine().findPartitionForURL(target);
    // No partition means a null stream: openStream then registers nothing, and no document is
    // created.
    if (!partition) {
        return nullptr;
    }
    return partition->openStream(target, nullptr, capabilities);
}

bool Host::mayContinueProcessing(int kind) {
    (void)kind;
    return true;
}

void Host::reportLoadState(int state) {
    if (state == dpdoc::LS_COMPLETE) {
        loaded_ = true;
    } else if (state == dpdoc::LS_ERROR) {
        traceLog << "state == dpdoc::LS_ERROR";
        traceLog.endLine();
    }
    // Set for every state, error included, so a document created after this call still gets a
    // renderer.
    loadStateReported_ = true;
}

void Host::reportDocumentError(const EngineString& message) {
    traceLog << "emh::Host::reportDocumentError " << message.utf8();
    traceLog.endLine();
}

void Host::reportErrorListChange() {
    traceLog << "void emh::Host::reportErrorListChange()";
    traceLog.endLine();
    errorListChanged_ = true;
}

void Host::reportProperty(const EngineString& name, const EngineString& value) {
    if (name.view() != "Content-Type") {
        return;
    }
    mimeType_ = value;
    document_ = Engine().createDocumentForType(static_cast<EngineDocumentClient*>(this), mimeType_);
    // Once the type is known the stream is released here, which leaves the destructor nothing to
    // release for it.
    if (stream_) {
        stream_->setClient(nullptr);
        stream_->release();
        stream_ = nullptr;
    }
    documentCreated();
}

void Host::documentCreated() {
    if (!document_) {
        return;
    }
    document_->setURL(url_);
    if (loadStateReported_) {
        renderer_ = document_->createRenderer(static_cast<EngineRendererClient*>(this));
    }
}

void Host::reportError(const EngineString& message) {
    traceLog << "emh::Host::reportError " << message.utf8();
    traceLog.endLine();
}

}  // namespace emh
