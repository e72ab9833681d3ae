/*
 * Keeps the user's e-mail and password between runs as one sealed registry value.
 * SaveLoginCredentials packs both texts into a length-prefixed UTF-16LE record. ProtectBlob seals
 * that record with the user's key and frames the sealing parameters and the cipher text, each with
 * its own length. LoadLoginCredentials undoes each step and refuses anything whose sizes, framing
 * or seal do not check out. Buffers that held the plain record are wiped, and a failed load leaves
 * both outputs empty.
 */
#include "server/stored_login.h"

#include <cstdint>
#include <vector>

#include "foundation/platform_utils_registry.h"
#include "platform/base/text.h"
#include "platform/crypt/crypt.h"
#include "server/service_endpoints.h"

namespace {

constexpr const wchar_t* kLoginValue = L"Login";
// The same purpose text goes to both SealWithUserKey and OpenWithUserKey, so sealing and opening
// use one value.
constexpr const char* kPurpose = "TQ stored login";
// A UTF-16 character takes at most 4 bytes.
constexpr std::size_t kMaxTextBytes = kMaxLoginChars * 4;
// This is two 4-byte lengths plus both texts: with kMaxLoginChars at 255, kMaxTextBytes is 1020
// and this comes to 2048.
constexpr std::size_t kMaxPlainBytes = 8 + 2 * kMaxTextBytes;
// Two more lengths and the sealing parameters come before the cipher text, which under GCM is as
// long as the plain record, so the total is 2056 plus kSealParamsBytes.
constexpr std::size_t kMaxValueBytes = 8 + platform::kSealParamsBytes + kMaxPlainBytes;

// The low byte is written first, so 300 becomes 2C 01 00 00.
void PutLength(std::string& out, std::size_t length) {
    const auto value = static_cast<std::uint32_t>(length);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// Reads a length at `offset` and moves past it; false when the four bytes are not there.
bool TakeLength(std::string_view data, std::size_t& offset, std::size_t& length) {
    // The size is tested before the subtraction, so data.size() - 4 cannot wrap below zero for a
    // value shorter than four bytes.
    if (data.size() < 4 || offset > data.size() - 4) {
        return false;
    }
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(data[offset + static_cast<size_t>(i)]);
    }
    offset += 4;
    length = value;
    return true;
}

// Takes `length` bytes at `offset`; false when they are not all there.
bool TakeBytes(std::string_view data, std::size_t& offset, std::size_t length,
               std::string_view& bytes) {
    // The check compares against the remaining bytes, so offset plus length cannot overflow;
    // offset only ever advances by lengths that were already checked.
    if (length > data.size() - offset) {
        return false;
    }
    bytes = data.substr(offset, length);
    offset += length;
    return true;
}

void PutUtf16(std::string& out, std::wstring_view text) {
    std::u16string units = platform::WideToUtf16(text);
    // The length counts bytes, so "ab" is written as 04 00 00 00 followed by 61 00 62 00.
    PutLength(out, units.size() * 2);
    for (char16_t unit : units) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    std::fill(units.begin(), units.end(), u'\0');
}

bool TakeUtf16(std::string_view data, std::size_t& offset, std::wstring& text) {
    std::size_t length = 0;
    std::string_view bytes;
    // An odd byte count cannot hold whole UTF-16 units, and the cap is checked before any bytes
    // are taken.
    if (!TakeLength(data, offset, length) || length % 2 != 0 || length > kMaxTextBytes ||
        !TakeBytes(data, offset, length, bytes)) {
        return false;
    }
    std::u16string units;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    text = platform::Utf16ToWide(units);
    std::fill(units.begin(), units.end(), u'\0');
    // The wide text is checked again because the byte cap allows 510 units, which is more than the
    // 255 characters the dialog accepts.
    return text.size() <= kMaxLoginChars;
}

}  // namespace

bool ProtectBlob(std::string_view plain, std::string& value) {
    value.clear();
    std::string params;
    std::string cipher;
    if (!platform::SealWithUserKey(plain, kPurpose, params, cipher)) {
        return false;
    }
    PutLength(value, params.size());
    value += params;
    PutLength(value, cipher.size());
    value += cipher;
    return true;
}

bool UnprotectBlob(std::string_view value, std::string& plain) {
    platform::WipeSecret(plain);
    std::size_t offset = 0;
    std::size_t paramsLength = 0;
    std::size_t cipherLength = 0;
    std::string_view params;
    std::string_view cipher;
    // The framing must be exact. The size cap comes first, so nothing oversized is parsed, the
    // parameters must have their fixed length, and no byte may follow the cipher text.
    if (value.size() > kMaxValueBytes || !TakeLength(value, offset, paramsLength) ||
        paramsLength != platform::kSealParamsBytes ||
        !TakeBytes(value, offset, paramsLength, params) ||
        !TakeLength(value, offset, cipherLength) ||
        !TakeBytes(value, offset, cipherLength, cipher) || offset != value.size()) {
        return false;
    }
    return platform::OpenWithUserKey(params, cipher, kPurpose, plain);
}

LoginSaveResult SaveLoginCredentials(std::wstring_view email, std::wstring_view password) {
    if (email.size() > kMaxLoginChars || password.size() > kMaxLoginChars) {
        return LoginSaveResult::TooLong;
    }
    std::string plain;
    PutUtf16(plain, email);
    PutUtf16(plain, password);
    std::string value;
    const bool sealed = ProtectBlob(plain, value);
    // The plain record is wiped whether or not sealing worked.
    platform::WipeSecret(plain);
    if (!sealed) {
        return LoginSaveResult::NoKey;
    }
    return RegSetBinary(HKEY_CURRENT_USER, kServiceSettingsKey, kLoginValue,
                        reinterpret_cast<const BYTE*>(value.data()),
                        static_cast<DWORD>(value.size())) == ERROR_SUCCESS
               ? LoginSaveResult::Saved
               : LoginSaveResult::CannotWrite;
}

const char* LoginSaveResultText(LoginSaveResult result) {
    switch (result) {
        case LoginSaveResult::Saved:
            return "";
        case LoginSaveResult::TooLong:
            return "The e-mail address or password is too long to be kept on this device.";
        case LoginSaveResult::NoKey:
            return "The key that protects your login on this device cannot be read or made.";
        case LoginSaveResult::CannotWrite:
            return "The settings file cannot be written.";
    }
    return "";
}

bool LoadLoginCredentials(std::wstring& email, std::wstring& password) {
    platform::WipeSecret(email);
    platform::WipeSecret(password);
    DWORD size = 0;
    // The first call only asks for the size, and that size is capped before any buffer is
    // allocated.
    if (RegGetBinary(HKEY_CURRENT_USER, kServiceSettingsKey, kLoginValue, nullptr, &size) !=
            ERROR_SUCCESS ||
        size > kMaxValueBytes) {
        return false;
    }
    std::vector<BYTE> value(size);
    if (RegGetBinary(HKEY_CURRENT_USER, kServiceSettingsKey, kLoginValue, value.data(), &size) !=
            ERROR_SUCCESS ||
        size > value.size()) {
        return false;
    }
    std::string plain;
    std::size_t offset = 0;
    // Both texts must be read and must end exactly at the end of the record, so trailing bytes
    // fail the load.
    const bool loaded =
        UnprotectBlob(std::string_view(reinterpret_cast<const char*>(value.data()), size), plain) &&
        TakeUtf16(plain, offset, email) && TakeUtf16(plain, offset, password) &&
        offset == plain.size();
    platform::WipeSecret(plain);
    if (!loaded) {
        platform::WipeSecret(email);
        platform::WipeSecret(password);
    }
    return loaded;
}

bool DeleteLoginCredentials() {
    HKEY key = nullptr;
    // A key that cannot be opened for writing is reported as holding no login.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kServiceSettingsKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) {
        return true;
    }
    const LONG result = RegDeleteValue(key, kLoginValue);
    RegCloseKey(key);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}
