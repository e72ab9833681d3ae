#include "tests/server/tq_server_fixture.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/win/system.h"
#include "server/image_cache_settings.h"
#include "store/product.h"
#include "store/product_state.h"
#include "tests/server/standin_services.h"

namespace servertest {

namespace {

// Every message goes to the default procedure; the tests read results with PeekMessage and never
// dispatch them.
LRESULT QuietProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

ResultCode FakeSynchronize(SyncProgressCallback callback, void* context) {
    FakeSync& fake = TheFakeSync();
    ++fake.calls;
    fake.WaitWhileBlocked();
    // The result is read only after the block lifts, so a test may change it while the worker
    // waits.
    const ResultCode result = fake.result.load();
    if (callback != nullptr && fake.reportEvents.load()) {
        for (int event : {1000, 1001, 1002}) {
            callback(event, 0, 0, context);
        }
        callback(1003, result, 0, context);
        // The end is held only after event 1003 has gone out, and only when events are reported;
        // so a true AwaitHeldAtEnd means the end status was already sent.
        fake.WaitWhileEndHeld();
    }
    return result;
}

}  // namespace

void FakeSync::Block() {
    std::lock_guard<std::mutex> lock(mutex_);
    blocked_ = true;
}

void FakeSync::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    blocked_ = false;
    changed_.notify_all();
}

// Both waits are released first so that a worker still parked from an earlier test wakes; each
// release takes the lock itself, so this lock is taken only after them.
void FakeSync::Reset() {
    Release();
    ReleaseEnd();
    std::lock_guard<std::mutex> lock(mutex_);
    atEnd_ = false;
    running_ = 0;
    calls = 0;
    result = RC_OK;
    reportEvents = true;
}

// running_ counts entries since Reset and is never decremented, so AwaitRunning(2) means a second
// synchronisation has started. Returns false after 10 seconds.
bool FakeSync::AwaitRunning(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return running_ >= count; });
}

void FakeSync::WaitWhileBlocked() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counted before waiting, so a call that is blocked still shows as running.
    ++running_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !blocked_; });
}

void FakeSync::HoldEnd() {
    std::lock_guard<std::mutex> lock(mutex_);
    endHeld_ = true;
}

void FakeSync::ReleaseEnd() {
    std::lock_guard<std::mutex> lock(mutex_);
    endHeld_ = false;
    changed_.notify_all();
}

bool FakeSync::AwaitHeldAtEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return atEnd_; });
}

void FakeSync::WaitWhileEndHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An unheld pass sets atEnd_ back to false, so AwaitHeldAtEnd only succeeds while a worker is
    // really parked here.
    atEnd_ = endHeld_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !endHeld_; });
}

FakeSync& TheFakeSync() {
    // The same object outlives every test, which is why SetUp resets it before installing
    // FakeSynchronize.
    static FakeSync fake;
    return fake;
}

void TQServerTest::SetUp() {
    dataHome_ = std::make_unique<tqtest::StandinDataHome>(home_.path());
    ASSERT_TRUE(dataHome_->ok());
    scopedConnections_ = std::make_unique<platform::ScopedConnectionManagerBackend>(connections_);

    TheFakeSync().Reset();
    LockerOperations operations;
    operations.synchronize = &FakeSynchronize;
    TQServer::SetLockerOperations(operations);

    platform::ResetWindowSystem();
    platform::SetUiThread();
    WNDCLASSW wc{};
    wc.lpfnWndProc = QuietProc;
    wc.lpszClassName = L"ServerTestWindow";
    ASSERT_NE(RegisterClass(&wc), 0);
    window_ = CreateWindowEx(0, L"ServerTestWindow", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
}

void TQServerTest::TearDown() {
    // Shutdown waits on the clock for a last sync that may find no connection.
    std::atomic<bool> done{false};
    // The mover advances the manual clock by 500 whenever a sleeper shows up, and it keeps doing
    // so until DeleteServer has returned.
    std::thread mover([this, &done] {
        while (!done.load()) {
            if (clock_.AwaitSleepers(1, 20)) {
                clock_.Advance(500);
            }
        }
    });
    DeleteServer();
    done = true;
    mover.join();
    // Default operations are restored only after the server is deleted, so no worker can still
    // reach FakeSynchronize.
    TQServer::SetLockerOperations(LockerOperations());
    platform::ResetWindowSystem();
    scopedConnections_.reset();
    dataHome_.reset();
}

TQServer& TQServerTest::Server() {
    // DeleteServer deletes only an instance that this test obtained through here.
    serverMade_ = true;
    return *TQServer::GetInstance();
}

void TQServerTest::DeleteServer() {
    if (serverMade_) {
        TQServer::DeleteInstance();
        serverMade_ = false;
    }
}

void TQServerTest::SignIn() {
    ASSERT_TRUE(Server().LogIn(L"demo@example.com", L"quillet"))
        << Server().LastSignInResult() << " " << Server().LastSignInMessage();
}

void TQServerTest::AddProduct(const std::string& ean, const std::string& deliveryId, bool sample,
                              const std::string& productEan) {
    // Obtains the server, marking it for deletion, before the store is written.
    Server();
    // An empty productEan means the product uses ean. For example, AddProduct("A", "d1") gives
    // both the product and its locker item "A".
    StandardProduct product(productEan.empty() ? ean : productEan, {"Title " + ean}, {},
                            "Harbour Press", "", nullptr, nullptr);
    auto item = std::make_unique<LockerItem>();
    item->setEan(ean);
    item->setDeliveryId(deliveryId);
    item->setSample(sample);
    product.setLockerItem(std::move(item));
    ASSERT_NE(product.insert(), 0);
    ProductState state;
    state.setProductEan(ean);
    state.setDeliveryId(deliveryId);
    state.setLockerStatus(1);
    ASSERT_NE(state.insert(), 0);
}

std::unique_ptr<ImageDownloader> TQServerTest::MakeDownloader() {
    // The cache path is set in the registry before the downloader is constructed and started.
    RegistrySetString(HKEY_CURRENT_USER, kImageCacheSettingsKey, L"Path",
                      platform::Utf8ToWide(home_.file("covers")).c_str());
    auto downloader = std::make_unique<ImageDownloader>(&Server());
    downloader->Start();
    return downloader;
}

void TQServerTest::QueueCover(ImageDownloader& downloader, const std::string& name, WPARAM wParam) {
    const std::wstring url =
        platform::Utf8ToWide(tqtest::SharedStandin().HttpsUrl("/covers/" + name));
    std::wstring path;
    ASSERT_TRUE(downloader.GetCachePath(&path, url.c_str()));
    downloader.QueueDownload(path.c_str(), url.c_str(), window_, wParam, WM_IMAGE_READY);
}

int TQServerTest::Establishes() const {
    int count = 0;
    for (const auto& call : connections_.Calls()) {
        count += call.what == "establish" ? 1 : 0;
    }
    return count;
}

void TQServerTest::AwaitRetryWait(int count) {
    ASSERT_TRUE(connections_.AwaitCalls("establish", static_cast<size_t>(count)));
    // Both waits must hold: enough attempts, and the worker asleep on the manual clock.
    ASSERT_TRUE(clock_.AwaitSleepers(1));
}

std::vector<Posted> TQServerTest::Take() {
    std::vector<Posted> taken;
    MSG msg;
    // The filter ends at 2038, below kAlarm (WM_APP + 0x3F00), so Take never removes the alarm.
    while (PeekMessage(&msg, window_, WM_IMAGE_READY, 2038, PM_REMOVE)) {
        taken.push_back(Posted{msg.message, msg.wParam, msg.lParam});
    }
    return taken;
}

bool TQServerTest::AwaitPosted(const std::function<bool()>& done, int realTimeoutMs) {
    // The alarm posts to the window when the time is up, so a wait that nothing answers ends
    // and the test fails instead of hanging.
    constexpr UINT kAlarm = WM_APP + 0x3F00;
    std::mutex mutex;
    std::condition_variable finished;
    bool ended = false;
    std::atomic<bool> rang{false};
    std::thread alarm([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                               [&] { return ended; })) {
            // rang is set before posting, so the loop sees it as soon as WaitMessage returns.
            rang = true;
            PostMessage(window_, kAlarm, 0, 0);
        }
    });
    // The condition is checked before the first wait, so one that already holds returns at once.
    bool held = done();
    while (!held && !rang.load()) {
        WaitMessage();
        held = done();
    }
    {
        // ended is set under the mutex so the alarm's predicate cannot miss the notify.
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
    }
    finished.notify_all();
    alarm.join();
    MSG msg;
    // Drains an alarm that may have been posted just as the wait ended, so it cannot wake a later
    // wait.
    while (PeekMessage(&msg, window_, kAlarm, kAlarm, PM_REMOVE)) {
    }
    return held;
}

Posted TQServerTest::AwaitFinal(UINT msg, std::vector<Posted>* seen, int realTimeoutMs) {
    Posted final{0, 0, 0};
    const bool arrived = AwaitPosted(
        [&] {
            for (const Posted& posted : Take()) {
                if (seen != nullptr) {
                    seen->push_back(posted);
                }
                // The first matching message whose wParam is not 1 wins. With (msg,1), (msg,2),
                // (msg,2), the second is final, and all three go to seen.
                if (posted.msg == msg && posted.wParam != 1 && final.msg == 0) {
                    final = posted;
                }
            }
            return final.msg != 0;
        },
        realTimeoutMs);
    if (!arrived) {
        // On timeout the failure is recorded and {0,0,0} is returned, so the caller's checks fail
        // as well.
        ADD_FAILURE() << "no final message " << msg;
    }
    return final;
}

}  // namespace servertest
