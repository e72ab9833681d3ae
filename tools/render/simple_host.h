#pragma once

// A minimal embedder of the engine for tools, tests and benchmarks: it serves the document
// from memory or from a file, an optional user style sheet, and keeps what the engine
// reported.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine_platform.h"

namespace tqrender {

// Starts the engine once per process, as the program does.
void StartEngineOnce();

class SimpleHost : public EngineDocumentClient, public EngineRendererClient {
public:
    SimpleHost() = default;
    ~SimpleHost() override;
    SimpleHost(const SimpleHost&) = delete;
    SimpleHost& operator=(const SimpleHost&) = delete;

    // Serves `bytes` with that content type for `url` (tests).
    void addResource(const std::string& url, const std::string& contentType,
                     const std::string& bytes);
    // Served as "res:///userStyle.css"; without it the request finds nothing.
    void setUserStyleSheet(const std::string& css) {
        userSheet_ = css;
        hasUserSheet_ = true;
    }

    // Creates the document for the URL's content type, loads it and creates the renderer;
    // true when both exist and the load state reached 2.
    bool open(const std::string& url, const std::string& contentType = "application/epub+zip");
    // Opens a file of the machine by path (through the device partition).
    bool openFile(const std::string& path);

    EngineDocument* document() const { return document_; }
    EngineRenderer* renderer() const { return renderer_; }

    // EngineDocumentClient / EngineRendererClient
    void* findInterface(const char*) override { return nullptr; }
    int getInterfaceVersion() override { return 1; }
    EngineStream* getResourceStream(const EngineString& url, unsigned capabilities) override;
    bool mayContinueProcessing(int) override { return true; }
    void reportLoadState(int state) override { loadStates.push_back(state); }
    void reportDocumentError(const EngineString& message) override {
        documentErrors.push_back(message.str());
    }
    void reportErrorListChange() override { ++errorListChanges; }
    double getScreenResolution() override { return 96.0; }
    void reportRenderError(const EngineString& message) override {
        renderErrors.push_back(message.str());
    }
    bool allowsBackgroundLayout() override { return backgroundLayout; }
    // From a layout thread: the hook may hold it (a test's gate).
    void reportBackgroundLayout(int item) override;
    void reportLayoutDone() override;
    // Waits until the layout under way has laid out every item (a layout in the background).
    void waitForLayoutDone();

    // The renderer lays out the items not on show behind the calls (off: every call that needs
    // the layout waits for all of it).
    bool backgroundLayout = false;
    // Called from the layout thread as it takes an item of the background layout.
    std::function<void(int item)> onBackgroundLayout;

    std::vector<int> loadStates;
    std::vector<std::string> documentErrors;
    std::vector<std::string> renderErrors;
    std::vector<std::string> requestedUrls;
    int errorListChanges = 0;
    int layoutsDone = 0;  // under layoutMutex
    int userSheetRequests = 0;

private:
    void close();

    struct Resource {
        std::string contentType;
        std::string bytes;
    };
    std::map<std::string, Resource> resources_;
    std::mutex layoutMutex_;
    std::condition_variable layoutDone_;
    int layoutsAwaited_ = 0;
    std::string userSheet_;
    bool hasUserSheet_ = false;
    EngineDocument* document_ = nullptr;
    EngineRenderer* renderer_ = nullptr;
};

// A 24-bit B,G,R surface in memory with rows padded to 4 bytes, as the program's.
class BgrSurface : public EngineSurface {
public:
    BgrSurface(int width, int height);
    void* findInterface(const char*) override { return nullptr; }
    int getPixelLayout() override { return pixelLayout; }
    int getDitheringDepth(int) override { return 0; }
    const unsigned char* getTransferMap(int) override { return nullptr; }
    const unsigned char* getDitheringClipMap(int) override { return nullptr; }
    unsigned char* lockPixels(int x, int y, int width, int height, int* stride) override;
    void unlockPixels() override { ++unlocks; }

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    const unsigned char* pixel(int x, int y) const { return &pixels_[y * stride_ + x * 3]; }
    std::vector<unsigned char>& bytes() { return pixels_; }

    int pixelLayout = 1;
    bool refuse = false;
    int locks = 0;
    int unlocks = 0;

private:
    int width_, height_, stride_;
    std::vector<unsigned char> pixels_;
};

bool WritePng(const std::string& path, const BgrSurface& surface);

// The file URL of a path, in the form the program builds it ('+' for a space, %XX escapes).
std::string FileUrlOf(const std::string& absolutePath);

}  // namespace tqrender
