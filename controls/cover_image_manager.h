#pragma once

// The one source of book covers and of the program's PNG pictures.
//
// A cover is asked for by its URL and comes back as a ready bitmap in one of three styles:
// from a file below the Books folder ("file://" URLs of sideloaded books), from the image
// cache when it was downloaded before (the cache file is then touched, so the tidy keeps it),
// or else as a placeholder while a download is queued; the asking window hears WM_IMAGE_READY
// (its wParam given back) once the picture has arrived and then asks again. A cover already
// decoded is kept (a few hundred of them, least recently shown first out), so a list scrolled
// back and forth copies its thumbnails instead of reading and scaling files on every paint.
//
// The PNG cache decodes each picture that a control draws by id once and keeps it.
//
// User-interface thread only; the downloads run on the session server's worker.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/bitmap_buffer.h"
#include "controls/image.h"
#include "controls/thumbnail_cache.h"
#include "foundation/single_instance.h"
#include "server/image_downloader.h"

class ImageJobQueue;

// The style argument of GetCover.
enum CoverStyle {
    // The framed thumbnail of a library row (the size of PNG 3019). The bitmap is one of the
    // manager's two shared ones: the caller draws it at once and forgets the pointer.
    COVER_FRAMED_THUMB = 0,
    // The cover of the book header (the size of PNG 3020), in the caller's own bitmap.
    COVER_HEADER = 1,
    // The picture of the library's placeholder row (the size of PNG 3022), the caller's own.
    COVER_PLAIN_THUMB = 2,
};

class CoverImageManager : public CSingleInstance {
public:
    // Decoded covers kept, by URL and style.
    static constexpr size_t kThumbnailCapacity = 256;
    // A kept cover that comes from the image cache touches its file again after this long.
    static constexpr std::int64_t kRetouchMs = 60 * 60 * 1000;

    // The manager, created on first use (it starts the downloader).
    static CoverImageManager* GetInstance();
    // Deletes it (program shutdown), which stops the downloader.
    static void DeleteInstance();
    // Where downloads run: the session server's worker unless set. Takes effect for a manager
    // created afterwards.
    static void SetJobQueue(ImageJobQueue* jobs);

    ~CoverImageManager() override;

    // Draws the cover of `url` in `style` into *bitmap: true when a real picture was drawn,
    // false for a placeholder (drawn only when *bitmap was null; a bitmap the caller already
    // has keeps what it shows) and a download queued for `window` with `wParam`. For style 1
    // and 2 a null *bitmap becomes a new one that the caller owns; for style 0 it becomes a
    // shared one. Styles other than 0 to 2 are refused (false, nothing changed).
    bool GetCover(const wchar_t* url, HWND window, WPARAM wParam, int style,
                  CBitmapBuffer** bitmap);
    // The PNG `id` of the graphics module, decoded once; an id the module lacks gives an
    // empty picture (measures 0 x 0, draws nothing). Callers never delete it.
    CImage* GetImage(UINT id);
    // The size of a style; 0 x 0 for other values.
    SIZE GetCoverSize(int style) const;

    ImageDownloader& Downloader() { return *downloader_; }
    const std::wstring& BooksFolder() const { return booksFolder_; }
    size_t ThumbnailCount() const { return thumbnails_.Size(); }

private:
    CoverImageManager();

    // Puts a kept picture into *bitmap; false when none is kept or it does not fit.
    bool ShowKept(const std::wstring& url, int style, CBitmapBuffer** bitmap);
    void ShowPicture(const CImage& picture, int style, CBitmapBuffer** bitmap);
    void ShowPlaceholder(int style, CBitmapBuffer** bitmap);
    // A bitmap of the style's size filled white.
    CBitmapBuffer* NewBitmap(int style) const;
    void Keep(const std::wstring& url, int style, const CBitmapBuffer& bitmap,
              const std::wstring& cacheFile);

    std::unique_ptr<ImageJobQueue> sessionJobs_;
    std::unique_ptr<ImageDownloader> downloader_;
    CImage frame_;        // 3019: over every framed thumbnail
    CImage headerSize_;   // 3020: measured only
    CImage placeholder_;  // 3024
    SIZE sizes_[3] = {};
    std::unique_ptr<CBitmapBuffer> sharedCover_;
    std::unique_ptr<CBitmapBuffer> sharedPlaceholder_;
    std::vector<std::pair<UINT, std::unique_ptr<CImage>>> pngs_;
    CThumbnailCache thumbnails_{kThumbnailCapacity};
    std::wstring booksFolder_;
};
