// The cover-image downloader against the local service stand-in, with a worker of its own in
// place of the session server's and a scripted Connection Manager.

#include "server/image_downloader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/connmgr/scripted_connection_manager.h"
#include "platform/gdi/screen.h"
#include "platform/inet/inet.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/win/system.h"
#include "platform/win/win.h"
#include "server/image_cache_settings.h"
#include "server/image_job_queue.h"
#include "tests/support/standin_suite.h"
#include "tests/support/temp_folder.h"

namespace {

// Runs the downloader's jobs one at a time, newest first, as the session server's worker does.
class TestJobWorker : public ImageJobQueue {
public:
    // thread_ is the last member, so the mutex, queue and flags exist before Loop first locks
    // them.
    TestJobWorker() : thread_([this] { Loop(); }) {}
    // Jobs still queued when quit_ is set are never run; Loop returns at its next wake.
    ~TestJobWorker() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void QueueJob(ImageDownloader* downloader) override {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(downloader);
        changed_.notify_all();
    }
    // Drops every queued entry for this downloader, duplicates included, then blocks until the
    // worker is no longer running that downloader's job. After it returns, the downloader can be
    // destroyed without the worker touching it.
    void RemoveJobs(ImageDownloader* downloader) override {
        std::unique_lock<std::mutex> lock(mutex_);
        std::erase(jobs_, downloader);
        changed_.wait(lock, [&] { return running_ != downloader; });
    }
    // The worker starts paused, so a test can queue several requests before any job runs and so
    // fix the order they run in.
    void SetPaused(bool paused) {
        std::lock_guard<std::mutex> lock(mutex_);
        paused_ = paused;
        changed_.notify_all();
    }
    // Until every queued job has run.
    void WaitIdle() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return jobs_.empty() && running_ == nullptr; });
    }

private:
    // jobs_.back() is the newest job. The lock is released around Run so that QueueJob and
    // RemoveJobs can proceed while a download runs. Setting running_ back to null and notifying
    // wakes both RemoveJobs and WaitIdle.
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return quit_ || (!paused_ && !jobs_.empty()); });
            if (quit_) {
                return;
            }
            running_ = jobs_.back();
            jobs_.pop_back();
            lock.unlock();
            running_->Run();
            lock.lock();
            running_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ImageDownloader*> jobs_;
    ImageDownloader* running_ = nullptr;
    bool paused_ = true;
    bool quit_ = false;
    std::thread thread_;
};

struct Ready {
    HWND window;
    WPARAM wParam;
};
// The window procedure is a plain function, so it records into a global, which SetUp clears for
// each test.
std::vector<Ready> g_ready;

// Each WM_IMAGE_READY must carry lParam 0; its window and wParam are recorded in arrival order.
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_IMAGE_READY) {
        EXPECT_EQ(lParam, 0);
        g_ready.push_back({hwnd, wParam});
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class ImageDownloaderTest : public tqtest::StandinSuite {
protected:
    void SetUp() override {
        StandinSuite::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        platform::ResetWindowSystem();
        platform::SetUiThread();
        g_ready.clear();
        WNDCLASSW wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = L"CoverRec";
        ASSERT_NE(RegisterClass(&wc), 0);
        window_ = MakeWindow();
        RegistrySetString(HKEY_CURRENT_USER, kImageCacheSettingsKey, L"Path",
                          platform::Utf8ToWide(cache_.path()).c_str());
        downloader_ = std::make_unique<ImageDownloader>(&worker_);
        downloader_->Start();
    }
    void TearDown() override {
        downloader_.reset();
        StandinSuite::TearDown();
        platform::ResetWindowSystem();
    }

    HWND MakeWindow() {
        return CreateWindowEx(0, L"CoverRec", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
    }
    std::wstring Url(const std::string& path) const {
        return platform::Utf8ToWide(standin_->HttpsUrl(path));
    }
    std::wstring PathOf(const std::wstring& url) {
        std::wstring path;
        downloader_->GetCachePath(&path, url.c_str());
        return path;
    }
    std::string Narrow(const std::wstring& path) { return platform::WideToUtf8(path); }
    void Queue(const std::wstring& url, WPARAM wParam, HWND window = nullptr) {
        downloader_->QueueDownload(PathOf(url).c_str(), url.c_str(), window ? window : window_,
                                   wParam, WM_IMAGE_READY);
    }
    // Pumping afterwards delivers the posted ready messages to RecordingProc, and so into g_ready.
    void RunJobs() {
        worker_.SetPaused(false);
        worker_.WaitIdle();
        Pump();
    }
    void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessage(&msg);
        }
    }
    std::vector<WPARAM> ReadyFor(HWND window) {
        std::vector<WPARAM> out;
        for (const Ready& r : g_ready) {
            if (r.window == window) {
                out.push_back(r.wParam);
            }
        }
        return out;
    }
    std::string Contents(const std::wstring& path) {
        std::string data;
        platform::ReadWholeFile(Narrow(path), data);
        return data;
    }

    platform::ManualClock clock_;
    platform::ScopedClock scopedClock_{clock_};
    platform::ScopedScreen screen_{platform::DefaultScreen()};
    platform::ScopedMemoryRegistry registry_;
    platform::ScriptedConnectionManager connections_;
    platform::ScopedConnectionManagerBackend scopedConnections_{connections_};
    tqtest::TempFolder cache_;
    // Members are destroyed in reverse order of declaration, so downloader_ goes before worker_.
    TestJobWorker worker_;  // outlives the downloader
    std::unique_ptr<ImageDownloader> downloader_;
    HWND window_ = nullptr;
};

// All four requests are queued while the worker is paused. have.png already exists, so it is
// neither fetched nor reported: no 9 appears. The rest report newest first: 3, 2, 1.
TEST_F(ImageDownloaderTest, NewestFirstOverItsOwnConnectionAndAnExistingFileIsNotFetched) {
    const std::wstring a = Url("/covers/a.png"), b = Url("/bytes/20000"), c = Url("/covers/c.png");
    const std::wstring have = Url("/covers/have.png");
    ASSERT_TRUE(platform::CreateFolder(Narrow(PathOf(have).substr(0, PathOf(have).rfind(L'/')))));
    ASSERT_TRUE(platform::WriteFileAtomically(Narrow(PathOf(have)), "old"));
    Queue(a, 1);
    Queue(b, 2);
    Queue(have, 9);
    Queue(c, 3);
    RunJobs();

    EXPECT_EQ(ReadyFor(window_), (std::vector<WPARAM>{3, 2, 1}));
    EXPECT_EQ(Contents(PathOf(b)).size(), 20000u);
    EXPECT_GT(Contents(PathOf(a)).size(), 8u);
    EXPECT_EQ(Contents(PathOf(a)).substr(1, 3), "PNG");
    EXPECT_EQ(Contents(PathOf(have)), "old");
    EXPECT_FALSE(platform::FileExists(Narrow(PathOf(b)) + ".part"));

    // The first job fetched every queued request over one connection, so the later jobs found
    // nothing to do. That connection uses a 5000 ms timeout, a 64-byte info block, the HTTP proxy
    // flag, user-interactive priority and the internet destination, and each release passes cache
    // 1.
    int establishes = 0;
    for (const auto& call : connections_.Calls()) {
        if (call.what == "establish") {
            ++establishes;
            EXPECT_EQ(call.timeoutMs, 5000u);
            EXPECT_EQ(call.info.cbSize, 64u);
            EXPECT_EQ(call.info.dwFlags, platform::CONNMGR_FLAG_PROXY_HTTP);
            EXPECT_EQ(call.info.dwPriority, platform::CONNMGR_PRIORITY_USERINTERACTIVE);
            EXPECT_EQ(call.info.guidDestNet, platform::IID_DestNetInternet);
        }
        if (call.what == "release") {
            EXPECT_EQ(call.cache, 1);
        }
    }
    EXPECT_EQ(establishes, 1);  // one job drained the queue; the others found it empty
    EXPECT_EQ(connections_.HeldCount(), 0u);
}

// Enqueue refuses a URL already queued with E_FAIL. A 404 and an empty body both leave no file,
// mark the URL as failed, and make any later Enqueue of it fail. Only good.png posts a ready
// message.
TEST_F(ImageDownloaderTest, DuplicatesAndUrlsThatGaveNothingAreRefused) {
    const std::wstring good = Url("/covers/x.png"), missing = Url("/covers/missing.png");
    const std::wstring empty = Url("/bytes/0");
    ASSERT_TRUE(standin_->Command("fault /covers/missing.png status=404"));
    auto request = [&](const std::wstring& url) {
        auto r = std::make_unique<ImageDownloader::Request>();
        r->url = url;
        r->targetPath = PathOf(url);
        r->window = window_;
        r->message = WM_IMAGE_READY;
        return r;
    };
    EXPECT_EQ(downloader_->Enqueue(request(good)), S_OK);
    EXPECT_EQ(downloader_->Enqueue(request(good)), E_FAIL);
    EXPECT_TRUE(downloader_->IsQueued(good));
    EXPECT_EQ(downloader_->Enqueue(request(missing)), S_OK);
    EXPECT_EQ(downloader_->Enqueue(request(empty)), S_OK);
    RunJobs();

    EXPECT_EQ(g_ready.size(), 1u);
    for (const std::wstring& url : {missing, empty}) {
        EXPECT_TRUE(downloader_->HasFailed(url));
        EXPECT_FALSE(platform::FileExists(Narrow(PathOf(url))));
        EXPECT_EQ(downloader_->Enqueue(request(url)), E_FAIL);
    }
    // An overlong URL is dropped by QueueDownload without queuing, and GetCachePath returns false
    // and empties its output.
    const std::wstring tooLong = Url("/covers/") + std::wstring(520, L'x');
    downloader_->QueueDownload(L"/tmp/x", tooLong.c_str(), window_, 0, WM_IMAGE_READY);
    EXPECT_FALSE(downloader_->IsQueued(tooLong));
    std::wstring path = L"unchanged";
    EXPECT_FALSE(downloader_->GetCachePath(&path, tooLong.c_str()));
    EXPECT_EQ(path, L"");
}

// two.png is still fetched and kept after its window is destroyed; only its ready message is
// dropped.
TEST_F(ImageDownloaderTest, ReadyIsPostedToALiveWindowOnly) {
    HWND gone = MakeWindow();
    const std::wstring one = Url("/covers/one.png"), two = Url("/covers/two.png");
    Queue(one, 1);
    Queue(two, 2, gone);
    DestroyWindow(gone);
    RunJobs();
    EXPECT_EQ(ReadyFor(window_), (std::vector<WPARAM>{1}));
    EXPECT_TRUE(ReadyFor(gone).empty());
    EXPECT_TRUE(platform::FileExists(Narrow(PathOf(two))));
}

TEST_F(ImageDownloaderTest, ATruncatedCoverIsNotKeptAndCanBeFetchedLater) {
    const std::wstring url = Url("/bytes/20000");
    ASSERT_TRUE(standin_->Command("fault /bytes/20000 truncate=5000 times=2"));
    Queue(url, 7);
    worker_.SetPaused(false);
    ASSERT_TRUE(clock_.AwaitSleepers(1));  // the pause before the second attempt
    clock_.Advance(ImageDownloader::kRetryDelayMs);
    worker_.WaitIdle();
    Pump();
    EXPECT_TRUE(g_ready.empty());
    EXPECT_FALSE(platform::FileExists(Narrow(PathOf(url))));
    EXPECT_FALSE(platform::FileExists(Narrow(PathOf(url)) + ".part"));
    EXPECT_FALSE(downloader_->HasFailed(url));

    Queue(url, 8);
    RunJobs();
    EXPECT_EQ(ReadyFor(window_), (std::vector<WPARAM>{8}));
    EXPECT_EQ(Contents(PathOf(url)).size(), 20000u);
}

// The query holds encoded backslashes, yet the path still starts with the cache root and ends in a
// '_' name.
TEST_F(ImageDownloaderTest, AHostileNameLandsInsideTheCache) {
    const std::wstring url = Url("/covers/x.png?n=..%5C..%5Cevil");
    const std::wstring path = PathOf(url);
    ASSERT_EQ(path.rfind(platform::Utf8ToWide(cache_.path()) + L"/", 0), 0u);
    EXPECT_EQ(path[path.rfind(L'/') + 1], L'_');
    Queue(url, 1);
    RunJobs();
    EXPECT_EQ(g_ready.size(), 1u);
    EXPECT_TRUE(platform::FileExists(Narrow(path)));
}

// While connections fail, the job leaves the request queued and posts nothing; the scripted
// manager records 6 calls. Once connections succeed, the next job serves both requests, newest
// first.
TEST_F(ImageDownloaderTest, WithoutAConnectionTheRequestsWaitForTheNextJob) {
    connections_.SetDefault(platform::ScriptedConnectionManager::Outcome::Fail);
    const std::wstring first = Url("/covers/first.png"), second = Url("/covers/second.png");
    Queue(first, 1);
    RunJobs();
    EXPECT_TRUE(g_ready.empty());
    EXPECT_TRUE(downloader_->IsQueued(first));
    EXPECT_EQ(connections_.Calls().size(), 6u);
    connections_.SetDefault(platform::ScriptedConnectionManager::Outcome::Succeed);
    Queue(second, 2);
    RunJobs();
    EXPECT_EQ(ReadyFor(window_), (std::vector<WPARAM>{2, 1}));
}

// delay=20 holds the reply back. A second request for the URL being fetched is not queued.
TEST_F(ImageDownloaderTest, StopDuringADownloadCancelsItAndWaitsForTheJob) {
    const std::wstring url = Url("/covers/slow.png");
    ASSERT_TRUE(standin_->Command("fault /covers/slow.png delay=20"));
    Queue(url, 1);
    worker_.SetPaused(false);
    // The request reached the stand-in, which holds its reply back.
    ASSERT_TRUE(standin_->Command("await-request /covers/slow.png"));
    ASSERT_TRUE(downloader_->IsCurrent(url));
    std::wstring path;
    EXPECT_FALSE(downloader_->GetCachePath(&path, url.c_str()));  // being fetched: not loadable
    Queue(url, 2);
    EXPECT_FALSE(downloader_->IsQueued(url));
    Queue(Url("/covers/later.png"), 3);  // its job is taken off the worker by the stop

    downloader_->Stop();
    // The stop cut the transfer: the stand-in has not answered it yet.
    std::string requests;
    EXPECT_TRUE(standin_->Query("requests /covers/slow.png", requests));
    EXPECT_EQ(requests, "arrived=1 answered=0");
    downloader_.reset();
    worker_.WaitIdle();
    Pump();
    EXPECT_TRUE(g_ready.empty());
    EXPECT_FALSE(platform::FileExists(Narrow(path)));
    EXPECT_FALSE(platform::FileExists(Narrow(path) + ".part"));
    EXPECT_EQ(connections_.HeldCount(), 0u);
}

}  // namespace
