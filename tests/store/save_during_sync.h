#pragma once

// A synchronisation's long transaction on a thread of its own, and a save made meanwhile on a
// second thread, as the user interface saves a reading position while the library syncs.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/base/event.h"
#include "store/local_store.h"
#include "store/result_code.h"
#include "store/sync_journal.h"

namespace storetest {

struct SaveDuringSync {
    ResultCode syncBegin = RC_OK;
    ResultCode syncEnd = RC_OK;
    ResultCode saved = RC_OK;
};

// The synchronisation writes `serverRows` product rows to the journal in one transaction and
// then commits it or rolls it back; `save` runs once that transaction is open, while the
// writes go on.
inline SaveDuringSync SaveDuringASynchronisation(int serverRows, bool syncCommits,
                                                 const std::function<ResultCode()>& save) {
    platform::Event transactionOpen = platform::Event::Create(platform::Event::Mode::ManualReset);
    platform::Event saveStarting = platform::Event::Create(platform::Event::Mode::ManualReset);
    std::atomic<ResultCode> syncBegin{RC_OK};
    std::atomic<ResultCode> syncEnd{RC_OK};
    std::atomic<ResultCode> saved{RC_OK};
    std::thread sync([&] {
        LocalStore& store = *LocalStore::instance();
        syncBegin = store.beginTransaction();
        EXPECT_EQ(SyncJournal::add(TABLE_PRODUCTS, 1, "s1", SOURCE_SERVER, OPERATION_ADD, false,
                                   false, 1, ""),
                  RC_OK);
        transactionOpen.Set();
        saveStarting.Wait();
        for (int i = 2; i <= serverRows; ++i) {
            EXPECT_EQ(SyncJournal::add(TABLE_PRODUCTS, i, "s" + std::to_string(i), SOURCE_SERVER,
                                       OPERATION_ADD, false, false, 1, ""),
                      RC_OK);
        }
        syncEnd = syncCommits ? store.commitTransaction() : store.rollbackTransaction();
    });
    std::thread ui([&] {
        transactionOpen.Wait();
        saveStarting.Set();
        saved = save();
    });
    sync.join();
    ui.join();
    return SaveDuringSync{syncBegin, syncEnd, saved};
}

}  // namespace storetest
