/*
 * A singleton that hands out cover bitmaps by URL and style. GetCover tries in turn a kept
 * thumbnail, a sideloaded file, and the downloader's cache file; otherwise it shows a placeholder
 * and queues a download that notifies `window` with WM_IMAGE_READY. Framed thumbnails all go into
 * one shared buffer, and framed placeholders into another, so each call overwrites what an earlier
 * call returned. Other styles draw into the caller's bitmap, or into a new one handed back. A job
 * queue set with SetJobQueue before the instance is made replaces the session server.
 */
#include "controls/cover_image_manager.h"

#include "controls/cover_file_path.h"
#include "controls/globals.h"
#include "foundation/platform_utils_module.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "server/image_job_queue.h"
#include "server/tq_server.h"

namespace {

CoverImageManager* g_instance = nullptr;
// Read only when an instance is constructed.
ImageJobQueue* g_jobQueue = nullptr;

constexpr UINT kFrameImage = 3019;
constexpr UINT kHeaderSizeImage = 3020;
constexpr UINT kPlainThumbImage = 3022;
constexpr UINT kPlaceholderImage = 3024;

// The session server's worker runs the downloads. It is reached only once a download is
// queued, so screens whose covers are all at hand never start the server for it.
class SessionServerJobs : public ImageJobQueue {
public:
    void QueueJob(ImageDownloader* downloader) override {
        // Set on the first queued download, which is the first time the server is reached.
        used_ = true;
        TQServer::GetInstance()->QueueJob(downloader);
    }
    void RemoveJobs(ImageDownloader* downloader) override {
        // Removing jobs before any was queued does not reach the server.
        if (used_) {
            TQServer::GetInstance()->RemoveJobs(downloader);
        }
    }

private:
    bool used_ = false;
};

HBRUSH WhiteBrush() {
    // Before the program start has made the shared brush, the stock white serves.
    return g_hWhiteBrush ? g_hWhiteBrush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

SIZE SizeOf(const CImage& image) {
    return SIZE{image.GetWidth(), image.GetHeight()};
}

}  // namespace

CoverImageManager* CoverImageManager::GetInstance() {
    if (!g_instance) {
        g_instance = new CoverImageManager();
    }
    return g_instance;
}

void CoverImageManager::DeleteInstance() {
    delete g_instance;
    g_instance = nullptr;
}

// An instance that already exists keeps the queue it was made with.
void CoverImageManager::SetJobQueue(ImageJobQueue* jobs) {
    g_jobQueue = jobs;
}

CoverImageManager::CoverImageManager() {
    ImageJobQueue* jobs = g_jobQueue;
    if (!jobs) {
        sessionJobs_ = std::make_unique<SessionServerJobs>();
        jobs = sessionJobs_.get();
    }
    downloader_ = std::make_unique<ImageDownloader>(jobs);
    downloader_->Start();
    booksFolder_ = platform::Utf8ToWide(BooksFolderPath());
    frame_.LoadFromResource(kFrameImage, L"PNG", g_hGraphicsModule);
    headerSize_.LoadFromResource(kHeaderSizeImage, L"PNG", g_hGraphicsModule);
    placeholder_.LoadFromResource(kPlaceholderImage, L"PNG", g_hGraphicsModule);
    CImage plain;
    plain.LoadFromResource(kPlainThumbImage, L"PNG", g_hGraphicsModule);
    // The style sizes are the sizes of the PNGs; the plain thumbnail is loaded here only for its
    // size.
    sizes_[COVER_FRAMED_THUMB] = SizeOf(frame_);
    sizes_[COVER_HEADER] = SizeOf(headerSize_);
    sizes_[COVER_PLAIN_THUMB] = SizeOf(plain);
    sharedCover_ = std::make_unique<CBitmapBuffer>();
    sharedPlaceholder_ = std::make_unique<CBitmapBuffer>();
    const SIZE framed = sizes_[COVER_FRAMED_THUMB];
    // Both shared buffers have the framed thumbnail's size.
    sharedCover_->Create(framed.cx, framed.cy, WhiteBrush());
    sharedPlaceholder_->Create(framed.cx, framed.cy, WhiteBrush());
}

CoverImageManager::~CoverImageManager() {
    // Stopped first: no job may run on a downloader that is going.
    downloader_->Stop();
    downloader_.reset();
    // Cleared whether the object went through DeleteInstance or was deleted directly, so
    // GetInstance makes a new one.
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

SIZE CoverImageManager::GetCoverSize(int style) const {
    // Any style outside 0 to 2 gives a size of 0×0.
    return style >= 0 && style <= 2 ? sizes_[style] : SIZE{0, 0};
}

CImage* CoverImageManager::GetImage(UINT id) {
    // A linear search. Each id is loaded at most once, and an id that failed to load stays cached
    // unloaded and is not tried again.
    for (auto& [pngId, image] : pngs_) {
        if (pngId == id) {
            return image.get();
        }
    }
    auto image = std::make_unique<CImage>();
    image->LoadFromResource(id, L"PNG", g_hGraphicsModule);
    pngs_.emplace_back(id, std::move(image));
    return pngs_.back().second.get();
}

CBitmapBuffer* CoverImageManager::NewBitmap(int style) const {
    auto* bitmap = new CBitmapBuffer();
    // Does not check `style`; its callers have checked it.
    bitmap->Create(sizes_[style].cx, sizes_[style].cy, WhiteBrush());
    return bitmap;
}

bool CoverImageManager::GetCover(const wchar_t* url, HWND window, WPARAM wParam, int style,
                                 CBitmapBuffer** bitmap) {
    // Nothing is touched for an invalid style or a null out pointer.
    if (style < 0 || style > 2 || !bitmap) {
        return false;
    }
    // A null URL becomes the empty key, which Keep never stores.
    const std::wstring key = url ? url : L"";
    if (ShowKept(key, style, bitmap)) {
        return true;
    }
    CImage picture;
    const std::wstring file = FileCoverPath(booksFolder_, url);
    if (!file.empty() && picture.LoadFromFile(file.c_str())) {
        ShowPicture(picture, style, bitmap);
        // A sideloaded cover is kept without a cache file, so it is never touched.
        Keep(key, style, **bitmap, L"");
        return true;
    }
    std::wstring target, cached;
    // GetCachePath may set `target`, the address to download, even when the cached file fails to
    // load; that target is queued below.
    if (downloader_->GetCachePath(&target, url, &cached) && picture.LoadFromFile(cached.c_str())) {
        ShowPicture(picture, style, bitmap);
        ImageDownloader::TouchFile(cached);
        Keep(key, style, **bitmap, cached);
        return true;
    }
    // A bitmap the caller passed in keeps what it showed before.
    if (!*bitmap) {
        ShowPlaceholder(style, bitmap);
    }
    // Asked again even when the caller shows a placeholder already: the downloader drops a
    // URL it is fetching, has queued or has given up on.
    if (!target.empty()) {
        downloader_->QueueDownload(target.c_str(), key.c_str(), window, wParam, WM_IMAGE_READY);
    }
    return false;
}

bool CoverImageManager::ShowKept(const std::wstring& url, int style, CBitmapBuffer** bitmap) {
    CThumbnailCache::Entry* kept = thumbnails_.Find(url, style);
    if (!kept) {
        return false;
    }
    // A kept picture is used only when it matches the size of the bitmap it would go into: the
    // shared buffer for framed covers, otherwise the caller's bitmap or the style's size.
    const CBitmapBuffer* target = style == COVER_FRAMED_THUMB ? sharedCover_.get() : *bitmap;
    const SIZE size = target ? SIZE{target->GetWidth(), target->GetHeight()} : sizes_[style];
    // For example, a 120×160 picture kept for a 100×133 caller bitmap is refused, and the cover is
    // then loaded from its file again.
    if (size.cx != kept->picture.GetWidth() || size.cy != kept->picture.GetHeight()) {
        return false;  // a caller's bitmap of another size: drawn from the file
    }
    if (style == COVER_FRAMED_THUMB) {
        *bitmap = sharedCover_.get();
    } else if (!*bitmap) {
        *bitmap = NewBitmap(style);
    }
    CopyBitmap(kept->picture, **bitmap);
    const std::int64_t now = platform::GetClock().MonotonicMs();
    // Only covers from the download cache are touched, and at most once per kRetouchMs.
    if (!kept->cacheFile.empty() && now - kept->touchedMs >= kRetouchMs) {
        ImageDownloader::TouchFile(kept->cacheFile);
        kept->touchedMs = now;
    }
    return true;
}

void CoverImageManager::ShowPicture(const CImage& picture, int style, CBitmapBuffer** bitmap) {
    if (style == COVER_FRAMED_THUMB) {
        *bitmap = sharedCover_.get();
    } else if (!*bitmap) {
        *bitmap = NewBitmap(style);
    }
    (*bitmap)->LoadImage(picture);
    // The frame is drawn over the picture only for framed thumbnails.
    if (style == COVER_FRAMED_THUMB) {
        frame_.DrawAt((*bitmap)->m_hDC, 0, 0);
    }
}

void CoverImageManager::ShowPlaceholder(int style, CBitmapBuffer** bitmap) {
    const SIZE size = sizes_[style];
    CBitmapBuffer* target = nullptr;
    if (style == COVER_FRAMED_THUMB) {
        // Shared and drawn over on every miss: filled afresh, or the blended corners and
        // shadows of the pictures would darken a little each time.
        target = sharedPlaceholder_.get();
        FillRect(target->m_hDC, &target->m_rect, WhiteBrush());
    } else {
        target = NewBitmap(style);
    }
    // A placeholder is drawn opaque.
    target->m_bTransparent = false;
    if (style == COVER_PLAIN_THUMB) {
        // The plain placeholder is loaded from the resource again on each miss.
        CImage plain;
        plain.LoadFromResource(kPlainThumbImage, L"PNG", g_hGraphicsModule);
        plain.DrawAt(target->m_hDC, 0, 0);
    } else {
        // Centred: a 40 px wide placeholder in a 100 px bitmap goes at x = 30.
        placeholder_.DrawAt(target->m_hDC, (size.cx - placeholder_.GetWidth()) >> 1,
                            (size.cy - placeholder_.GetHeight()) >> 1);
    }
    if (style == COVER_FRAMED_THUMB) {
        frame_.DrawAt(target->m_hDC, 0, 0);
    }
    *bitmap = target;
}

void CoverImageManager::Keep(const std::wstring& url, int style, const CBitmapBuffer& bitmap,
                             const std::wstring& cacheFile) {
    // Nothing without a URL is kept.
    if (url.empty()) {
        return;
    }
    // Add may give no entry, and then nothing is recorded.
    if (CThumbnailCache::Entry* kept = thumbnails_.Add(url, style, bitmap)) {
        kept->cacheFile = cacheFile;
        kept->touchedMs = platform::GetClock().MonotonicMs();
    }
}
