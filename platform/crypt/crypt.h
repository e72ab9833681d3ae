#pragma once

// Protection of the user's secrets at rest (the stored login, the account password of the
// device row): AES-256-GCM under one 256-bit key per user. The key is not built into the
// program: it is a file of the data home, readable by the user alone, made with random bytes
// the first time a secret is protected. Whoever can read the user's files can read the key,
// as on the phone the user's key container protected against other users only.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kSealNonceBytes = 12;
inline constexpr std::size_t kSealTagBytes = 16;
// What SealWithUserKey writes beside the cipher text: the nonce, then the tag.
inline constexpr std::size_t kSealParamsBytes = kSealNonceBytes + kSealTagBytes;
inline constexpr std::size_t kUserKeyBytes = 32;

// The key file: "TQLogin.key" in the data home.
std::string UserKeyFilePath();

// Encrypts `plain` with a fresh random nonce. `params` receives the nonce and the tag,
// `cipher` the cipher text, as long as the plain text. `purpose` is authenticated with the
// data without being stored, so a secret sealed for one use cannot be opened as another.
// Creates the key file (mode 0600) when there is none. False, outputs cleared, on any failure.
bool SealWithUserKey(std::string_view plain, std::string_view purpose, std::string& params,
                     std::string& cipher);

// The reverse; false, `plain` cleared, when the key file is missing or damaged, or the data,
// its parameters or the purpose do not match what was sealed.
bool OpenWithUserKey(std::string_view params, std::string_view cipher, std::string_view purpose,
                     std::string& plain);

// `bytes` bytes from the cryptographic random source, written as 2 * `bytes` lowercase
// hexadecimal characters; "" when the source fails.
std::string RandomHex(std::size_t bytes);

// Overwrites a secret's bytes before the text is cleared, so that freed memory keeps no copy.
void WipeSecret(std::string& text);
void WipeSecret(std::wstring& text);

}  // namespace platform
