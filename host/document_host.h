#pragma once

// The program's side of one open document in the engine: it turns the book's URL into a
// document and its renderer, answers the engine's requests for resources (data URLs, the
// built-in dummy document, "res:///" under the resource folder, files through the engine's
// partitions) and writes what the engine reports to the trace log. One host per opened book,
// owned by emh::Quillet.

#include <atomic>
#include <functional>

#include "engine/engine_document.h"
#include "platform/gdi/gdi_types.h"

namespace emh {

class DibSurface;

class Host : public EngineRendererClient, public EngineDocumentClient, public EngineStreamClient {
public:
    explicit Host(const EngineString& url);
    ~Host() override;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Asks for a stream of the URL and, from inside the engine's answer, creates the document,
    // loads it and creates its renderer. When this returns, the opening is as far as it gets.
    void openStream();
    // "res:///" URLs map into `folder` (a path ending in '/'); render errors go to `window`.
    void setResourceFolder(const char* folder, HWND window);
    // "res:///" URLs map to bare names (so nothing is found); render errors go to `window`.
    void clearResourceFolder(HWND window);
    // Paints the current screen over the whole surface; nothing without a renderer.
    void paint(DibSurface& surface);

    EngineDocument* document() const { return document_; }
    EngineRenderer* renderer() const { return renderer_; }
    bool loaded() const { return loaded_; }
    const EngineString& url() const { return url_; }
    const EngineString& mimeType() const { return mimeType_; }
    const EngineString& resourceFolder() const { return resourceFolder_; }
    HWND notifyWindow() const { return notifyWindow_.load(); }

    // Document and renderer client.
    void* findInterface(const char* name) override;
    int getInterfaceVersion() override;
    double getScreenResolution() override;
    void reportRenderError(const EngineString& message) override;
    // The book is laid out behind its first screen; WM_LAYOUT_DONE tells the window when the
    // page count is known.
    bool allowsBackgroundLayout() override { return true; }
    void reportBackgroundLayout(int item) override;
    void reportLayoutDone() override;
    // Told, on the layout thread, of each item a layout thread takes behind the first screen
    // (a test holds the layout there); none when empty. Set while no book is open.
    static void SetBackgroundLayoutObserver(std::function<void(int item)> observer);
    EngineStream* getResourceStream(const EngineString& url, unsigned capabilities) override;
    bool mayContinueProcessing(int kind) override;
    void reportLoadState(int state) override;
    void reportDocumentError(const EngineString& message) override;
    void reportErrorListChange() override;
    // Stream client.
    void reportProperty(const EngineString& name, const EngineString& value) override;
    void reportError(const EngineString& message) override;

private:
    void documentCreated();
    void logErrorList();

    EngineStream* stream_ = nullptr;
    EngineDocument* document_ = nullptr;
    EngineRenderer* renderer_ = nullptr;
    EngineString mimeType_;
    EngineString url_;
    bool errorListChanged_ = false;
    bool loadStateReported_ = false;
    bool loaded_ = false;
    double screenResolution_ = 96.0;
    EngineString resourceFolder_;
    std::atomic<HWND> notifyWindow_{nullptr};  // read by layout threads
    bool renderErrorPosted_ = false;
};

}  // namespace emh
