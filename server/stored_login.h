#pragma once

// The e-mail address and password kept for the next start: the REG_BINARY value "Login" under
// HKCU Software\Vellinghast\ZAdezAzuded, sealed with AES-256-GCM under the user's key
// (platform/crypt). All lengths are unsigned 32-bit little-endian:
//
//   K, the protection blob (K = 28: the nonce, then the tag),
//   L, the cipher text of the plain record (L bytes),
//
// and the plain record is E, the e-mail in UTF-16LE (E bytes), P, the password in UTF-16LE
// (P bytes), without terminators. The value is as long as what it holds.

#include <string>
#include <string_view>

// What the sign-in dialog accepts for each text.
inline constexpr std::size_t kMaxLoginChars = 255;

// How a save ended. The sign-in dialog tells the user why a login it signed in with was not
// kept, since the next start then cannot sign in by itself.
enum class LoginSaveResult {
    Saved,
    // A text is longer than kMaxLoginChars.
    TooLong,
    // The user's key cannot be read or made (the key file is damaged or out of reach), so
    // nothing could be sealed.
    NoKey,
    // Sealed, but the settings could not be written.
    CannotWrite,
};

// Writes nothing unless it answers Saved.
LoginSaveResult SaveLoginCredentials(std::wstring_view email, std::wstring_view password);
// A sentence for the user on why the login was not kept; "" for Saved.
const char* LoginSaveResultText(LoginSaveResult result);
// False, outputs cleared, for a missing, damaged, tampered or oversized value; the caller
// then asks the user.
bool LoadLoginCredentials(std::wstring& email, std::wstring& password);
// Removes the value (signing out); true when it is gone.
bool DeleteLoginCredentials();

// The value from the plain record, and back; false on any failure.
bool ProtectBlob(std::string_view plain, std::string& value);
bool UnprotectBlob(std::string_view value, std::string& plain);
