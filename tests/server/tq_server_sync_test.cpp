// The session server's side of synchronisation: the device's own sync identity and the end
// status that tells the window how the synchronisation went.

#include <string>

#include "server/server_messages.h"
#include "server/tq_server.h"
#include "store/device.h"
#include "tests/server/tq_server_fixture.h"

namespace servertest {
namespace {

bool IsOwnDeviceId(const std::string& id) {
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(TQServerTest, TheEndOfASynchronisationCarriesItsResult) {
    SignIn();
    struct Case {
        ResultCode result;
        bool finishedReported;
        WPARAM end;
    };
    const Case cases[] = {
        {RC_OK, true, 2},
        {RC_AUTH_FAILED, true, 2},
        {RC_HTTP_SERVER_ERROR, true, 2},
        {RC_NETWORK_ERROR, true, 2},
        {RC_NOT_REGISTERED, false, static_cast<WPARAM>(-1)},
    };
    for (const Case& c : cases) {
        TheFakeSync().result = c.result;
        TheFakeSync().reportEvents = c.finishedReported;
        ASSERT_TRUE(Server().QueueSync(window_));
        const Posted end = AwaitFinal(WM_SYNC_STATUS);
        EXPECT_EQ(end.wParam, c.end) << c.result;
        EXPECT_EQ(end.lParam, static_cast<LPARAM>(c.result)) << c.result;
    }
}

TEST_F(TQServerTest, EachInstallationRegistersAnIdentityOfItsOwnAndKeepsIt) {
    SignIn();
    const std::string first = Device::loadCurrent()->deviceId();
    EXPECT_TRUE(IsOwnDeviceId(first)) << first;
    EXPECT_EQ(Device::loadCurrent()->deviceName(), "winmobile");

    // Signing in again, and a restart, keep the identity.
    DeleteServer();
    EXPECT_TRUE(Server().LogIn());
    EXPECT_EQ(Device::loadCurrent()->deviceId(), first);
    Server().SignOut();
    DeleteServer();
    SignIn();
    const std::string second = Device::loadCurrent()->deviceId();
    EXPECT_TRUE(IsOwnDeviceId(second)) << second;
    EXPECT_NE(second, first) << "a new registration is a new identity";
}

TEST_F(TQServerTest, ARecordRegisteredWithTheProgramVersionKeepsWorking) {
    Server();
    ColumnMap row{{"device_id", "1.0.0.27"}, {"device_name", "winmobile"}};
    Device old(row);
    ASSERT_NE(old.insert(), 0);
    SignIn();
    EXPECT_EQ(Device::loadCurrent()->deviceId(), "1.0.0.27");
    EXPECT_EQ(Device::loadCurrent()->email(), "demo@example.com");
}

}  // namespace
}  // namespace servertest
