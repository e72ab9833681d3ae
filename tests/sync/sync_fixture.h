#pragma once

// A library file with a registered device, a hand-driven clock and an in-memory registry, plus
// helpers that the synchronisation tests share: books with states and local position saves
// (the faked service, its replies and its HTTP client are in fake_sync_service.h).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/base/clock.h"
#include "platform/registry/registry_store.h"
#include "tests/store/store_fixture.h"
#include "tests/sync/fake_sync_service.h"

namespace synctest {

inline constexpr std::int64_t kStartSeconds = 1'700'000'000;

class SyncTest : public storetest::StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A product with its locker item and a state of locker status 1; the state's row id.
    std::int64_t addBook(const std::string& ean, const std::string& deliveryId,
                         const std::string& position = "", bool sideloaded = false);
    // Saves a reading position as the reader does (state update plus journal row).
    ResultCode savePosition(const std::string& ean, const std::string& position);
    std::string positionOf(const std::string& ean);
    void advanceSeconds(int seconds) { clock_.Advance(seconds * 1000LL); }

    platform::ScopedMemoryRegistry registry_;
    platform::ManualClock clock_{kStartSeconds * 1000};
    platform::ScopedClock scopedClock_{clock_};
};

// libxml2 reads the text as a whole document without error.
bool IsWellFormed(const std::string& xml);

}  // namespace synctest
