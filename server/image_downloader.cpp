/*
 * Covers the downloader's lifecycle and queue side. Start resolves and creates the cache root, and
 * may launch the tidy thread. QueueDownload and Enqueue put requests into a vector guarded by
 * queueLock_ and hand the worker one job per accepted request. TakeNewest pops from the back and
 * marks that URL current under currentLock_. Stop sets abort_ under jobsLock_, signals the stop
 * event, removes the jobs, joins the tidy thread and only then empties the queue.
 */
#include "server/image_downloader.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "server/image_cache_path.h"
#include "server/image_cache_settings.h"
#include "server/image_cache_tidy.h"
#include "server/image_job_queue.h"
#include "server/service_endpoints.h"

ImageDownloader::ImageDownloader(ImageJobQueue* jobs)
    : jobs_(jobs), stopEvent_(platform::Event::Create(platform::Event::Mode::ManualReset)) {
    // The system's Connection Manager takes "connected" from the same rule as the session's.
    RegisterServiceEndpointRules();
}

ImageDownloader::~ImageDownloader() {
    Stop();
}

void ImageDownloader::Start() {
    // Refuses a start after Stop and a second start; the exchange lets only one of several
    // concurrent callers through.
    if (abort_.load() || started_.exchange(true)) {
        return;
    }
    cacheRoot_ = GetImageCacheRoot();
    CreateCacheRoot();
    if (IsTidyDue()) {
        tidyThread_.Start([this](const platform::StopToken& token) { TidyThread(token); });
    }
}

void ImageDownloader::Stop() {
    {
        // After this no job of ours is queued again (see Enqueue).
        std::lock_guard<std::mutex> lock(jobsLock_);
        // A second Stop returns here without repeating the teardown.
        if (abort_.exchange(true)) {
            return;
        }
    }
    // The stop event also aborts the transfer in flight, so the wait for the job is short.
    stopEvent_.Set();
    if (jobs_ != nullptr) {
        // RemoveJobs waits for a running job, so the ReleaseConnection below does not overlap the
        // worker's own use of connection_.
        jobs_->RemoveJobs(this);
    }
    tidyThread_.Stop();
    tidyThread_.Wait();
    // Cleared only after the worker job and the tidy thread are done, when no other thread reads
    // the queue.
    ClearQueue();
    ReleaseConnection(false);
}

bool ImageDownloader::CreateCacheRoot() {
    if (cacheRoot_.empty()) {
        return false;
    }
    // An existing folder or a successful create both count; Start ignores the result.
    return platform::FolderExists(cacheRoot_) || platform::CreateFolder(cacheRoot_);
}

bool ImageDownloader::GetCachePath(std::wstring* path, const wchar_t* url, std::wstring* copy) {
    if (path == nullptr || url == nullptr) {
        return false;
    }
    if (cacheRoot_.empty()) {
        // Resolved here as well, so a caller before Start still gets a path.
        cacheRoot_ = GetImageCacheRoot();
    }
    CreateCacheRoot();
    *path = ImageCachePath(cacheRoot_, url);
    if (copy != nullptr) {
        *copy = *path;
    }
    // A URL being downloaded right now yields false even though *path is filled.
    return !path->empty() && !IsCurrent(url);
}

void ImageDownloader::QueueDownload(const wchar_t* targetPath, const wchar_t* url, HWND window,
                                    WPARAM wParam, UINT message) {
    if (targetPath == nullptr || url == nullptr || targetPath[0] == L'\0' || url[0] == L'\0') {
        return;
    }
    auto request = std::make_unique<Request>();
    request->url = url;
    request->targetPath = targetPath;
    // Checked before the window fields are set; a refused request is freed when the unique_ptr
    // goes out of scope.
    if (request->url.size() > kMaxImageUrlLength || !platform::FitsPathLimit(request->targetPath) ||
        IsCurrent(request->url)) {
        return;
    }
    request->window = window;
    request->wParam = wParam;
    request->message = message;
    request->owner = this;
    Enqueue(std::move(request));
}

HRESULT ImageDownloader::Enqueue(std::unique_ptr<Request> request) {
    if (!request || abort_.load()) {
        return E_FAIL;
    }
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        const std::wstring& url = request->url;
        // Linear scans of the queue and the failed list; IsCurrent locks currentLock_ inside
        // queueLock_, the same order TakeNewest uses.
        const bool queued =
            std::any_of(queue_.begin(), queue_.end(),
                        [&](const std::unique_ptr<Request>& other) { return other->url == url; });
        if (queued || IsCurrent(url) ||
            std::find(failed_.begin(), failed_.end(), url) != failed_.end()) {
            return E_FAIL;
        }
        queue_.push_back(std::move(request));
    }
    // The job is queued outside queueLock_ but under jobsLock_, with abort_ checked again. A Stop
    // between the two locks therefore leaves the request queued with no job.
    std::lock_guard<std::mutex> lock(jobsLock_);
    if (jobs_ != nullptr && !abort_.load()) {
        jobs_->QueueJob(this);
    }
    return S_OK;
}

bool ImageDownloader::IsCurrent(const std::wstring& url) const {
    std::lock_guard<std::mutex> lock(currentLock_);
    // An empty current URL matches nothing, so "" never counts as in flight.
    return !currentUrl_.empty() && currentUrl_ == url;
}

bool ImageDownloader::IsQueued(const std::wstring& url) const {
    std::lock_guard<std::mutex> lock(queueLock_);
    return std::any_of(queue_.begin(), queue_.end(), [&](const std::unique_ptr<Request>& request) {
        return request->url == url;
    });
}

bool ImageDownloader::HasFailed(const std::wstring& url) const {
    std::lock_guard<std::mutex> lock(queueLock_);
    return std::find(failed_.begin(), failed_.end(), url) != failed_.end();
}

void ImageDownloader::ClearQueue() {
    std::lock_guard<std::mutex> lock(queueLock_);
    queue_.clear();
    failed_.clear();
}

bool ImageDownloader::TakeNewest(std::unique_ptr<Request>& request) {
    std::lock_guard<std::mutex> lock(queueLock_);
    if (queue_.empty()) {
        return false;
    }
    // The back of the vector is the newest: requests queued A, B, C are taken C, B, A.
    request = std::move(queue_.back());
    queue_.pop_back();
    // Current from the moment it leaves the queue, so that no repaint queues it again between.
    SetCurrent(request->url);
    return true;
}

void ImageDownloader::SetCurrent(const std::wstring& url) {
    std::lock_guard<std::mutex> lock(currentLock_);
    currentUrl_ = url;
}

bool ImageDownloader::TouchFile(const std::wstring& path) {
    const std::int64_t nowMs = platform::GetClock().UtcUnixMs();
    struct timespec times[2];
    // Splits milliseconds into a timespec: 5,123 ms gives 5 s and 123,000,000 ns.
    times[0].tv_sec = static_cast<time_t>(nowMs / 1000);
    times[0].tv_nsec = static_cast<long>(nowMs % 1000) * 1000000;
    times[1].tv_sec = 0;
    // UTIME_OMIT leaves the modification time alone, so only the access time moves, which is what
    // the tidy reads.
    times[1].tv_nsec = UTIME_OMIT;
    return utimensat(AT_FDCWD, platform::WideToUtf8(path).c_str(), times, 0) == 0;
}

void ImageDownloader::TidyThread(const platform::StopToken& token) {
    // The tidy is housekeeping: it yields to everything else.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    if (token.StopRequested() || abort_.load()) {
        return;
    }
    // Days to milliseconds: 7 days give 604,800,000 ms, measured against the UTC clock in
    // milliseconds.
    const std::int64_t cycleMs = static_cast<std::int64_t>(GetImageCacheTidyCycleDays()) * 86400000;
    TidyImageCache(platform::WideToUtf8(cacheRoot_), platform::GetClock().UtcUnixMs(), cycleMs,
                   abort_);
}
