#pragma once

// A session server of its own for each test: a fresh data home as the working directory, an
// in-memory registry, the services on the local stand-in, a scripted connection, a manual
// clock, a window to receive the posted results, and a stand-in for the locker operations.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/connmgr/scripted_connection_manager.h"
#include "platform/gdi/screen.h"
#include "platform/registry/registry_store.h"
#include "platform/win/win.h"
#include "server/image_downloader.h"
#include "server/tq_server.h"
#include "tests/server/standin_services.h"
#include "tests/support/temp_folder.h"

namespace servertest {

struct Posted {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// What the stand-in synchronisation does when the server calls it.
struct FakeSync {
    std::atomic<int> calls{0};
    std::atomic<ResultCode> result{RC_OK};
    std::atomic<bool> reportEvents{true};

    // While blocked, a synchronisation holds the worker until Release.
    void Block();
    void Release();
    // Unblocked, nothing counted.
    void Reset();
    bool AwaitRunning(int count);
    void WaitWhileBlocked();
    // While the end is held, a synchronisation that reported its end holds the worker there
    // until ReleaseEnd.
    void HoldEnd();
    void ReleaseEnd();
    bool AwaitHeldAtEnd();
    void WaitWhileEndHeld();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool blocked_ = false;
    int running_ = 0;
    bool endHeld_ = false;
    bool atEnd_ = false;
};
FakeSync& TheFakeSync();

class TQServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TQServer& Server();
    void DeleteServer();
    // Signs in as the stand-in's demo account.
    void SignIn();
    // Stores a product whose locker item has `ean` and `deliveryId`, with its state.
    void AddProduct(const std::string& ean, const std::string& deliveryId, bool sample = false,
                    const std::string& productEan = "");

    // Queues a cover download of the stand-in's picture `name` on `downloader`, which posts
    // WM_IMAGE_READY with `wParam` when it has arrived.
    void QueueCover(ImageDownloader& downloader, const std::string& name, WPARAM wParam);
    // Sets the cover cache of the data home and starts a downloader on the server.
    std::unique_ptr<ImageDownloader> MakeDownloader();

    // The results posted to the window so far, taken off its queue.
    std::vector<Posted> Take();
    // Waits (in real time, for the worker) until `done()` holds, asking again each time
    // something is posted to this thread; false when it did not within the time.
    bool AwaitPosted(const std::function<bool()>& done, int realTimeoutMs = 20000);
    // Waits (in real time, for the worker) until a result `msg` whose wParam is not 1 (a
    // final one) arrives; everything taken meanwhile is added to `seen`.
    Posted AwaitFinal(UINT msg, std::vector<Posted>* seen = nullptr, int realTimeoutMs = 20000);

    // Connection attempts made so far.
    int Establishes() const;
    // Waits until `count` attempts were made and the worker sleeps until its next try.
    void AwaitRetryWait(int count);

    platform::ScopedMemoryRegistry registry_;
    tqtest::TempFolder home_;
    std::unique_ptr<tqtest::StandinDataHome> dataHome_;
    platform::ManualClock clock_;
    platform::ScopedClock scopedClock_{clock_};
    platform::ScopedScreen screen_{platform::DefaultScreen()};
    platform::ScriptedConnectionManager connections_;
    std::unique_ptr<platform::ScopedConnectionManagerBackend> scopedConnections_;
    HWND window_ = nullptr;
    bool serverMade_ = false;
};

}  // namespace servertest
