// The update check: the description rules as a table, then the check against the stand-in.

#include "server/update_check.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/text.h"
#include "platform/base/version.h"
#include "platform/inet/inet.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "server/service_endpoints.h"
#include "tests/support/standin_suite.h"

namespace {

// A found release is expected in the same folder as this file, with the file name replaced by the
// release name.
const std::wstring kVersionUrl = L"https://updates.example.com/tq/ver.txt";
// Each case starts with this value in the URL, so a case that expects kKept shows the URL was left
// untouched.
const std::wstring kKept = L"https://updates.example.com/tq/TQQuillet_9.9.9.9.cab";

// A newer named release gives 1 and the folder plus the name. An equal or older one gives 0 and an
// empty URL. A body that names no release, or is not a plain file name, gives 0 and keeps the URL.
TEST(UpdateDescription, VersionCases) {
    const std::string longName = "TQQuillet_1.0.0.28" + std::string(278, '0') + ".cab";
    ASSERT_EQ(longName.size(), 300u);
    const struct {
        std::string body;
        const wchar_t* program;
        int result;
        std::wstring url;  // the update URL afterwards (kKept: left as it was)
    } cases[] = {
        {"TQQuillet_1.0.0.27.cab", L"1.0.0.27", 0, L""},
        {"TQQuillet_1.0.0.28.cab", L"1.0.0.27", 1,
         L"https://updates.example.com/tq/TQQuillet_1.0.0.28.cab"},
        {"TQQuillet_1.0.0.26.cab", L"1.0.0.27", 0, L""},
        // Parts are numbers: a text comparison gets both of these wrong.
        {"TQQuillet_1.0.0.100.cab", L"1.0.0.27", 1,
         L"https://updates.example.com/tq/TQQuillet_1.0.0.100.cab"},
        {"TQQuillet_1.0.0.3.cab", L"1.0.0.27", 0, L""},
        {"TQQuillet_1.10.0.0.cab", L"1.9.0.0", 1,
         L"https://updates.example.com/tq/TQQuillet_1.10.0.0.cab"},
        {"TQQuillet_1.0.0.027.cab", L"1.0.0.27", 0, L""},
        {"TQQuillet_1.1.cab", L"1.0.0.27", 1, L"https://updates.example.com/tq/TQQuillet_1.1.cab"},
        {"TQ_1.0.0.99999999999999999999.cab", L"1.0.0.27", 1,
         L"https://updates.example.com/tq/TQ_1.0.0.99999999999999999999.cab"},
        {"TQQuillet_1.0.0.28.cab\n", L"1.0.0.27", 1,
         L"https://updates.example.com/tq/TQQuillet_1.0.0.28.cab"},
        {" TQQuillet_1.0.0.28.cab\r\n", L"1.0.0.27", 1,
         L"https://updates.example.com/tq/TQQuillet_1.0.0.28.cab"},
        {"TQQuillet_1.0.0.28.cab", L"", 1,
         L"https://updates.example.com/tq/TQQuillet_1.0.0.28.cab"},
        // No release named: the URL of the last check stands.
        {"TQQuillet-1.0.0.28.cab", L"1.0.0.27", 0, kKept},
        {"_1.0.0.28.cab", L"1.0.0.27", 0, kKept},
        {"TQQuillet_1", L"1.0.0.27", 0, kKept},
        {"TQQuillet_.cab", L"1.0.0.27", 0, kKept},
        {"TQQuillet_1.0.beta.cab", L"1.0.0.27", 0, kKept},
        {"", L"1.0.0.27", 0, kKept},
        {longName, L"1.0.0.27", 0, kKept},
        // Not a plain file name: never part of an address the shell opens.
        {"../../x_9.0.cab", L"1.0.0.27", 0, kKept},
        {"x_9.0.cab?\" & rm", L"1.0.0.27", 0, kKept},
        {"a b_9.0.cab", L"1.0.0.27", 0, kKept},
        {"x_9.0.cab\nsecond line", L"1.0.0.27", 0, kKept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        std::wstring url = kKept;
        EXPECT_EQ(EvaluateUpdateDescription(c.body, kVersionUrl, c.program, url), c.result);
        EXPECT_EQ(url, c.url);
    }
}

// With 300 characters in the folder name, the result must hold the whole address without being
// cut.
TEST(UpdateDescription, AnUpdateUrlLongerThanTheOldBufferIsWhole) {
    const std::wstring folder = L"https://updates.example.com/" + std::wstring(300, L'f');
    std::wstring url;
    // "ver.txt" is replaced by the release name as the last path segment.
    EXPECT_EQ(EvaluateUpdateDescription("TQ_2.0.cab", folder + L"/ver.txt", L"1.0", url), 1);
    EXPECT_EQ(url, folder + L"/TQ_2.0.cab");
}

// Runs CheckForUpdate against the local service. VersionUrl is set in an in-memory registry, and
// the program version is fixed at 1.0.0.27.
class UpdateCheckTest : public tqtest::StandinSuite {
protected:
    void SetUp() override {
        StandinSuite::SetUp();
        // If the service failed to start, the rest of SetUp is skipped.
        if (HasFatalFailure()) {
            return;
        }
        RegistrySetString(HKEY_CURRENT_USER, kServiceSettingsKey, L"VersionUrl",
                          platform::Utf8ToWide(standin_->HttpsUrl("/version/ver.txt")).c_str());
    }

    std::wstring Folder() const { return platform::Utf8ToWide(standin_->HttpsUrl("/version")); }

    // Declared as a member, so it exists before SetUp writes VersionUrl. The registry writes
    // therefore go to memory.
    platform::ScopedMemoryRegistry registry_;
    platform::ScopedVersionBlock version_{platform::VersionBlock{{1, 0, 0, 27}}};
};

TEST_F(UpdateCheckTest, ANewerReleaseGivesItsAddressAnEqualOneEmptiesIt) {
    ASSERT_TRUE(standin_->Command("version TQQuillet_1.0.0.100.cab"));
    std::wstring url;
    // 100 is newer than 27 when compared as numbers, so the address of the release is returned.
    EXPECT_EQ(CheckForUpdate(url), 1);
    EXPECT_EQ(url, Folder() + L"/TQQuillet_1.0.0.100.cab");
    ASSERT_TRUE(standin_->Command("version TQQuillet_1.0.0.27.cab"));
    // A release equal to the program's version gives 0 and clears the URL found by the previous
    // check.
    EXPECT_EQ(CheckForUpdate(url), 0);
    EXPECT_EQ(url, L"");
}

// An error status, a 5000-zero name and a missing VersionUrl each give 0 and leave the URL as it
// was.
TEST_F(UpdateCheckTest, AnErrorReplyNoAddressOrAnOverlongBodyChangeNothing) {
    ASSERT_TRUE(standin_->Command("version TQQuillet_1.0.0.28.cab"));
    ASSERT_TRUE(standin_->Command("fault /version/ver.txt status=404 times=1"));
    std::wstring url = kKept;
    // The 404 reply is delivered only once (times=1), so the next command's version is served
    // again.
    EXPECT_EQ(CheckForUpdate(url), 0);  // the error page is not read as a release name
    EXPECT_EQ(url, kKept);

    ASSERT_TRUE(standin_->Command("version TQQuillet_1.0.0.28" + std::string(5000, '0') + ".cab"));
    EXPECT_EQ(CheckForUpdate(url), 0);
    EXPECT_EQ(url, kKept);

    ASSERT_TRUE(standin_->Command("version TQQuillet_1.0.0.28.cab"));
    // Without VersionUrl there is no address to check, so the result is 0 and the URL is kept.
    RegistryDeleteValue(HKEY_CURRENT_USER, kServiceSettingsKey, L"VersionUrl");
    EXPECT_EQ(CheckForUpdate(url), 0);
    EXPECT_EQ(url, kKept);
}

TEST_F(UpdateCheckTest, AnAbortedCheckChangesNothing) {
    ASSERT_TRUE(standin_->Command("version TQQuillet_1.0.0.28.cab"));
    ASSERT_TRUE(standin_->Command("fault /version/ver.txt delay=20"));
    // The abort event is created already set, and the reply is delayed 20 s, so the check must end
    // with 0 and leave the URL as it was.
    const platform::Event abort = platform::Event::Create(platform::Event::Mode::ManualReset, true);
    std::wstring url = kKept;
    EXPECT_EQ(CheckForUpdate(url, abort), 0);
    EXPECT_EQ(url, kKept);
}

}  // namespace
