// The session server's side of synchronisation: the device's own sync identity and the end
// status that tells the window how the synchronisation went.

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "server/server_messages.h"
#include "server/tq_server.h"
#include "store/device.h"
#include "store/product.h"
#include "tests/server/standin_services.h"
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

// A sync asked for once the running one has reported its end (the worker still in it) is a
// new one, and the ending one does not let a third queue beside it.
TEST_F(TQServerTest, ASyncAskedForAsTheLastOneEndsRunsAnewAndOnce) {
    SignIn();
    TheFakeSync().HoldEnd();
    ASSERT_TRUE(Server().QueueSync(window_));
    ASSERT_TRUE(TheFakeSync().AwaitHeldAtEnd());
    TheFakeSync().Block();
    EXPECT_TRUE(Server().QueueSync(window_));
    EXPECT_TRUE(Server().HasPendingRequests());
    TheFakeSync().ReleaseEnd();
    EXPECT_EQ(AwaitFinal(WM_SYNC_STATUS).wParam, 2u);

    // The new one runs; asking again joins it.
    ASSERT_TRUE(TheFakeSync().AwaitRunning(2));
    EXPECT_TRUE(Server().QueueSync(window_));
    EXPECT_FALSE(Server().HasPendingRequests());
    TheFakeSync().Release();
    EXPECT_EQ(AwaitFinal(WM_SYNC_STATUS).wParam, 2u);
    EXPECT_EQ(TheFakeSync().calls.load(), 2);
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

TEST_F(TQServerTest, ARecordRegisteredWithTheProgramVersionGetsAnIdentityOfItsOwn) {
    // What an older release wrote: the program version as the device id.
    Server();
    ColumnMap row{{"device_id", "1.0.0.27"}, {"device_name", "winmobile"}};
    Device old(row);
    ASSERT_NE(old.insert(), 0);
    SignIn();
    const std::string own = Device::loadCurrent()->deviceId();
    EXPECT_TRUE(IsOwnDeviceId(own)) << own;
    EXPECT_EQ(Device::loadCurrent()->email(), "demo@example.com");
    DeleteServer();
    EXPECT_TRUE(Server().LogIn());
    EXPECT_EQ(Device::loadCurrent()->deviceId(), own);
}

// Two installations of one program version on one account, each with a data home of its own,
// synchronising in turns against the stand-in with the real synchronisation.
class TwoDevicesTest : public TQServerTest {
protected:
    void SetUp() override {
        TQServerTest::SetUp();
        TQServer::SetLockerOperations(LockerOperations());
        email_ = "two-devices-" + std::to_string(::getpid()) + "@example.com";
        ASSERT_TRUE(tqtest::SharedStandin().Command("account " + email_ + " " + kPassword));
    }

    // Ends the running installation (its last synchronisation included) and starts the one of
    // `home`, signed in.
    void Use(tqtest::TempFolder& home) {
        DeleteServer();
        platform::SetDataHome(home.path());
        ASSERT_TRUE(platform::EnterDataHome());
        ASSERT_TRUE(Server().LogIn(platform::Utf8ToWide(email_), platform::Utf8ToWide(kPassword)))
            << Server().LastSignInMessage();
    }
    void Sync() {
        ASSERT_TRUE(Server().QueueSync(window_));
        const Posted end = AwaitFinal(WM_SYNC_STATUS);
        EXPECT_EQ(end.wParam, 2u);
        EXPECT_EQ(end.lParam, static_cast<LPARAM>(RC_OK));
    }
    std::string Position() {
        std::unique_ptr<Product> product = Product::findByEan(kBook);
        return product ? Server().GetReadingPosition(product.get()) : "<no book>";
    }
    std::vector<std::string> Log(const std::string& what, const std::string& device) {
        std::string answer;
        EXPECT_TRUE(tqtest::SharedStandin().Query(what + " " + email_ + " " + device, answer));
        std::istringstream words(answer);
        std::vector<std::string> entries;
        for (std::string word; words >> word;) {
            entries.push_back(word);
        }
        return entries;
    }

    static constexpr const char* kPassword = "both";
    static constexpr const char* kBook = "9781000000028";
    std::string email_;
    tqtest::TempFolder otherHome_;
};

TEST_F(TwoDevicesTest, APositionSavedOnOneReachesTheOtherWithoutSlowSyncsOrCopies) {
    const std::string position = "OEBPS/chapter2.xhtml#point(/1/4/9:5)";
    Use(home_);
    Sync();
    const std::string deviceA = Device::loadCurrent()->deviceId();
    {
        std::unique_ptr<Product> product = Product::findByEan(kBook);
        ASSERT_TRUE(product);
        ASSERT_TRUE(Server().SaveReadingPosition(product.get(), position));
    }
    Sync();

    Use(otherHome_);
    Sync();
    const std::string deviceB = Device::loadCurrent()->deviceId();
    EXPECT_NE(deviceA, deviceB);
    EXPECT_EQ(Position(), position);

    Use(home_);
    Sync();
    EXPECT_EQ(Position(), position);
    Use(otherHome_);
    Sync();
    EXPECT_EQ(Position(), position);
    DeleteServer();

    for (const std::string& device : {deviceA, deviceB}) {
        SCOPED_TRACE(device);
        const std::vector<std::string> exchanges = Log("sync-exchanges", device);
        ASSERT_GE(exchanges.size(), 4u);
        EXPECT_EQ(exchanges[0], "200>508") << "a new device starts with a slow sync";
        EXPECT_EQ(exchanges[1], "201>200");
        for (size_t i = 2; i < exchanges.size(); ++i) {
            EXPECT_EQ(exchanges[i], "200>200") << "exchange " << i + 1;
        }
        // Every service item is acknowledged once and every change of the device sent once.
        for (const char* what : {"sync-acks", "sync-sent"}) {
            std::vector<std::string> items;
            for (const std::string& entry : Log(what, device)) {
                items.push_back(entry.substr(entry.find(':') + 1));
            }
            for (size_t i = 0; i < items.size(); ++i) {
                for (size_t j = i + 1; j < items.size(); ++j) {
                    EXPECT_NE(items[i], items[j]) << what;
                }
            }
        }
    }
    EXPECT_EQ(Log("sync-sent", deviceA).size(), 1u);
    EXPECT_TRUE(Log("sync-sent", deviceB).empty());
}

TEST_F(TwoDevicesTest, TwoInstallationsSharingTheProgramVersionAsIdPartAtTheNextSignIn) {
    // Two phones registered by an older release: both under the program version, so the
    // service took them for one device and answered every exchange of either with 508.
    for (tqtest::TempFolder* home : {&home_, &otherHome_}) {
        Use(*home);
        auto device = Device::loadCurrent();
        device->setDeviceId("1.0.0.27");
        ASSERT_EQ(device->save(), RC_OK);
    }
    // Each signs in with its stored account at its next start, and they sync in turns.
    std::string ids[2];
    for (int round = 0; round < 3; ++round) {
        int which = 0;
        for (tqtest::TempFolder* home : {&home_, &otherHome_}) {
            DeleteServer();
            platform::SetDataHome(home->path());
            ASSERT_TRUE(platform::EnterDataHome());
            ASSERT_TRUE(Server().LogIn());
            Sync();
            const std::string id = Device::loadCurrent()->deviceId();
            EXPECT_TRUE(IsOwnDeviceId(id)) << id;
            if (round == 0) {
                ids[which] = id;
            }
            EXPECT_EQ(id, ids[which]) << "the new identity is kept";
            ++which;
        }
    }
    DeleteServer();
    EXPECT_NE(ids[0], ids[1]);
    for (const std::string& device : ids) {
        SCOPED_TRACE(device);
        const std::vector<std::string> exchanges = Log("sync-exchanges", device);
        ASSERT_GE(exchanges.size(), 4u);
        EXPECT_EQ(exchanges[0], "200>508") << "the service sees a new device once";
        EXPECT_EQ(exchanges[1], "201>200");
        for (size_t i = 2; i < exchanges.size(); ++i) {
            EXPECT_EQ(exchanges[i], "200>200") << "exchange " << i + 1;
        }
    }
}

}  // namespace
}  // namespace servertest
