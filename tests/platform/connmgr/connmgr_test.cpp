/*
 * Checks a Connection Manager-style API. ParseGuid reads only the braced GUID form. The system
 * backend reports connected or disconnected from a replaceable network-available check, and
 * Establish sleeps on the clock until the network comes up or its time-out runs out.
 * ScriptedConnectionManager, installed through ScopedConnectionManagerBackend, plays back scripted
 * outcomes, can simulate a drop, and records every call for later checks. The fixture installs a
 * ManualClock so that time-outs pass only when a test advances it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/clock.h"
#include "platform/connmgr/connmgr.h"
#include "platform/connmgr/scripted_connection_manager.h"

namespace platform {
namespace {

// The request asks for the Internet destination at user-interactive priority; dwParams marks
// guidDestNet as the field that was filled in.
CONNMGR_CONNECTIONINFO InternetRequest() {
    CONNMGR_CONNECTIONINFO info;
    info.cbSize = 64;
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
    info.guidDestNet = IID_DestNetInternet;
    return info;
}

TEST(ParseGuid, ReadsOnlyTheBracedForm) {
    ConnMgrGuid guid;
    ASSERT_TRUE(ParseGuid(L"{436EF144-B4FB-4863-A041-8F905A62C572}", &guid));
    EXPECT_EQ(guid, IID_DestNetInternet);
    // The rejected forms are: no braces, too short, a non-hex digit, a hyphen in the wrong place,
    // and empty text.
    for (const wchar_t* bad : {L"436EF144-B4FB-4863-A041-8F905A62C572", L"{436EF144}",
                               L"{436EF144-B4FB-4863-A041-8F905A62C57Z}",
                               L"{436EF144-B4FB-4863-A0418-F905A62C572}", L""}) {
        EXPECT_FALSE(ParseGuid(bad, &guid)) << bad;
    }
}

class SystemConnectionManagerTest : public ::testing::Test {
protected:
    // The checks installed by these tests capture a local atomic by reference, so they must be
    // cleared before that variable goes out of scope.
    void TearDown() override { SetNetworkAvailableCheck(nullptr); }
    ManualClock clock_;
    ScopedClock scopedClock_{clock_};
};

TEST_F(SystemConnectionManagerTest, ConnectedWhileTheNetworkIsAvailable) {
    std::atomic<bool> available{true};
    SetNetworkAvailableCheck([&] { return available.load(); });
    CONNMGR_CONNECTIONINFO info = InternetRequest();
    HCONNMGR connection = nullptr;
    DWORD status = 0;
    // With the network up, Establish succeeds without sleeping.
    ASSERT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 60000, &status), S_OK);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(status, CONNMGR_STATUS_CONNECTED);

    ASSERT_EQ(ConnMgrConnectionStatus(connection, &status), S_OK);
    EXPECT_EQ(status, CONNMGR_STATUS_CONNECTED);
    // The status is read again from the check on each call, so it follows the network going down.
    available = false;
    ASSERT_EQ(ConnMgrConnectionStatus(connection, &status), S_OK);
    EXPECT_EQ(status, CONNMGR_STATUS_DISCONNECTED);

    EXPECT_EQ(ConnMgrReleaseConnection(connection, 0), S_OK);
    // A released handle is no longer valid, for a second release or for a status query.
    EXPECT_EQ(ConnMgrReleaseConnection(connection, 0), E_INVALIDARG);
    EXPECT_EQ(ConnMgrConnectionStatus(connection, &status), E_INVALIDARG);
}

TEST_F(SystemConnectionManagerTest, EstablishWaitsForTheNetworkUntilItsTimeOut) {
    std::atomic<bool> available{false};
    SetNetworkAvailableCheck([&] { return available.load(); });
    CONNMGR_CONNECTIONINFO info = InternetRequest();
    HRESULT result = S_OK;
    // The non-null start value shows that the failed Establish writes nullptr back.
    HCONNMGR connection = reinterpret_cast<HCONNMGR>(1);
    DWORD status = 0;
    std::thread waiter(
        [&] { result = ConnMgrEstablishConnectionSync(&info, &connection, 60000, &status); });
    ASSERT_TRUE(clock_.AwaitSleepers(1));
    clock_.Advance(59000);
    // After 59000 ms the call is in a timed wait again, so it waits in steps rather than in one
    // sleep.
    ASSERT_TRUE(clock_.AwaitSleepers(1));
    // 59000 + 1000 reaches the 60000 ms time-out, so Establish gives up with E_FAIL.
    clock_.Advance(1000);
    waiter.join();
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(status, CONNMGR_STATUS_WAITINGCONNECTION);

    // The network coming up within the time-out ends the wait with a connection.
    std::thread second(
        [&] { result = ConnMgrEstablishConnectionSync(&info, &connection, 60000, &status); });
    ASSERT_TRUE(clock_.AwaitSleepers(1));
    // The network is marked available before the advance, so the wake-up it causes finds the
    // network up.
    available = true;
    clock_.Advance(500);
    second.join();
    EXPECT_EQ(result, S_OK);
    EXPECT_NE(connection, nullptr);
    ConnMgrReleaseConnection(connection, 1);
}

TEST(ScriptedConnectionManager, FollowsItsScriptDropsAndRecords) {
    ScriptedConnectionManager fake;
    ScopedConnectionManagerBackend installed(fake);
    // The script holds one failure; once it is used up, the later Establish succeeds.
    fake.Script({ScriptedConnectionManager::Outcome::Fail});
    CONNMGR_CONNECTIONINFO info = InternetRequest();
    HCONNMGR connection = nullptr;
    DWORD status = 0;
    EXPECT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 60000, &status), E_FAIL);
    EXPECT_EQ(connection, nullptr);
    ASSERT_EQ(ConnMgrEstablishConnectionSync(&info, &connection, 5000, &status), S_OK);
    ASSERT_EQ(ConnMgrConnectionStatus(connection, &status), S_OK);
    EXPECT_EQ(status, CONNMGR_STATUS_CONNECTED);
    // Drop disconnects the held connection while its handle stays valid, as HeldCount still shows.
    fake.Drop();
    ASSERT_EQ(ConnMgrConnectionStatus(connection, &status), S_OK);
    EXPECT_EQ(status, CONNMGR_STATUS_DISCONNECTED);
    EXPECT_EQ(fake.HeldCount(), 1u);
    EXPECT_EQ(ConnMgrReleaseConnection(connection, 1), S_OK);
    EXPECT_EQ(fake.HeldCount(), 0u);

    auto calls = fake.Calls();
    // The five calls are two establishes, two status queries and the release; Drop itself is not
    // recorded.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].what, "establish");
    EXPECT_EQ(calls[0].timeoutMs, 60000u);
    EXPECT_EQ(calls[0].info.guidDestNet, IID_DestNetInternet);
    EXPECT_EQ(calls[1].timeoutMs, 5000u);
    EXPECT_EQ(calls[4].what, "release");
    EXPECT_EQ(calls[4].cache, 1);
}

}  // namespace
}  // namespace platform
