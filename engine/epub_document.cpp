/*
 * Provides the EPUB document. It keeps its state in a DocumentCore held by shared_ptr, which the
 * renderers and locations it creates also hold, so the core can outlive the document. setURL loads
 * the whole container synchronously, opens it as a Package and installs a Book. Along the way it
 * reports LS_INCOMPLETE, then LS_COMPLETE or LS_ERROR. Until a book is installed, the other calls
 * answer null or zero.
 */
#include "engine/epub_document.h"

#include <memory>

#include "engine/bookmark.h"
#include "engine/byte_stream.h"
#include "engine/document_core.h"
#include "engine/font_set_warm_up.h"
#include "engine/layout_cache.h"
#include "engine/location_impl.h"
#include "engine/package.h"
#include "engine/renderer_impl.h"

namespace engine {

namespace {

class EpubDocument : public EngineDocument {
public:
    explicit EpubDocument(EngineDocumentClient* client) : core_(std::make_shared<DocumentCore>()) {
        core_->client = client;
    }

    // The previous book and key are cleared first, so a failed reload leaves no book and
    // createRenderer answers null.
    void setURL(const EngineString& url) override {
        EngineDocumentClient* client = core_->client;
        core_->url = url.str();
        core_->book.reset();
        core_->contentIdentity.clear();
        client->reportLoadState(dpdoc::LS_INCOMPLETE);
        StartFontSetWarmUp();
        // However the opening ends, it ends with the installed font set's identity known (part
        // of every layout's key); fontconfig is waited for by the first font map.
        struct WaitForFontSet {
            ~WaitForFontSet() { WaitForFontSetIdentity(); }
        } waitForFontSet;
        EngineStream* stream = client->getResourceStream(url, 0);
        if (!stream) {
            fail("E_IO_NO_STREAM " + core_->url);
            return;
        }
        std::string error;
        auto bytes = ReadWholeStreamBytes(stream, nullptr, &error);
        stream->release();
        if (!bytes) {
            fail("E_IO_READ_FAILED " + core_->url + " " + error);
            return;
        }
        // Asked after the read and before Package::Open, so a refusal skips parsing the container.
        if (!client->mayContinueProcessing(dpdoc::PK_LOAD)) {
            fail("E_PROCESSING_STOPPED " + core_->url);
            return;
        }
        auto package = Package::Open(std::move(*bytes), error);
        if (!package) {
            fail(error);
            return;
        }
        // Layouts on disk belong to the book's contents, whatever its path; without the cache
        // no key is needed.
        if (LayoutCacheLimit() > 0) {
            core_->contentIdentity = package->contentIdentity();
        }
        core_->book = std::make_shared<Book>(std::move(package));
        client->reportLoadState(dpdoc::LS_COMPLETE);
    }

    EngineRenderer* createRenderer(EngineRendererClient* client) override {
        if (!core_->book || !client) {
            return nullptr;
        }
        return new RendererImpl(core_, client);
    }

    EngineErrorList* getErrorList() override { return new ErrorListImpl(core_->errors); }

    EngineLocation* getLocationFromBookmark(const EngineString& bookmark) override {
        // An empty bookmark gives null with no warning. A bookmark that does not split, names no
        // item, or whose fragment does not resolve records W_PKG_BKMK_INVALID and gives null.
        if (!core_->book || bookmark.length() == 0) {
            return nullptr;
        }
        const Book& book = *core_->book;
        auto parts = SplitBookmark(bookmark.view(), core_->url);
        std::optional<std::uint32_t> item;
        if (parts) {
            item = book.findItem(parts->itemPath);
        }
        std::optional<Position> position;
        if (item) {
            position = ResolveFragment(*item, *book.dom(*item), parts->fragment);
        }
        if (!position) {
            core_->reportError("W_PKG_BKMK_INVALID " + core_->url + " " + bookmark.str());
            return nullptr;
        }
        return new LocationImpl(core_, *position);
    }

    // Both page queries go to the renderer the core currently names; with none, they answer null
    // and 0.
    EngineLocation* getLocationFromPagePosition(double position) override {
        return core_->renderer ? core_->renderer->locationForPage(position) : nullptr;
    }

    double getPageCount() override { return core_->renderer ? core_->renderer->pageCount() : 0.0; }

    void release() override {
        // The client is cleared before deletion, so the core, which renderers and locations may
        // keep alive, holds no pointer to a released client.
        core_->client = nullptr;
        delete this;
    }

private:
    ~EpubDocument() override = default;

    void fail(const std::string& message) {
        // The message goes to the core first; LS_ERROR is reported only while a client is still
        // set.
        core_->reportError(message);
        if (core_->client) {
            core_->client->reportLoadState(dpdoc::LS_ERROR);
        }
    }

    std::shared_ptr<DocumentCore> core_;
};

}  // namespace

EngineDocument* CreateEpubDocument(EngineDocumentClient* client) {
    return new EpubDocument(client);
}

}  // namespace engine
