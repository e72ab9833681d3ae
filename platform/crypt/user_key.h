#pragma once

// The per-user key of the protection functions, kept in a file of the data home.

#include <array>
#include <cstdint>

#include "platform/crypt/crypt.h"

namespace platform {

using UserKey = std::array<std::uint8_t, kUserKeyBytes>;

// Reads the key file; when there is none and `create` is set, makes one with random bytes
// (mode 0600, written whole or not at all; a key made meanwhile by another process wins).
// False when the file cannot be read or made, or does not hold exactly one key.
bool LoadUserKey(UserKey& key, bool create);

// Wipes a key copy that is no longer needed.
void ForgetUserKey(UserKey& key);

}  // namespace platform
