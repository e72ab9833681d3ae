#pragma once

// Keeps the cover pictures of the library in a folder cache and fetches missing ones in the
// background. The cover image manager asks for the cache path of a picture's URL, loads the
// file when it is there, and otherwise queues a download naming a window and a message that
// is posted once the file has arrived. Downloads run as jobs on the session server's worker,
// newest request first, over the downloader's own connection; a low-priority thread deletes
// cache files that were not used for the tidy cycle (server/image_cache_settings.h).
//
// A cover is written to a temporary file and renamed into place only when the server sent
// it whole with status 200, so a cache file is always a complete picture. A URL that gave
// nothing (no reply, another status, an empty body) is not asked for again in this run.
//
// Threads: the user-interface thread calls GetCachePath, QueueDownload and TouchFile; the
// worker runs Run; Stop may come from any thread but the worker. Stop cancels a running
// transfer, takes the downloader's jobs off the worker's queue, waits for a running one and
// joins the tidy thread, so nothing touches the downloader after Stop returns.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/event.h"
#include "platform/base/thread.h"
#include "platform/connmgr/connmgr.h"
#include "platform/inet/inet.h"
#include "platform/win/win_defs.h"

class ImageJobQueue;

// Posted to the window of a download request when the picture is in the cache: wParam is
// the caller's value, lParam 0.
inline constexpr UINT WM_IMAGE_READY = 2029;

class ImageDownloader {
public:
    struct Request {
        std::wstring url;
        std::wstring targetPath;
        bool giveUp = false;  // the attempt yielded nothing: the URL goes to the failed list
        bool done = false;    // an attempt ended
        HWND window = nullptr;
        DWORD bytesReceived = 0;
        WPARAM wParam = 0;
        UINT message = 0;
        ImageDownloader* owner = nullptr;
    };

    // `jobs` runs the download jobs and must outlive the downloader.
    explicit ImageDownloader(ImageJobQueue* jobs);
    // Stops.
    virtual ~ImageDownloader();
    ImageDownloader(const ImageDownloader&) = delete;
    ImageDownloader& operator=(const ImageDownloader&) = delete;

    // Reads the cache root, creates it, and starts the tidy thread when a tidy is due.
    void Start();
    void Stop();

    // Writes the cache file path of `url` to *path (and *copy). False when either is missing
    // or the URL cannot be cached (empty, too long, path too long: *path is then ""); else
    // true when the URL is not being downloaded at this moment.
    bool GetCachePath(std::wstring* path, const wchar_t* url, std::wstring* copy = nullptr);
    // Queues a download of `url` to `targetPath`; `message` (wParam, 0) is posted to `window`
    // when it has arrived. Refused: missing or empty texts, a URL of more than 519 characters
    // or a path longer than the system allows, a URL being downloaded now, queued already or
    // failed before.
    void QueueDownload(const wchar_t* targetPath, const wchar_t* url, HWND window, WPARAM wParam,
                       UINT message);
    // S_OK when accepted (a job is queued for it), else E_FAIL and the request is freed.
    HRESULT Enqueue(std::unique_ptr<Request> request);
    bool IsCurrent(const std::wstring& url) const;
    bool IsQueued(const std::wstring& url) const;
    bool HasFailed(const std::wstring& url) const;
    // Drops every queued request and forgets the failed URLs.
    void ClearQueue();
    // Sets the file's last access to now, so that the tidy keeps covers in use.
    static bool TouchFile(const std::wstring& path);

    // The job body, on the worker: downloads the queued requests, newest first, while the
    // connection holds.
    void Run();

    const std::wstring& CacheRoot() const { return cacheRoot_; }
    // Until a tidy started by Start has ended.
    void WaitForTidy() { tidyThread_.Wait(); }

    static constexpr DWORD kRetryDelayMs = 2000;
    static constexpr DWORD kConnectTimeoutMs = 5000;
    static constexpr int kConnectTries = 6;
    static constexpr DWORD kReadChunk = 5120;

private:
    enum class Outcome { Done, NothingThere, Broken, Stopped };

    bool TakeNewest(std::unique_ptr<Request>& request);
    void SetCurrent(const std::wstring& url);
    bool CreateCacheRoot();
    bool Connect();
    bool IsConnected() const;
    void ReleaseConnection(bool cache);
    Outcome DownloadOne(Request& request, platform::HINTERNET session, std::vector<char>& buffer);
    Outcome DownloadToFile(Request& request, platform::HINTERNET session,
                           std::vector<char>& buffer);
    void TidyThread(const platform::StopToken& token);

    ImageJobQueue* jobs_;
    platform::Event stopEvent_;  // manual reset; also cancels the running transfer
    platform::Thread tidyThread_;
    std::mutex jobsLock_;  // orders queueing a job against Stop's removing them
    std::atomic<bool> abort_{false};
    std::atomic<bool> started_{false};

    mutable std::mutex queueLock_;  // the queue and the failed list
    std::vector<std::unique_ptr<Request>> queue_;
    std::vector<std::wstring> failed_;

    mutable std::mutex currentLock_;
    std::wstring currentUrl_;

    std::wstring cacheRoot_;
    platform::HCONNMGR connection_ = nullptr;  // the worker's alone while Run runs
};
