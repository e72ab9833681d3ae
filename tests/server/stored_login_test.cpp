// The stored login: the "Login" value sealed under the user's key.

#include "server/stored_login.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/platform_utils_registry.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/crypt/crypt.h"
#include "platform/registry/registry_store.h"
#include "server/service_endpoints.h"
#include "tests/support/temp_folder.h"

namespace {

// Reads four little-endian bytes at offset, highest first: bytes 3A 00 00 00 give 58. The caller
// must keep offset + 4 within data.
std::uint32_t LengthAt(const std::string& data, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(data[offset + static_cast<size_t>(i)]);
    }
    return value;
}

// Appends value as four little-endian bytes, the layout LengthAt reads back.
void PutLength(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

class StoredLoginTest : public ::testing::Test {
protected:
    // Sets the data home to the test's temporary folder for the test's length and clears it
    // afterwards.
    void SetUp() override { platform::SetDataHome(home_.path()); }
    void TearDown() override { platform::SetDataHome(""); }

    // Returns the raw Login bytes, or an empty string when the read fails, as for a missing value.
    std::string RawValue() {
        BYTE buffer[8192];
        DWORD size = sizeof buffer;
        if (RegGetBinary(HKEY_CURRENT_USER, kServiceSettingsKey, L"Login", buffer, &size) !=
            ERROR_SUCCESS) {
            return "";
        }
        return std::string(reinterpret_cast<char*>(buffer), size);
    }
    // Writes arbitrary bytes as the Login value, bypassing SaveLoginCredentials, to feed Load
    // damaged data.
    void WriteRaw(const std::string& value) {
        ASSERT_EQ(RegSetBinary(HKEY_CURRENT_USER, kServiceSettingsKey, L"Login",
                               reinterpret_cast<const BYTE*>(value.data()),
                               static_cast<DWORD>(value.size())),
                  ERROR_SUCCESS);
    }
    bool Load() { return LoadLoginCredentials(email_, password_); }

    platform::ScopedMemoryRegistry registry_;
    tqtest::TempFolder home_;
    // The outputs start non-empty so the tests can see a refused load clear them.
    std::wstring email_ = L"left over";
    std::wstring password_ = L"left over";
};

TEST_F(StoredLoginTest, RoundTripKeepsTheLayoutAndNoClearText) {
    ASSERT_EQ(SaveLoginCredentials(L"reader@example.com", L"p\u00e4ss \U0001F511"),
              LoginSaveResult::Saved);
    const std::string value = RawValue();
    ASSERT_GE(value.size(), 8u);
    // The value reads as: a length equal to kSealParamsBytes, that many parameter bytes, a second
    // length, then that many sealed bytes.
    EXPECT_EQ(LengthAt(value, 0), platform::kSealParamsBytes);
    const std::uint32_t cipherLength = LengthAt(value, 4 + platform::kSealParamsBytes);
    // E, 18 characters of e-mail, P, 7 UTF-16 units of password.
    EXPECT_EQ(cipherLength, 4u + 36u + 4u + 14u);
    EXPECT_EQ(value.size(), 8 + platform::kSealParamsBytes + cipherLength);
    // The e-mail in UTF-16 must not show through (a literal would stop at its first NUL).
    EXPECT_EQ(value.find(std::string("r\0e\0a\0d", 7)), std::string::npos);

    ASSERT_TRUE(Load());
    EXPECT_EQ(email_, L"reader@example.com");
    EXPECT_EQ(password_, L"p\u00e4ss \U0001F511");

    // Every save takes a fresh nonce.
    ASSERT_EQ(SaveLoginCredentials(L"reader@example.com", L"p\u00e4ss \U0001F511"),
              LoginSaveResult::Saved);
    EXPECT_NE(RawValue(), value);
}

TEST_F(StoredLoginTest, AnEmptyPasswordIsStoredAsNothing) {
    ASSERT_EQ(SaveLoginCredentials(L"reader@example.com", L""), LoginSaveResult::Saved);
    // 4 + 36 + 4: the empty password leaves only its zero length field.
    EXPECT_EQ(LengthAt(RawValue(), 4 + platform::kSealParamsBytes), 4u + 36u + 4u);
    ASSERT_TRUE(Load());
    EXPECT_EQ(email_, L"reader@example.com");
    EXPECT_EQ(password_, L"");
}

TEST_F(StoredLoginTest, TextsUpToTheDialogLimitFitAndLongerOnesAreRefused) {
    // Each of these characters becomes a surrogate pair in UTF-16, so this is the largest record a
    // permitted text can make.
    const std::wstring longest(kMaxLoginChars, L'\U0001F511');
    ASSERT_EQ(SaveLoginCredentials(longest, longest), LoginSaveResult::Saved);
    ASSERT_TRUE(Load());
    EXPECT_EQ(email_, longest);
    EXPECT_EQ(password_, longest);

    EXPECT_EQ(SaveLoginCredentials(std::wstring(kMaxLoginChars + 1, L'a'), L"x"),
              LoginSaveResult::TooLong);
    EXPECT_EQ(SaveLoginCredentials(L"x", std::wstring(kMaxLoginChars + 1, L'a')),
              LoginSaveResult::TooLong);
    // The refused save left the earlier value alone.
    ASSERT_TRUE(Load());
    EXPECT_EQ(email_, longest);
}

TEST_F(StoredLoginTest, MissingTamperedOrTruncatedValuesAreRefused) {
    EXPECT_FALSE(Load());
    EXPECT_TRUE(email_.empty());
    ASSERT_EQ(SaveLoginCredentials(L"reader@example.com", L"secret"), LoginSaveResult::Saved);
    const std::string value = RawValue();
    // Flips bit 0x04 in each byte in turn (length fields, parameters and sealed bytes alike); each
    // load must fail and leave both outputs empty.
    for (std::size_t i = 0; i < value.size(); ++i) {
        std::string bad = value;
        bad[i] ^= 0x04;
        WriteRaw(bad);
        EXPECT_FALSE(Load()) << "byte " << i;
        EXPECT_TRUE(email_.empty());
        EXPECT_TRUE(password_.empty());
    }
    // Every shorter prefix, the empty value included, is refused.
    for (std::size_t length = 0; length < value.size(); ++length) {
        WriteRaw(value.substr(0, length));
        EXPECT_FALSE(Load()) << "length " << length;
    }
    WriteRaw(value + "x");
    EXPECT_FALSE(Load());
    // 64 KiB of filler is refused too.
    WriteRaw(std::string(64 * 1024, 'x'));
    EXPECT_FALSE(Load());
    WriteRaw(value);
    EXPECT_TRUE(Load());
    // Deleting succeeds both times; the second finds no value and still reports true.
    EXPECT_TRUE(DeleteLoginCredentials());
    EXPECT_FALSE(Load());
    EXPECT_TRUE(DeleteLoginCredentials());
}

TEST_F(StoredLoginTest, PlainRecordLengthsAreCheckedAfterOpening) {
    // Seals a hand-built plain record with ProtectBlob, so the seal opens and only the checks on
    // the opened record can refuse it.
    auto sealed = [](const std::string& plain) {
        std::string value;
        EXPECT_TRUE(ProtectBlob(plain, value));
        return value;
    };
    std::string hugeEmail;
    // A length of 0x7FFFFFFF, far past the two bytes that follow.
    PutLength(hugeEmail, 0x7FFFFFFF);
    hugeEmail += "a\0";
    std::string oddEmail;
    // Three bytes cannot be whole UTF-16 units.
    PutLength(oddEmail, 3);
    oddEmail += std::string("abc", 3);
    PutLength(oddEmail, 0);
    std::string tooManyCharacters;
    // 512 bytes are 256 UTF-16 units, more than a stored login accepts.
    PutLength(tooManyCharacters, 2 * 256);
    tooManyCharacters += std::string(2 * 256, 'a');
    PutLength(tooManyCharacters, 0);
    std::string trailingBytes;
    PutLength(trailingBytes, 2);
    trailingBytes += std::string("a\0", 2);
    PutLength(trailingBytes, 0);
    // Two bytes remain after the password record, so the record is longer than its fields.
    trailingBytes += "zz";
    for (const std::string& plain : {hugeEmail, oddEmail, tooManyCharacters, trailingBytes}) {
        WriteRaw(sealed(plain));
        EXPECT_FALSE(Load());
    }
    std::string good;
    // The smallest good record: the e-mail "a" as one UTF-16 unit and an empty password.
    PutLength(good, 2);
    good += std::string("a\0", 2);
    PutLength(good, 0);
    WriteRaw(sealed(good));
    ASSERT_TRUE(Load());
    EXPECT_EQ(email_, L"a");
}

TEST_F(StoredLoginTest, WithoutTheKeyFileNothingIsReadAndAFreshKeyCannotOpenIt) {
    ASSERT_EQ(SaveLoginCredentials(L"reader@example.com", L"secret"), LoginSaveResult::Saved);
    ASSERT_TRUE(platform::DeleteFile(platform::UserKeyFilePath()));
    EXPECT_FALSE(Load());
    // The failed load made no new key file in place of the deleted one.
    EXPECT_FALSE(platform::FileExists(platform::UserKeyFilePath()));
}

// The dialog says why a login it signed in with was not kept; nothing half-written is left.
TEST_F(StoredLoginTest, AFailedSaveSaysWhyAndKeepsTheEarlierValue) {
    ASSERT_EQ(SaveLoginCredentials(L"first@example.com", L"one"), LoginSaveResult::Saved);
    const std::string before = RawValue();

    // A key file that holds no key is left alone rather than replaced.
    std::string key;
    ASSERT_TRUE(platform::ReadWholeFile(platform::UserKeyFilePath(), key));
    // A key file of five bytes holds no usable key, so the save reports NoKey and the stored value
    // stays as it was.
    ASSERT_TRUE(platform::WriteFileAtomically(platform::UserKeyFilePath(), "short"));
    EXPECT_EQ(SaveLoginCredentials(L"second@example.com", L"two"), LoginSaveResult::NoKey);
    EXPECT_EQ(RawValue(), before);
    // The real key goes back before the next step.
    ASSERT_TRUE(platform::WriteFileAtomically(platform::UserKeyFilePath(), key));

    // Settings kept in a file that cannot be written (its folder is a plain file).
    ASSERT_TRUE(platform::WriteFileAtomically(home_.file("blocked"), "x"));
    // The store's file would lie inside "blocked", which is a plain file, so it cannot be written.
    platform::RegistryStore unwritable([this] { return home_.file("blocked/registry.txt"); },
                                       nullptr);
    {
        // Inside this block registry writes go to the unwritable store; the block ends before Load
        // reads the earlier value again.
        platform::ScopedRegistryStore scope(unwritable);
        EXPECT_EQ(SaveLoginCredentials(L"second@example.com", L"two"),
                  LoginSaveResult::CannotWrite);
    }
    ASSERT_TRUE(Load());
    EXPECT_EQ(email_, L"first@example.com");

    for (LoginSaveResult failure :
         {LoginSaveResult::TooLong, LoginSaveResult::NoKey, LoginSaveResult::CannotWrite}) {
        // Every failure result has a text the dialog can show; Saved has an empty one.
        EXPECT_STRNE(LoginSaveResultText(failure), "");
    }
    EXPECT_STREQ(LoginSaveResultText(LoginSaveResult::Saved), "");
}

}  // namespace
