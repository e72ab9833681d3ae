/*
 * Turns a password into storable text and back. ProtectPassword seals it under the user's key with
 * a fixed purpose string. It then puts the seal parameters before the ciphertext and
 * base64-encodes the whole. UnprotectPassword decodes the text, splits it at kSealParamsBytes and
 * opens it. An empty password maps to empty text and back.
 */
#include "server/protected_password.h"

#include <openssl/evp.h>

#include <vector>

#include "platform/crypt/crypt.h"

namespace {

// Authenticated with the data, so a sealed login value cannot stand in for a device password.
constexpr const char* kPurpose = "TQ device password";

std::string Base64(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus the terminator EVP_EncodeBlock
    // writes: 5 bytes need 8 characters and 9 slots.
    std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
    const int length =
        EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(length));
}

bool FromBase64(const std::string& text, std::string& bytes) {
    if (text.empty() || text.size() % 4 != 0) {
        return false;
    }
    std::vector<unsigned char> out(3 * text.size() / 4 + 1);
    const int length =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (length < 0) {
        return false;
    }
    // DecodeBlock counts the padding as zero bytes.
    size_t size = static_cast<size_t>(length);
    // Example: EVP_DecodeBlock turns "QQ==" into 3 bytes; taking off 2 for the padding leaves the
    // single byte 'A'.
    size -= text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    bytes.assign(reinterpret_cast<const char*>(out.data()), size);
    return true;
}

}  // namespace

bool ProtectPassword(const std::string& password, std::string& text) {
    text.clear();
    if (password.empty()) {
        return true;
    }
    std::string params;
    std::string cipher;
    if (!platform::SealWithUserKey(password, kPurpose, params, cipher)) {
        return false;
    }
    text = Base64(params + cipher);
    return true;
}

bool UnprotectPassword(const std::string& text, std::string& password) {
    // Cleared first, so every failure path leaves it empty.
    platform::WipeSecret(password);
    if (text.empty()) {
        return true;
    }
    std::string bytes;
    // Text shorter than the seal parameters cannot hold a sealed value.
    if (!FromBase64(text, bytes) || bytes.size() < platform::kSealParamsBytes) {
        return false;
    }
    return platform::OpenWithUserKey(std::string_view(bytes).substr(0, platform::kSealParamsBytes),
                                     std::string_view(bytes).substr(platform::kSealParamsBytes),
                                     kPurpose, password);
}
