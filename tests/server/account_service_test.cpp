// Sign-in, device registration and sign-out against the local service stand-in.

#include "server/account_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/crypt/crypt.h"
#include "platform/inet/inet.h"
#include "platform/registry/registry_store.h"
#include "server/client_api.h"
#include "server/protected_password.h"
#include "server/service_endpoints.h"
#include "server/service_results.h"
#include "server/wininet_http_client.h"
#include "store/device.h"
#include "store/sync_journal.h"
#include "tests/server/standin_services.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kEmail = "demo@example.com";
const std::string kPassword = "quillet";

class AccountServiceTest : public ::testing::Test {
protected:
    // The order matters. The data home is set first so the database and key files land in the temp
    // folder. The services are pointed at tqtest::SharedStandin before initialize. initialize
    // receives the client that every later AccountService call sends through.
    void SetUp() override {
        ASSERT_TRUE(tqtest::SharedStandin().ok());
        platform::SetDataHome(home_.path());
        tqtest::PointServicesAtStandin();
        client_ = std::make_unique<WinInetHttpClient>();
        ASSERT_EQ(ClientApi::initialize(home_.file("TQ.db3"), client_.get(), "winmobile",
                                        "1.0.0.27", "UJ37127635"),
                  RC_OK);
    }
    // clear resets the shared service's accounts and pending faults so the next test starts clean.
    // ClientApi is shut down before the client it points at is destroyed.
    void TearDown() override {
        tqtest::SharedStandin().Command("clear");
        ClientApi::shutdown();
        client_.reset();
        platform::SetDataHome("");
    }

    // registerDevice must succeed first. The result of signInAndStore is returned so tests can
    // ASSERT on the full registration.
    ResultCode Register() {
        EXPECT_EQ(AccountService::registerDevice("1.0.0.27", "winmobile"), RC_OK);
        return AccountService::signInAndStore(kEmail, kPassword, "1.0.0.27", "winmobile");
    }

    platform::ScopedMemoryRegistry registry_;
    tqtest::TempFolder home_;
    std::unique_ptr<WinInetHttpClient> client_;
};

// After a successful sign-in, the client keeps the account service URL, and the WinINet cookie
// store holds the session cookie for that URL.
TEST_F(AccountServiceTest, SignInKeepsTheSessionUrlAndItsCookies) {
    ASSERT_EQ(AccountService::signIn(kEmail, kPassword), RC_OK);
    EXPECT_EQ(client_->sessionUrl(), AccountServiceUrl());
    wchar_t cookies[512];
    DWORD size = 512;
    ASSERT_TRUE(platform::InternetGetCookieW(platform::Utf8ToWide(AccountServiceUrl()).c_str(),
                                             nullptr, cookies, &size));
    EXPECT_NE(std::wstring(cookies).find(L"pds%5Fsess="), std::wstring::npos);
}

// Each fault command with times=1 affects only the next request. A 500 maps to
// RC_HTTP_SERVER_ERROR, a 204 to RC_AUTH_FAILED and a dropped connection to RC_NETWORK_ERROR. The
// final RC_OK shows that every fault was used up.
TEST_F(AccountServiceTest, RefusalsAndFailuresComeBackAsTheirResults) {
    EXPECT_EQ(AccountService::signIn(kEmail, "wrong"), RC_AUTH_FAILED);
    EXPECT_EQ(AccountService::signIn("nobody@example.com", kPassword), RC_AUTH_FAILED);
    ASSERT_TRUE(tqtest::SharedStandin().Command("fault /services/service.aspx status=500 times=1"));
    EXPECT_EQ(AccountService::signIn(kEmail, kPassword), RC_HTTP_SERVER_ERROR);
    ASSERT_TRUE(tqtest::SharedStandin().Command("fault /services/service.aspx status=204 times=1"));
    EXPECT_EQ(AccountService::signIn(kEmail, kPassword), RC_AUTH_FAILED);
    ASSERT_TRUE(tqtest::SharedStandin().Command("fault /services/service.aspx drop=1 times=1"));
    EXPECT_EQ(AccountService::signIn(kEmail, kPassword), RC_NETWORK_ERROR);
    EXPECT_EQ(AccountService::signIn(kEmail, kPassword), RC_OK);
}

// Before registration, a stored sign-in answers RC_NOT_REGISTERED. After it, the password is
// sealed. The plaintext appears neither in the device record nor anywhere in the raw database
// file, but UnprotectPassword recovers it.
TEST_F(AccountServiceTest, FirstSignInRegistersTheDeviceWithThePasswordSealed) {
    EXPECT_FALSE(AccountService::isDeviceRegistered());
    EXPECT_EQ(AccountService::signInStored(), RC_NOT_REGISTERED);
    ASSERT_EQ(Register(), RC_OK);
    EXPECT_TRUE(AccountService::isDeviceRegistered());
    EXPECT_EQ(AccountService::getEmail(), kEmail);

    const auto device = Device::loadCurrent();
    EXPECT_EQ(device->deviceId(), "1.0.0.27");
    EXPECT_EQ(device->deviceName(), "winmobile");
    EXPECT_EQ(device->email(), kEmail);
    EXPECT_FALSE(device->password().empty());
    EXPECT_EQ(device->password().find(kPassword), std::string::npos);
    std::string password;
    ASSERT_TRUE(UnprotectPassword(device->password(), password));
    EXPECT_EQ(password, kPassword);
    std::string database;
    ASSERT_TRUE(platform::ReadWholeFile(home_.file("TQ.db3"), database));
    EXPECT_EQ(database.find(kPassword), std::string::npos);

    EXPECT_EQ(AccountService::signInStored(), RC_OK);
    // Once a device is registered, registering it again under another id is refused.
    EXPECT_EQ(AccountService::registerDevice("other", "other"), RC_STORE_REFUSED);
}

// The accepted ids have exactly four dot-separated all-digit parts. "1.0.0.999999" is rejected
// while four-digit parts pass, so long parts are refused too.
TEST(SharedDeviceIdTest, OnlyAProgramVersionIsTheIdOlderReleasesShared) {
    const struct {
        const char* id;
        bool shared;
    } cases[] = {
        {"1.0.0.27", true},       {"1.0.0.26", true},
        {"10.20.300.4000", true}, {"1.0.27", false},
        {"1.0.0.27.1", false},    {"1.0.0.", false},
        {".1.0.0", false},        {"1..0.27", false},
        {"1.0.0.2a", false},      {"", false},
        {"UJ37127635", false},    {"0123456789abcdef0123456789abcdef", false},
        {"1.0.0.999999", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountService::isSharedDeviceId(c.id), c.shared) << c.id;
    }
    // A fresh id is 32 characters, never matches the shared form, and differs on each call.
    const std::string own = AccountService::newDeviceId();
    EXPECT_EQ(own.size(), 32u);
    EXPECT_FALSE(AccountService::isSharedDeviceId(own));
    EXPECT_NE(own, AccountService::newDeviceId());
}

TEST_F(AccountServiceTest, TheNextStoredSignInReplacesAnIdOlderReleasesShared) {
    ASSERT_EQ(Register(), RC_OK);
    ASSERT_EQ(Device::loadCurrent()->deviceId(), "1.0.0.27");
    ASSERT_EQ(AccountService::signInStored(), RC_OK);
    const auto device = Device::loadCurrent();
    const std::string own = device->deviceId();
    EXPECT_EQ(own.size(), 32u) << own;
    EXPECT_EQ(device->email(), kEmail);
    ASSERT_EQ(AccountService::signInStored(), RC_OK);
    EXPECT_EQ(Device::loadCurrent()->deviceId(), own) << "an own id is kept";
}

// These steps change the password at the service and then sign in again. The same email stores its
// new password. A different email is refused while one is stored, and the stored account is left
// untouched.
TEST_F(AccountServiceTest, TheSameAccountUpdatesItsPasswordAndAnotherIsRefused) {
    ASSERT_TRUE(tqtest::SharedStandin().Command("account changer@example.com first"));
    ASSERT_EQ(AccountService::registerDevice("1.0.0.27", "winmobile"), RC_OK);
    ASSERT_EQ(
        AccountService::signInAndStore("changer@example.com", "first", "1.0.0.27", "winmobile"),
        RC_OK);
    // The password was changed at the service: the stored one no longer signs in.
    ASSERT_TRUE(tqtest::SharedStandin().Command("account changer@example.com second"));
    EXPECT_EQ(AccountService::signInStored(), RC_AUTH_FAILED);
    // The message is preset to "x" so that the later check proves a success overwrites it with "".
    std::string message = "x";
    ASSERT_EQ(AccountService::signInAndStore("changer@example.com", "second", "1.0.0.27",
                                             "winmobile", &message),
              RC_OK);
    EXPECT_EQ(message, "");
    EXPECT_EQ(AccountService::signInStored(), RC_OK);

    ASSERT_EQ(AccountService::signInAndStore(kEmail, kPassword, "1.0.0.27", "winmobile", &message),
              RC_STORE_REFUSED);
    EXPECT_NE(message.find("Sign out"), std::string::npos);
    EXPECT_EQ(Device::loadCurrent()->email(), "changer@example.com");

    // A refused sign-in stores nothing.
    EXPECT_EQ(AccountService::signInAndStore("changer@example.com", "wrong", "1.0.0.27",
                                             "winmobile", &message),
              RC_AUTH_FAILED);
    // A wrong password fills in a message, and the earlier stored credentials still sign in.
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(AccountService::signInStored(), RC_OK);
}

// A damaged user key file makes sealing fail. The call then answers RC_STORE_REFUSED with a
// message, and no email is left stored.
TEST_F(AccountServiceTest, CredentialsThatCannotBeSealedAreNotReportedAsStored) {
    ASSERT_TRUE(platform::WriteFileAtomically(platform::UserKeyFilePath(), "damaged", 0600));
    std::string message;
    EXPECT_EQ(AccountService::signInAndStore(kEmail, kPassword, "1.0.0.27", "winmobile", &message),
              RC_STORE_REFUSED);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(Device::loadCurrent()->email(), "");
}

// Two ways the stored password can fail to open: changing one character of the sealed text, and
// text that is not valid base64. Each makes the stored sign-in answer RC_AUTH_FAILED rather than
// sending anything.
TEST_F(AccountServiceTest, AStoredPasswordThatCannotBeOpenedRefusesTheSignIn) {
    ASSERT_EQ(Register(), RC_OK);
    auto device = Device::loadCurrent();
    std::string damaged = device->password();
    damaged[5] = damaged[5] == 'A' ? 'B' : 'A';
    device->setPassword(damaged);
    ASSERT_EQ(device->save(), RC_OK);
    EXPECT_EQ(AccountService::signInStored(), RC_AUTH_FAILED);
    device->setPassword("not base64!");
    ASSERT_EQ(device->save(), RC_OK);
    EXPECT_EQ(AccountService::signInStored(), RC_AUTH_FAILED);
}

// Signing out without a registered device answers RC_NOT_REGISTERED, both at the start and after a
// successful sign-out. A sign-out clears the email and leaves the journal query with no items.
TEST_F(AccountServiceTest, SignOutRemovesTheAccountAndEmptiesTheJournal) {
    EXPECT_EQ(AccountService::signOut(), RC_NOT_REGISTERED);
    ASSERT_EQ(Register(), RC_OK);
    ASSERT_EQ(SyncJournal::add(9, 1, "srv", 1, 2, false, false, 0, "data"), RC_OK);
    EXPECT_EQ(AccountService::signOut(), RC_OK);
    EXPECT_FALSE(AccountService::isDeviceRegistered());
    EXPECT_EQ(AccountService::getEmail(), "");
    std::vector<std::unique_ptr<SyncItem>> items;
    SyncJournal::query(0, 2, 2, 1, 0, 3, 0, items);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(AccountService::signOut(), RC_NOT_REGISTERED);
}

// initialize refuses a null client, and it refuses an empty fourth argument even with a client. In
// both cases no HttpClient instance is installed, so nothing can be sent.
TEST_F(AccountServiceTest, WithoutAnHttpClientNothingIsSent) {
    ClientApi::shutdown();
    client_.reset();
    ASSERT_EQ(HttpClient::instance(), nullptr);
    WinInetHttpClient unused;
    ASSERT_EQ(ClientApi::initialize(home_.file("TQ.db3"), nullptr, "winmobile", "1", "d"),
              RC_INVALID_ARGUMENT);
    ASSERT_EQ(ClientApi::initialize(home_.file("TQ.db3"), &unused, "winmobile", "", "d"),
              RC_INVALID_ARGUMENT);
    EXPECT_EQ(HttpClient::instance(), nullptr);
}

}  // namespace
