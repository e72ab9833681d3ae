/*
 * Tests the ConnectionManager singleton against a ScriptedConnectionManager. The
 * ScopedConnectionManagerBackend installs the fake for each test, and the fake records every call
 * with its handle and request and counts the handles held. Per the tests, the first Connect
 * establishes a connection and later ones check its status. A dropped connection is established
 * again and the old handle released. Release answers true only once no holder remains. TearDown
 * deletes the instance that GetInstance returned after each test.
 */
#include "server/connection_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/connmgr/scripted_connection_manager.h"
#include "platform/registry/registry_store.h"

namespace {

using platform::ScriptedConnectionManager;
using Outcome = ScriptedConnectionManager::Outcome;

class ConnectionManagerTest : public ::testing::Test {
protected:
    // Deleting the instance here means the next test does not inherit this test's holder count.
    void TearDown() override { delete ConnectionManager::GetInstance(); }

    std::vector<std::string> CallNames() const {
        std::vector<std::string> names;
        for (const auto& call : fake_.Calls()) {
            names.push_back(call.what);
        }
        return names;
    }

    platform::ScopedMemoryRegistry registry_;
    ScriptedConnectionManager fake_;
    // The backend is declared after fake_, so it is built after the fake and destroyed before it.
    platform::ScopedConnectionManagerBackend backend_{fake_};
};

// The exact timeout and request fields that reach the backend on the first Connect are checked.
TEST_F(ConnectionManagerTest, AsksForTheInternetWithTheDesignedRequest) {
    ASSERT_TRUE(ConnectionManager::GetInstance()->Connect());
    auto calls = fake_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "establish");
    EXPECT_EQ(calls[0].timeoutMs, 60000u);
    EXPECT_EQ(calls[0].info.cbSize, 64u);
    EXPECT_EQ(calls[0].info.dwParams, 1u);
    EXPECT_EQ(calls[0].info.dwFlags, 13u);
    EXPECT_EQ(calls[0].info.dwPriority, 32768u);
    EXPECT_FALSE(calls[0].info.bExclusive);
    EXPECT_EQ(calls[0].info.guidDestNet, platform::IID_DestNetInternet);
    EXPECT_TRUE(ConnectionManager::GetInstance()->Release());
}

// With two holders, only the second Connect checks status, and only the last Release lets the
// handle go. That release passes a cache value of 0.
TEST_F(ConnectionManagerTest, TheLastHolderReleasesTheConnection) {
    ConnectionManager* manager = ConnectionManager::GetInstance();
    EXPECT_TRUE(manager->Release()) << "no holder: nothing to do";
    EXPECT_TRUE(manager->Connect());
    EXPECT_TRUE(manager->Connect());
    EXPECT_FALSE(manager->Release());
    EXPECT_EQ(fake_.HeldCount(), 1u);
    EXPECT_TRUE(manager->Release());
    EXPECT_EQ(fake_.HeldCount(), 0u);
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"establish", "status", "release"}));
    EXPECT_EQ(fake_.Calls().back().cache, 0);
}

// The fake reports the held handle as dropped. The next Connect establishes a new handle
// (calls[2]) and then releases the old one (calls[3] matches calls[0]), so exactly one handle is
// held. Both holders still count.
TEST_F(ConnectionManagerTest, ADroppedConnectionIsEstablishedAgainWithoutLeakingTheOld) {
    ConnectionManager* manager = ConnectionManager::GetInstance();
    ASSERT_TRUE(manager->Connect());
    fake_.Drop();
    ASSERT_TRUE(manager->Connect());
    EXPECT_EQ(fake_.HeldCount(), 1u) << "the dropped handle was released";
    EXPECT_EQ(CallNames(),
              (std::vector<std::string>{"establish", "status", "establish", "release"}));
    auto calls = fake_.Calls();
    EXPECT_EQ(calls[3].connection, calls[0].connection);
    EXPECT_NE(calls[2].connection, calls[0].connection);
    EXPECT_FALSE(manager->Release());
    EXPECT_TRUE(manager->Release());
    EXPECT_EQ(fake_.HeldCount(), 0u);
}

// A scripted failure on reconnecting keeps the old handle held. With SetDefault(Fail), a Connect
// that fails from no holders leaves the count at zero.
TEST_F(ConnectionManagerTest, AFailedAttemptKeepsTheHeldHandle) {
    ConnectionManager* manager = ConnectionManager::GetInstance();
    ASSERT_TRUE(manager->Connect());
    fake_.Drop();
    fake_.Script({Outcome::Fail});
    EXPECT_FALSE(manager->Connect());
    EXPECT_EQ(fake_.HeldCount(), 1u);
    // The first holder's release still lets the original handle go.
    EXPECT_TRUE(manager->Release());
    EXPECT_EQ(fake_.HeldCount(), 0u);

    fake_.SetDefault(Outcome::Fail);
    EXPECT_FALSE(manager->Connect());
    EXPECT_TRUE(manager->Release()) << "a failed connect adds no holder";
}

// Three threads each make 200 Connect and Release pairs. Afterwards no handle is held, and a
// further Release sees no holder.
TEST_F(ConnectionManagerTest, ThreeThreadsKeepTheCountStraight) {
    ConnectionManager* manager = ConnectionManager::GetInstance();
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([manager] {
            for (int i = 0; i < 200; ++i) {
                if (manager->Connect()) {
                    manager->Release();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(fake_.HeldCount(), 0u);
    EXPECT_TRUE(manager->Release());
}

}  // namespace
