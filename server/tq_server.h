#pragma once

// The one object through which the user interface reaches the network and the book files. It
// starts the client library (database, HTTP client, XML parser), runs queued work on one worker
// thread (synchronisation, book download, update check, cover-image jobs), keeps the sign-in
// state and the session cookies, answers questions about the book files in the Books folder,
// and reports queued work to windows by posted messages only (server/server_messages.h).
//
// Signing in runs on the calling thread. The worker takes the user's requests newest first,
// and cover-image jobs only when no user request waits. A request that finds no connection
// is tried again after 15 seconds (on the process clock); the fourth failure drops a user
// request with REQUEST_GAVE_UP. A request's last message is posted once the worker has ended
// it, so a window that hears it finds the server idle unless more work waits. Every member
// shared between threads is guarded.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/event.h"
#include "platform/base/thread.h"
#include "platform/win/win_defs.h"
#include "server/image_job_queue.h"
#include "store/result_code.h"
#include "store/store_open_status.h"
#include "sync/locker_service.h"
#include "sync/sync_types.h"

class Product;
class WinInetHttpClient;

// The locker operations the server calls: the synchronisation and the first-run import
// (tests stand in for them).
struct LockerOperations {
    ResultCode (*synchronize)(SyncProgressCallback callback,
                              void* context) = &LockerService::synchronize;
    ResultCode (*importLocker)(const std::string& path) = &LockerService::importLocker;
};

class TQServer : public ImageJobQueue {
public:
    enum RequestType { Sync = 1, Download = 2, UpdateCheck = 3, Job = 4 };

    // A message a request leaves to be posted when the worker has ended it.
    struct EndMessage {
        HWND window = nullptr;
        UINT msg = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };

    struct Request {
        RequestType type = Sync;
        HWND window = nullptr;
        TQServer* server = nullptr;
        std::string ean;  // a Download's EAN, "" otherwise
        int attempts = 0;
        ImageDownloader* job = nullptr;
        bool syncEnded = false;  // a Sync that reported its end (and let the next one queue)
        std::vector<EndMessage> endMessages;

        // Posts the request's last message to `target` (nothing when null) once it has ended.
        void PostAtEnd(HWND target, UINT msg, WPARAM wParam, LPARAM lParam);
    };

    struct DownloadRecord {
        std::string ean;
        int id = 0;
        std::string error;
    };

    static constexpr const char* kDeviceId = "UJ37127635";
    static constexpr const char* kDatabaseName = "TQ.db3";
    static constexpr DWORD kRetryDelayMs = 15000;
    static constexpr int kMaxAttempts = 4;
    static constexpr DWORD kLastSyncWaitMs = 2000;
    static constexpr DWORD kBusyPollMs = 100;
    static constexpr int kBusyPolls = 50;
    // Longest EAN a book file may be named by.
    static constexpr size_t kMaxEanLength = 49;

    // The instance, created exactly once on first use (concurrent first calls wait for the
    // construction to end; nobody sees a half-built server). DeleteInstance ends it.
    static TQServer* GetInstance();
    static void DeleteInstance();

    // How the server synchronises and imports (LockerService unless replaced); set before
    // the instance is created.
    static void SetLockerOperations(const LockerOperations& operations);
    // The update check of the worker (CheckForUpdate unless replaced): 1 when a newer version
    // was found, its address then in `url`, which holds the last one found before. It ends at
    // once when `abort` is set (shutdown).
    using UpdateChecker = int (*)(std::wstring& url, const platform::Event& abort);
    static void SetUpdateChecker(UpdateChecker checker);
    // Tells `listener`, on the worker, each time it has taken a request off the queue or ended
    // one (a test that waits for the queue's state is woken by it); empty for none.
    static void SetWorkerListener(std::function<void()> listener);

    // Starts the client library on the database "TQ.db3" of the working directory (the data
    // home), makes the Books folder, imports "Books/firstrun.xml" on the first run, and starts
    // the worker.
    TQServer();
    // Shutdown, then frees the members.
    ~TQServer() override;
    TQServer(const TQServer&) = delete;
    TQServer& operator=(const TQServer&) = delete;

    // Queueing; each returns at once. QueueSync: true without queueing while a sync is
    // queued or running; false when not signed in or not connected. QueueDownload: false when
    // not signed in, not connected, or the EAN cannot name a book file. QueueUpdateCheck: true
    // without queueing while one is queued, and the window then hears that check's result
    // too (every asking window gets one WM_UPDATE_CHECK_RESULT); false when not connected.
    // QueueJob: at most one job per downloader waits at a time.
    bool QueueSync(HWND window);
    bool QueueDownload(const std::string& ean, HWND window);
    bool QueueUpdateCheck(HWND window);
    void QueueJob(ImageDownloader* downloader) override;
    // Drops the downloader's queued jobs and waits until none runs; after this the server no
    // longer touches it.
    void RemoveJobs(ImageDownloader* downloader) override;

    // How the library opened when the server started: anything but Healthy (damaged,
    // read-only, locked by another program) is for the user to see.
    StoreOpenStatus GetStoreOpenResult() const { return storeOpenResult_; }

    bool IsConnected() const;
    bool IsDeviceRegistered() const;
    bool IsSyncing() const { return syncing_.load(); }
    bool IsSyncQueued() const { return syncQueued_.load(); }
    bool IsLoggedIn() const { return loggedIn_.load(); }
    std::wstring GetUpdateUrl() const;
    bool HasPendingRequests() const;
    // Whether no request is queued or being run (a request taken off the queue is not pending,
    // but the worker is still on it). A request's last message finds the server idle when
    // nothing else waits.
    bool IsIdle() const;
    bool IsDownloadingOrQueued(const std::string& ean) const;
    // Whether a book download waits in the queue or is transferring now (cover jobs, syncs
    // and update checks do not count). A download's end is posted after it stops counting.
    bool IsAnyDownloadQueuedOrRunning() const;
    std::string GetCurrentDownload() const;
    void SetCurrentDownload(const std::string& ean);
    static int GetProductTypeStringId(int type);
    // The session cookies of the last sign-in ("" when none).
    std::wstring GetSessionCookie() const;
    std::wstring GetInactivityCookie() const;

    // Book files. A product's file is "<Books>/<GetBookEan>.epub".
    static std::string GetBookEan(const Product* product);
    // [0-9A-Za-z_-], 1 to 49 characters: what may name a book file.
    static bool IsSafeEan(const std::string& ean);
    // "" when the product has none or its EAN cannot name a file.
    std::string GetBookFilePath(const Product* product) const;
    std::string GetBooksFolder() const { return booksFolder_; }
    bool IsBookFilePresent(const Product* product) const;
    void DeleteBookFiles(const Product* product);
    // Removes the book's file alone (its library row stays). True when the file is gone
    // (also when there was none); false when the product names no file, the book is being
    // downloaded now, or the file could not be removed.
    bool DeleteBookFile(const Product* product);
    int GetBookFileSizeKB(const Product* product) const;
    int GetTotalBookSizeKB() const;

    bool SaveReadingPosition(const Product* product, const std::string& text);
    std::string GetReadingPosition(const Product* product) const;

    // Download records: ids count from 1 (lParam 0 means no record).
    int AddDownloadRecord(const std::string& ean);
    bool GetDownloadEan(int id, std::string& ean) const;
    // Appends to the error text of the record with that id.
    void AppendDownloadError(int id, const std::string& text);
    std::string TakeDownloadError(int id);

    // Sign-in with the stored account; true when signed in.
    bool LogIn();
    // Sign-in with given credentials, which are then stored in the device record; true when
    // signed in and stored. On false, LastSignInResult and LastSignInMessage tell why.
    bool LogIn(const std::wstring& email, const std::wstring& password);
    // Cuts a sign-in running now on any thread but the worker (the start-up thread's, the
    // dialog's): its transfer fails at once and it answers false. Every later LogIn answers
    // false without touching the network. The frame calls it at shutdown, so that it can join
    // its start-up thread at once; the worker's own sign-ins (inside a sync or a delivery) go
    // on, for the last sync of Shutdown.
    void AbortSignIn();
    bool IsSignInAborted() const { return signInAborted_.load(); }
    ResultCode LastSignInResult() const;
    std::string LastSignInMessage() const;
    ResultCode StoreAccount(const std::string& email, const std::string& password,
                            std::string* message = nullptr);
    void ReadSessionCookies(const std::string& url);
    // Deletes the store books' files and synced data, forgets the account, the session
    // cookies and the queued sync and download requests (their windows hear the end).
    void SignOut();
    // Queues a last sync and gives it up to 2 s, stops the worker (giving a running request
    // up to 5 s before its transfer is aborted), joins it, then shuts the client library down.
    // Runs once; the destructor calls it.
    void Shutdown();

    // Work run on the worker.
    void DoSync(Request& request);
    void DoDownload(Request& request);
    void DoUpdateCheck(Request& request);
    static int SyncProgress(int event, int code, int extra, void* context);

private:
    void WorkerThread(const platform::StopToken& token);
    // The newest user request, else the newest job; marks the worker busy.
    std::unique_ptr<Request> PopRequest();
    void Enqueue(std::unique_ptr<Request> request);
    void RunRequest(Request& request);
    void GiveUp(Request& request);
    // Leaves the update check's result for every window that asked for it.
    void EndUpdateCheck(Request& request, WPARAM result);
    // Marks the worker idle, then posts the request's last messages: under the lock, so that
    // whoever sees the server idle also finds them queued.
    void FinishRequest(const std::vector<EndMessage>& endMessages = {});
    // Waits on the clock until no request is queued or running, at most `ms`.
    bool WaitForIdle(DWORD ms);
    void PostDownloadEnd(Request& request, int status, ResultCode result, int recordId);
    // Removes the partial bodies (".part") and unchecked downloads (".download") in Books.
    void RemoveDownloadLeftovers();
    bool IsCurrentDownload(const Product* product) const;
    bool IsCurrentDownloadLocked(const Product* product) const;  // with mutex_ held
    void ClearCookies();
    void SetSignInResult(ResultCode result, const std::string& message);
    // False, with the result set, once AbortSignIn was called.
    bool SignInAllowed();

    mutable std::mutex mutex_;  // every member below that is not atomic
    std::condition_variable idleChanged_;
    std::vector<std::unique_ptr<Request>> requests_;
    std::vector<DownloadRecord> records_;
    int nextRecordId_ = 1;
    std::string currentDownload_;
    std::wstring sessionCookie_;
    std::wstring inactivityCookie_;
    std::string accountEmail_;
    std::wstring updateUrl_;
    ResultCode lastSignInResult_ = RC_OK;
    std::string lastSignInMessage_;
    ImageDownloader* runningJob_ = nullptr;
    std::vector<HWND> updateCheckWindows_;  // the askers of the pending update check

    std::atomic<bool> firstRun_{false};
    StoreOpenStatus storeOpenResult_ = StoreOpenStatus::NotOpened;  // set once, in the constructor
    std::atomic<bool> stop_{false};
    std::atomic<bool> syncing_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> updateCheckQueued_{false};
    std::atomic<bool> syncQueued_{false};
    std::atomic<bool> loggedIn_{false};
    std::atomic<bool> shutDown_{false};
    std::atomic<bool> signInAborted_{false};

    std::string booksFolder_;
    std::unique_ptr<WinInetHttpClient> httpClient_;
    platform::Event wake_;
    platform::Event abort_;        // manual reset: cancels the running transfer at shutdown
    platform::Event signInAbort_;  // manual reset: cancels the sign-ins of other threads
    platform::Thread worker_;
};
