// The session server's life, its queue and its worker.

#include "server/tq_server.h"

#include <algorithm>

#include "foundation/platform_utils_connection.h"
#include "foundation/platform_utils_module.h"
#include "foundation/trace_log.h"
#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/registry/registry_store.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "server/account_service.h"
#include "server/client_api.h"
#include "server/connection_manager.h"
#include "server/image_downloader.h"
#include "server/server_messages.h"
#include "server/update_check.h"
#include "server/wininet_http_client.h"
#include "store/database.h"
#include "sync/first_run_files.h"

namespace {

// Guards the creation and removal of the single instance. g_instance is atomic, so GetInstance can
// read it without this lock once the instance exists.
std::mutex g_instanceMutex;
std::atomic<TQServer*> g_instance{nullptr};

// A separate lock covers the configuration that the setters may replace at any time, and the
// worker copies each value out under it before using it.
std::mutex g_configMutex;
LockerOperations g_lockerOperations;
TQServer::UpdateChecker g_updateChecker = &CheckForUpdate;  // the cancellable form
std::function<void()> g_workerListener;

LockerOperations CurrentLockerOperations() {
    std::lock_guard<std::mutex> lock(g_configMutex);
    return g_lockerOperations;
}

// The listener is copied under the lock and called outside it, so a listener that calls
// SetWorkerListener or another setter does not block on the non-recursive g_configMutex.
void TellWorkerListener() {
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> lock(g_configMutex);
        listener = g_workerListener;
    }
    if (listener) {
        listener();
    }
}

}  // namespace

TQServer* TQServer::GetInstance() {
    // This is double-checked creation: the acquire load pairs with the release store below, so a
    // thread that sees the pointer also sees the finished object.
    if (TQServer* existing = g_instance.load(std::memory_order_acquire)) {
        return existing;
    }
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    TQServer* current = g_instance.load(std::memory_order_relaxed);
    if (current == nullptr) {
        // Published only once the constructor has ended.
        current = new TQServer();
        g_instance.store(current, std::memory_order_release);
    }
    return current;
}

void TQServer::DeleteInstance() {
    TQServer* doomed = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        // The destructor runs Shutdown, which waits for the worker, so the delete happens after
        // the lock is released; a GetInstance call after the exchange builds a new server.
        doomed = g_instance.exchange(nullptr);
    }
    delete doomed;
}

void TQServer::SetLockerOperations(const LockerOperations& operations) {
    std::lock_guard<std::mutex> lock(g_configMutex);
    g_lockerOperations = operations;
}

void TQServer::SetUpdateChecker(UpdateChecker checker) {
    std::lock_guard<std::mutex> lock(g_configMutex);
    g_updateChecker = checker;
}

void TQServer::SetWorkerListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(g_configMutex);
    g_workerListener = std::move(listener);
}

// wake_ is auto-reset, so each Set releases one wait of the worker. abort_ and signInAbort_ are
// manual-reset, so once set they stay set for everything that checks them.
TQServer::TQServer()
    : wake_(platform::Event::Create(platform::Event::Mode::AutoReset)),
      abort_(platform::Event::Create(platform::Event::Mode::ManualReset)),
      signInAbort_(platform::Event::Create(platform::Event::Mode::ManualReset)) {
    httpClient_ = std::make_unique<WinInetHttpClient>();
    httpClient_->setAbortEvent(abort_);
    // This is taken before the client library starts on that database name, so it tells whether
    // the file was there when the process began.
    firstRun_ = !platform::FileExists(std::string(kDatabaseName));
    const ClientInfo info;
    if (ClientApi::initialize(kDatabaseName, httpClient_.get(), info.platform, info.version,
                              kDeviceId) != RC_OK) {
        traceLog << "TQServer::TQServer() the client library did not start";
        traceLog.endLine();
    }
    if (Database* database = Database::instance()) {
        storeOpenResult_ = database->openStatus();
    }
    if (storeOpenResult_ != StoreOpenStatus::Healthy) {
        traceLog << "TQServer::TQServer() " << DescribeStoreOpenStatus(storeOpenResult_);
        traceLog.endLine();
    }
    booksFolder_ = BooksFolderPath();
    if (booksFolder_.empty() || !platform::CreatePrivateFolder(booksFolder_)) {
        // Downloads say so when they need it (DoDownload).
        traceLog << "TQServer::TQServer() the Books folder cannot be made in the data home";
        traceLog.endLine();
    }
    // What a process killed in the middle of a download or a settings write left behind: one
    // instance runs per data home, so none of it is being written now.
    RemoveDownloadLeftovers();
    platform::CurrentRegistryStore().RemoveLeftovers();
    if (firstRun_) {
        // Only a first run imports, and only when an import operation has been set and the list
        // file exists.
        const LockerOperations operations = CurrentLockerOperations();
        const std::string firstRunFile = FirstRunFiles::ListPath(platform::DataHome());
        if (operations.importLocker != nullptr && platform::FileExists(firstRunFile)) {
            // The library then starts without the first-run books.
            if (const ResultCode imported = operations.importLocker(firstRunFile);
                imported != RC_OK) {
                traceLog << "TQServer::TQServer() the first-run list was not imported: "
                         << imported;
                traceLog.endLine();
            }
        }
    }
    // The worker starts last, once every member it reads has been set up.
    worker_.Start([this](const platform::StopToken& token) { WorkerThread(token); });
}

TQServer::~TQServer() {
    Shutdown();
}

void TQServer::Shutdown() {
    if (shutDown_.exchange(true)) {
        return;
    }
    // Nothing may sign in on another thread while the client library goes away.
    AbortSignIn();
    // A final sync is queued with no window and given up to kLastSyncWaitMs to finish. When
    // QueueSync refuses (signed out, offline or stopping), nothing is waited for.
    if (QueueSync(nullptr)) {
        WaitForIdle(kLastSyncWaitMs);
    }
    // stop_ ends the worker loop and makes the Queue functions stop adding requests.
    stop_ = true;
    wake_.Set();
    {
        // A running request gets its time to end well; after that its transfer is cut.
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits at most kBusyPollMs times kBusyPolls for the running request to clear busy_;
        // FinishRequest notifies idleChanged_ when that happens.
        platform::GetClock().WaitUntil(lock, idleChanged_,
                                       platform::DeadlineAfter(kBusyPollMs * kBusyPolls),
                                       [this] { return !busy_.load(); });
    }
    abort_.Set();
    worker_.Stop();
    worker_.Wait();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Requests still waiting are dropped, and their end messages are never posted.
        records_.clear();
        requests_.clear();
        updateCheckWindows_.clear();
    }
    // The client library was given httpClient_'s pointer at initialize, so it shuts down before
    // the client is destroyed.
    ClientApi::shutdown();
    httpClient_.reset();
}

bool TQServer::QueueSync(HWND window) {
    // A sync that is already waiting or running answers true without queuing a second one. The
    // exchange below closes the gap left when two callers pass the checks at the same time.
    if (syncQueued_.load()) {
        return true;
    }
    if (!loggedIn_.load() || !IsConnected() || stop_.load()) {
        return false;
    }
    if (syncQueued_.exchange(true)) {
        return true;
    }
    auto request = std::make_unique<Request>();
    request->type = Sync;
    request->window = window;
    Enqueue(std::move(request));
    return true;
}

bool TQServer::QueueDownload(const std::string& ean, HWND window) {
    if (!loggedIn_.load() || !IsConnected() || stop_.load() || !IsSafeEan(ean)) {
        return false;
    }
    auto request = std::make_unique<Request>();
    request->type = Download;
    request->window = window;
    request->ean = ean;
    Enqueue(std::move(request));
    return true;
}

bool TQServer::QueueUpdateCheck(HWND window) {
    // Every asker hears the result: the frame's check at start may still be pending when the
    // About dialog asks, and that dialog waits for an answer of its own.
    auto joinPending = [this, window] {
        if (!updateCheckQueued_.load()) {
            return false;
        }
        if (window != nullptr && std::find(updateCheckWindows_.begin(), updateCheckWindows_.end(),
                                           window) == updateCheckWindows_.end()) {
            updateCheckWindows_.push_back(window);
        }
        return true;
    };
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (joinPending()) {
            return true;
        }
    }
    if (!IsConnected() || stop_.load()) {
        return false;
    }
    {
        // The pending check is tested again because the lock was dropped while IsConnected ran,
        // and another thread may have queued a check in between.
        std::lock_guard<std::mutex> lock(mutex_);
        if (joinPending()) {
            return true;
        }
        updateCheckQueued_ = true;
        if (window != nullptr) {
            updateCheckWindows_.push_back(window);
        }
    }
    auto request = std::make_unique<Request>();
    request->type = UpdateCheck;
    request->window = window;
    Enqueue(std::move(request));
    return true;
}

void TQServer::EndUpdateCheck(Request& request, WPARAM result) {
    std::vector<HWND> windows;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping under the lock empties the list and clears the flag together, so a check asked
        // for after this point queues a new request instead of joining one that is ending.
        windows.swap(updateCheckWindows_);
        updateCheckQueued_ = false;
    }
    for (HWND window : windows) {
        // PostAtEnd only records the messages; FinishRequest posts them once busy_ is cleared.
        request.PostAtEnd(window, WM_UPDATE_CHECK_RESULT, result, 0);
    }
}

void TQServer::QueueJob(ImageDownloader* job) {
    if (job == nullptr || stop_.load()) {
        return;
    }
    {
        // One waiting job drains the downloader's whole queue, so a second one adds nothing.
        std::lock_guard<std::mutex> lock(mutex_);
        // Only waiting requests are compared, so a job that is already running can be queued once
        // more.
        for (const auto& queued : requests_) {
            if (queued->type == Job && queued->job == job) {
                return;
            }
        }
    }
    auto request = std::make_unique<Request>();
    request->type = Job;
    request->job = job;
    Enqueue(std::move(request));
}

void TQServer::RemoveJobs(ImageDownloader* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::erase_if(requests_, [job](const auto& r) { return r->type == Job && r->job == job; });
    // On the worker thread, runningJob_ changes only when this same thread finishes the job, so
    // waiting here could not end and the call returns at once.
    if (worker_.IsCurrent()) {
        return;
    }
    idleChanged_.wait(lock, [this, job] { return runningJob_ != job; });
}

void TQServer::Enqueue(std::unique_ptr<Request> request) {
    request->server = this;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
    }
    // The auto-reset event stays set until the worker's next wait, so a request added while the
    // worker is busy is still noticed.
    wake_.Set();
}

std::unique_ptr<TQServer::Request> TQServer::PopRequest() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (requests_.empty()) {
        return nullptr;
    }
    // The user's requests go first, newest first; cover jobs wait until none is left.
    auto chosen = std::find_if(requests_.rbegin(), requests_.rend(),
                               [](const auto& r) { return r->type != Job; });
    // Searching backwards finds the newest request that is not a job, and std::next(chosen).base()
    // turns that reverse iterator into a forward one on the same element. With JobA, Sync, JobB,
    // Download queued in that order, the Download is taken first, then the Sync, then JobB, then
    // JobA.
    auto position = chosen == requests_.rend() ? requests_.end() - 1 : std::next(chosen).base();
    std::unique_ptr<Request> request = std::move(*position);
    requests_.erase(position);
    // busy_ is set under the same lock that removes the request, so WaitForIdle and IsIdle cannot
    // see an empty queue and an idle worker in between.
    busy_ = true;
    runningJob_ = request->type == Job ? request->job : nullptr;
    return request;
}

void TQServer::Request::PostAtEnd(HWND target, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (target != nullptr) {
        endMessages.push_back(EndMessage{target, msg, wParam, lParam});
    }
}

void TQServer::FinishRequest(const std::vector<EndMessage>& endMessages) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = false;
        runningJob_ = nullptr;
        // The messages go out after busy_ is cleared and while the lock is held, so a window that
        // reacts by calling IsIdle finds the worker idle.
        for (const EndMessage& end : endMessages) {
            PostMessage(end.window, end.msg, end.wParam, end.lParam);
        }
    }
    idleChanged_.notify_all();
    TellWorkerListener();
}

bool TQServer::WaitForIdle(DWORD ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return platform::GetClock().WaitUntil(lock, idleChanged_, platform::DeadlineAfter(ms),
                                          [this] { return requests_.empty() && !busy_.load(); });
}

void TQServer::WorkerThread(const platform::StopToken& token) {
    DWORD wait = INFINITE;
    while (!token.StopRequested() && !stop_.load()) {
        // The wait is 0 after a finished or given-up request, so the queue is read again without
        // waiting for another Set; it is INFINITE when the queue is empty and kRetryDelayMs after
        // a failed connection.
        wake_.Wait(wait);
        if (stop_.load()) {
            break;
        }
        std::unique_ptr<Request> request = PopRequest();
        if (!request) {
            wait = INFINITE;
            continue;
        }
        TellWorkerListener();
        ConnectionManager* connection = ConnectionManager::GetInstance();
        if (IsConnected() && connection->Connect()) {
            RunRequest(*request);
            const std::vector<EndMessage> endMessages = std::move(request->endMessages);
            request.reset();
            connection->Release();
            FinishRequest(endMessages);
            wait = 0;
            continue;
        }
        // Jobs never count attempts, so they keep waiting for a connection; other requests give up
        // after kMaxAttempts tries.
        if (request->type != Job) {
            ++request->attempts;
        }
        if (request->type == Job || request->attempts < kMaxAttempts) {
            // Back at the end, so it is taken first again unless newer requests come; the
            // wake event is left alone, so it waits 15 s or for the next request.
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(std::move(request));
            }
            // The requeued request is no longer running, so the worker is reported idle between
            // tries.
            FinishRequest();
            wait = kRetryDelayMs;
            continue;
        }
        GiveUp(*request);
        const std::vector<EndMessage> endMessages = std::move(request->endMessages);
        request.reset();
        FinishRequest(endMessages);
        wait = 0;
    }
}

void TQServer::RunRequest(Request& request) {
    switch (request.type) {
        case Sync:
            DoSync(request);
            break;
        case Download:
            DoDownload(request);
            break;
        case UpdateCheck:
            DoUpdateCheck(request);
            break;
        case Job:
            if (request.job != nullptr) {
                request.job->Run();
            }
            break;
    }
}

void TQServer::GiveUp(Request& request) {
    switch (request.type) {
        case Sync:
            syncQueued_ = false;
            request.PostAtEnd(request.window, WM_SYNC_STATUS, REQUEST_GAVE_UP, 0);
            break;
        case Download: {
            // A download that gave up still gets a record, and its id reaches the window in
            // lParam.
            const int id = AddDownloadRecord(request.ean);
            request.PostAtEnd(request.window, WM_DOWNLOAD_STATUS, REQUEST_GAVE_UP, id);
            break;
        }
        case UpdateCheck:
            EndUpdateCheck(request, REQUEST_GAVE_UP);
            break;
        case Job:
            break;
    }
}

bool TQServer::IsConnected() const {
    return IsWifiConnected() || IsDesktopConnected() || IsCellularConnected();
}

bool TQServer::IsDeviceRegistered() const {
    return AccountService::isDeviceRegistered();
}

std::wstring TQServer::GetUpdateUrl() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return updateUrl_;
}

bool TQServer::HasPendingRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !requests_.empty();
}

bool TQServer::IsIdle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.empty() && !busy_.load();
}

bool TQServer::IsDownloadingOrQueued(const std::string& ean) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The empty test keeps an empty EAN from matching currentDownload_ when no download is running
    // and it is empty too.
    if (!ean.empty() && ean == currentDownload_) {
        return true;
    }
    return std::any_of(requests_.begin(), requests_.end(),
                       [&ean](const auto& r) { return r->type == Download && r->ean == ean; });
}

bool TQServer::IsAnyDownloadQueuedOrRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !currentDownload_.empty() ||
           std::any_of(requests_.begin(), requests_.end(),
                       [](const auto& r) { return r->type == Download; });
}

std::string TQServer::GetCurrentDownload() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentDownload_;
}

void TQServer::SetCurrentDownload(const std::string& ean) {
    std::lock_guard<std::mutex> lock(mutex_);
    currentDownload_ = ean;
}

int TQServer::GetProductTypeStringId(int type) {
    // Types 1 to 4 map onto consecutive ids, so type 3 gives 2023, and any other type gives 0.
    return type >= 1 && type <= 4 ? 2020 + type : 0;
}

void TQServer::DoUpdateCheck(Request& request) {
    UpdateChecker checker = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_configMutex);
        // The checker is copied under the configuration lock and called without it, so
        // SetUpdateChecker does not wait for a running check.
        checker = g_updateChecker;
    }
    int result = 0;
    if (checker != nullptr) {
        std::wstring url = GetUpdateUrl();
        // The check can be cut by Shutdown through abort_, and url is stored back after the call,
        // holding whatever the checker left in it. Without a checker the result posted is 0.
        result = checker(url, abort_);
        std::lock_guard<std::mutex> lock(mutex_);
        updateUrl_ = url;
    }
    EndUpdateCheck(request, static_cast<WPARAM>(result));
}

void TQServer::DoSync(Request& request) {
    traceLog << "TQServer::DoSync()";
    traceLog.endLine();
    syncing_ = true;
    const LockerOperations operations = CurrentLockerOperations();
    // A window destroyed since the request was queued is dropped, so the synchronizer gets no
    // progress callback and no message goes to a stale handle.
    const bool withWindow = request.window != nullptr && IsWindow(request.window);
    if (!withWindow) {
        request.window = nullptr;
    }
    ResultCode result = RC_NOT_REGISTERED;
    if (operations.synchronize != nullptr) {
        result = operations.synchronize(withWindow ? &TQServer::SyncProgress : nullptr, &request);
    }
    // The next sync may queue once the window hears of the end (a sync asked for then is a new
    // one), and not again after that: it may be queued by then.
    if (!request.syncEnded) {
        syncQueued_ = false;
    }
    // No Finished event came: the window still waits for the end, and hears why.
    if (result != RC_OK) {
        // If the end event has already come, SyncProgress has set request.window to null and
        // PostAtEnd ignores a null target, so the window hears only one end.
        request.PostAtEnd(request.window, WM_SYNC_STATUS, static_cast<WPARAM>(-1),
                          static_cast<LPARAM>(result));
    }
    syncing_ = false;
    traceLog << "TQServer::DoSync()  LockerService::synchronize ret " << result;
    traceLog.endLine();
}

int TQServer::SyncProgress(int event, int code, int, void* context) {
    auto* request = static_cast<Request*>(context);
    if (request == nullptr) {
        return 1;
    }
    // Events 1000 to 1002 each post a wParam of 1, and their code argument is not passed on.
    if (event >= 1000 && event <= 1002) {
        if (request->window != nullptr) {
            PostMessage(request->window, WM_SYNC_STATUS, 1, 0);
        }
    } else if (event == 1003) {
        // Before the window hears of the end: a sync it asks for then is a new one.
        if (request->server != nullptr && !request->syncEnded) {
            request->server->syncQueued_ = false;
        }
        request->syncEnded = true;
        // The result goes with the end, so that a refused, failed or cut-short
        // synchronisation is never shown as one that brought the library up to date.
        request->PostAtEnd(request->window, WM_SYNC_STATUS, 2, static_cast<LPARAM>(code));
        // Clearing the window stops later progress events and DoSync's failure message from
        // reaching it.
        request->window = nullptr;
    }
    return 1;
}
