/*
 * A minimal engine host for tools. StartEngineOnce sets the engine up once per process.
 * SimpleHost::open then creates the document and the renderer, and the engine's requests come back
 * through getResourceStream, which serves the user sheet, added resources, data: URLs and
 * partition files. The client callbacks in the header record load states and errors, and open
 * checks those load states. BgrSurface is the paint target, WritePng stores it as an RGB PNG, and
 * FileUrlOf builds the URL that openFile passes to open.
 */
#include "tools/render/simple_host.h"

#include <png.h>

#include <cstdio>
#include <mutex>

#include "platform/base/memory.h"

namespace tqrender {

// std::call_once runs the setup a single time even when several hosts or threads start together.
// Later callers wait until the first call has finished.
void StartEngineOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        startEnginePlatform(-1);
        setEngineVersionInfo("product", "TQ render tool");
        registerDeviceProvider();
        registerRemovablePartitions();
        registerDocumentProviders();
    });
}

SimpleHost::~SimpleHost() {
    close();
}

// The renderer is released before the document it was created from. Each pointer is then nulled,
// so a second close does nothing, for example the destructor's close after a failed open.
void SimpleHost::close() {
    if (renderer_) {
        renderer_->release();
        renderer_ = nullptr;
    }
    if (document_) {
        document_->release();
        document_ = nullptr;
    }
}

void SimpleHost::addResource(const std::string& url, const std::string& contentType,
                             const std::string& bytes) {
    // A second add for the same URL replaces the first.
    resources_[url] = {contentType, bytes};
}

EngineStream* SimpleHost::getResourceStream(const EngineString& url, unsigned capabilities) {
    requestedUrls.push_back(url.str());
    if (url.view() == "res:///userStyle.css") {
        ++userSheetRequests;
        if (!hasUserSheet_) {
            return nullptr;
        }
        return createMemoryStream("text/css",
                                  reinterpret_cast<const unsigned char*>(userSheet_.data()),
                                  userSheet_.size(), nullptr, 0);
    }
    auto it = resources_.find(url.str());
    if (it != resources_.end()) {
        return createMemoryStream(EngineString(it->second.contentType),
                                  reinterpret_cast<const unsigned char*>(it->second.bytes.data()),
                                  it->second.bytes.size(), nullptr, 0);
    }
    if (url.view().substr(0, 5) == "data:") {
        return createDataURLStream(url, nullptr, 0);
    }
    dpio::Partition* partition = findPartitionForURL(url);
    return partition ? partition->openStream(url, nullptr, capabilities) : nullptr;
}

bool SimpleHost::open(const std::string& url, const std::string& contentType) {
    StartEngineOnce();
    // Any earlier document is released first. After a failure the host holds no document or
    // renderer from the earlier open.
    close();
    document_ = createDocumentForType(this, EngineString(contentType));
    if (!document_) {
        return false;
    }
    document_->setURL(EngineString(url));
    // The load counts as complete only if the last state reported so far is LS_COMPLETE. If no
    // state was reported, open fails.
    if (loadStates.empty() || loadStates.back() != dpdoc::LS_COMPLETE) {
        return false;
    }
    renderer_ = document_->createRenderer(this);
    return renderer_ != nullptr;
}

bool SimpleHost::openFile(const std::string& path) {
    return open(FileUrlOf(path));
}

void SimpleHost::reportBackgroundLayout(int item) {
    if (onBackgroundLayout) {
        onBackgroundLayout(item);
    }
}

// The counter is raised under the mutex, and the lock is released before the waiters are woken.
void SimpleHost::reportLayoutDone() {
    {
        std::lock_guard<std::mutex> lock(layoutMutex_);
        ++layoutsDone;
    }
    layoutDone_.notify_all();
}

void SimpleHost::waitForLayoutDone() {
    std::unique_lock<std::mutex> lock(layoutMutex_);
    // Each wait takes in every completion seen so far. For example, with awaited 1 and done 3, the
    // wait returns at once and awaited becomes 3, so two completions before one wait satisfy only
    // that wait.
    layoutDone_.wait(lock, [&] { return layoutsDone > layoutsAwaited_; });
    layoutsAwaited_ = layoutsDone;
}

// The stride rounds width*3 up to a multiple of 4. Width 3 gives 9, rounded to 12; width 480 gives
// 1440 with no padding.
BgrSurface::BgrSurface(int width, int height)
    : width_(width), height_(height), stride_((width * 3 + 3) & ~3) {
    // A screen's megabyte, written whole at once: its pages come in one call, not a fault each.
    const std::size_t size = static_cast<std::size_t>(stride_) * height;
    pixels_.reserve(size);
    platform::PopulatePages(pixels_.data(), size);
    // resize zero-fills the buffer, so the surface starts black.
    pixels_.resize(size);
}

unsigned char* BgrSurface::lockPixels(int x, int y, int width, int height, int* stride) {
    ++locks;
    // While refuse is set, every lock fails. A lock is counted even when it is refused, and a
    // rectangle partly outside the surface also fails.
    if (refuse || x < 0 || y < 0 || x + width > width_ || y + height > height_) {
        return nullptr;
    }
    *stride = stride_;
    // The byte offset is y*stride + x*3, so (2, 1) with stride 12 is byte 18.
    return &pixels_[static_cast<std::size_t>(y) * stride_ + x * 3];
}

bool WritePng(const std::string& path, const BgrSurface& surface) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng jumps back here on any later error, and both the structs and the file are cleaned up.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, surface.width(), surface.height(), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The surface holds B,G,R bytes, and this makes libpng write them in RGB order. Only width*3
    // bytes of each row are taken, so the row padding is not written.
    png_set_bgr(png);
    for (int y = 0; y < surface.height(); ++y) {
        png_write_row(png, const_cast<png_bytep>(surface.pixel(0, y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The result of fclose decides success, so a failed final flush returns false.
    return std::fclose(file) == 0;
}

std::string FileUrlOf(const std::string& absolutePath) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = absolutePath.empty() || absolutePath[0] != '/' ? "file:///" : "file://";
    for (char c : absolutePath) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126 || c == '%' || c == '+') {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 15];
        } else if (c == ' ') {
            url += '+';
        } else {
            url += c;
        }
    }
    return url;
}

}  // namespace tqrender
