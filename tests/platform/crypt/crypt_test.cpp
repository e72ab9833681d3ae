// Sealing secrets under the per-user key file.

#include "platform/crypt/crypt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "tests/support/temp_folder.h"

namespace {

// Each test gets a fresh temporary data home, so the key file is absent at its start; TearDown
// clears the setting so no later test writes into a removed folder.
class CryptTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetDataHome(home_.path()); }
    void TearDown() override { platform::SetDataHome(""); }

    tqtest::TempFolder home_;
};

TEST_F(CryptTest, RoundTripMakesThePrivateKeyFileOnFirstUse) {
    const std::string path = platform::UserKeyFilePath();
    // The key file sits directly in the data home under a fixed name, and nothing has made it
    // before the first seal.
    EXPECT_EQ(path, home_.file("TQLogin.key"));
    EXPECT_FALSE(platform::FileExists(path));

    std::string params;
    std::string cipher;
    // The secret is 9 bytes ("secret " is seven, the é two in UTF-8), so a 9-byte cipher means
    // sealing adds no length to the text; everything else it needs travels in params.
    ASSERT_TRUE(platform::SealWithUserKey("secret \xc3\xa9", "Login", params, cipher));
    EXPECT_EQ(params.size(), platform::kSealParamsBytes);
    EXPECT_EQ(cipher.size(), 9u);
    EXPECT_EQ(cipher.find("secret"), std::string::npos);

    // The key made on first use must be readable and writable by its owner only and hold exactly
    // 32 bytes.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);

    std::string plain;
    // Opening must name the same purpose that sealing used.
    ASSERT_TRUE(platform::OpenWithUserKey(params, cipher, "Login", plain));
    EXPECT_EQ(plain, "secret \xc3\xa9");

    // The empty secret round-trips too.
    ASSERT_TRUE(platform::SealWithUserKey("", "Login", params, cipher));
    // An empty secret seals to an empty cipher, yet its params still open it.
    EXPECT_TRUE(cipher.empty());
    ASSERT_TRUE(platform::OpenWithUserKey(params, cipher, "Login", plain));
    EXPECT_EQ(plain, "");
}

TEST_F(CryptTest, EverySealTakesAFreshNonce) {
    std::string params1, cipher1, params2, cipher2;
    ASSERT_TRUE(platform::SealWithUserKey("same text", "p", params1, cipher1));
    ASSERT_TRUE(platform::SealWithUserKey("same text", "p", params2, cipher2));
    // Two seals of one text under one purpose must differ in the first kSealNonceBytes of params,
    // and therefore in the cipher.
    EXPECT_NE(params1.substr(0, platform::kSealNonceBytes),
              params2.substr(0, platform::kSealNonceBytes));
    EXPECT_NE(cipher1, cipher2);
}

TEST_F(CryptTest, AnyChangeOrAnotherPurposeIsRefused) {
    std::string params;
    std::string cipher;
    ASSERT_TRUE(platform::SealWithUserKey("password", "Login", params, cipher));
    std::string plain = "left over";

    EXPECT_FALSE(platform::OpenWithUserKey(params, cipher, "Device", plain));
    // A refused open clears the output rather than leaving its earlier contents.
    EXPECT_TRUE(plain.empty());
    // Flipping the low bit of any params byte, or the top bit of any cipher byte, must be refused;
    // the streamed index names the failing byte.
    for (std::size_t i = 0; i < params.size(); ++i) {
        std::string bad = params;
        bad[i] ^= 0x01;
        EXPECT_FALSE(platform::OpenWithUserKey(bad, cipher, "Login", plain)) << "params " << i;
    }
    for (std::size_t i = 0; i < cipher.size(); ++i) {
        std::string bad = cipher;
        bad[i] ^= 0x80;
        EXPECT_FALSE(platform::OpenWithUserKey(params, bad, "Login", plain)) << "cipher " << i;
    }
    EXPECT_FALSE(platform::OpenWithUserKey(params, cipher.substr(1), "Login", plain));
    EXPECT_FALSE(platform::OpenWithUserKey(params.substr(1), cipher, "Login", plain));
    EXPECT_FALSE(platform::OpenWithUserKey(params + "x", cipher, "Login", plain));
    // After all the refused attempts, the untouched pair still opens.
    EXPECT_TRUE(platform::OpenWithUserKey(params, cipher, "Login", plain));
}

TEST_F(CryptTest, ANewKeyCannotOpenOldSecretsAndOpeningNeverMakesAKey) {
    std::string params;
    std::string cipher;
    std::string plain;
    // Opening when no key file exists fails and must not create one.
    EXPECT_FALSE(platform::OpenWithUserKey(std::string(platform::kSealParamsBytes, 'x'), "abc",
                                           "Login", plain));
    EXPECT_FALSE(platform::FileExists(platform::UserKeyFilePath()));

    ASSERT_TRUE(platform::SealWithUserKey("password", "Login", params, cipher));
    // Losing the key file loses old secrets: the next seal makes a new key, and that key cannot
    // open what the old one sealed.
    ASSERT_TRUE(platform::DeleteFile(platform::UserKeyFilePath()));
    EXPECT_FALSE(platform::OpenWithUserKey(params, cipher, "Login", plain));
    std::string params2, cipher2;
    ASSERT_TRUE(platform::SealWithUserKey("other", "Login", params2, cipher2));
    EXPECT_FALSE(platform::OpenWithUserKey(params, cipher, "Login", plain));
}

TEST_F(CryptTest, ADamagedKeyFileIsNeitherUsedNorReplaced) {
    const std::string path = platform::UserKeyFilePath();
    // A key file of the wrong length, 5 bytes here and 33 below, makes sealing fail with both
    // outputs left empty, and the file is not overwritten.
    ASSERT_TRUE(platform::WriteFileAtomically(path, "short", 0600));
    std::string params;
    std::string cipher;
    EXPECT_FALSE(platform::SealWithUserKey("password", "Login", params, cipher));
    EXPECT_TRUE(params.empty());
    EXPECT_TRUE(cipher.empty());
    std::string contents;
    ASSERT_TRUE(platform::ReadWholeFile(path, contents));
    EXPECT_EQ(contents, "short");

    ASSERT_TRUE(platform::WriteFileAtomically(path, std::string(33, 'k'), 0600));
    EXPECT_FALSE(platform::SealWithUserKey("password", "Login", params, cipher));
}

}  // namespace

namespace {

TEST(RandomHexTest, GivesLowercaseHexOfTheAskedLengthAndNeverTheSameTwice) {
    const std::string first = platform::RandomHex(16);
    const std::string second = platform::RandomHex(16);
    // RandomHex(n) gives 2n characters, two per byte: 16 bytes make 32, and 0 makes the empty
    // string.
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    EXPECT_NE(first, second);
    EXPECT_EQ(platform::RandomHex(0), "");
}

}  // namespace
