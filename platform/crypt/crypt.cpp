/*
 * Seals and opens data with AES-256-GCM under the user key, using the purpose as associated data,
 * so a cipher opens only with the same purpose. Seal draws a random nonce and returns it, followed
 * by the tag, in params; Open splits params back the same way. The public wrappers load the key,
 * hand it to ForgetUserKey once the cipher is done, and clear their outputs on failure.
 */
#include "platform/crypt/crypt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "platform/crypt/user_key.h"

namespace platform {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// OpenSSL takes lengths as int, so any size above INT_MAX is refused before a cast could wrap.
bool FitsInt(std::size_t size) {
    return size <= static_cast<std::size_t>(INT_MAX);
}

// Feeds the purpose as associated data (nothing for an empty one).
bool AddPurpose(EVP_CIPHER_CTX* context, std::string_view purpose) {
    int ignored = 0;
    return purpose.empty() || EVP_CipherUpdate(context, nullptr, &ignored, Bytes(purpose),
                                               static_cast<int>(purpose.size())) == 1;
}

bool Seal(const UserKey& key, std::string_view plain, std::string_view purpose, std::string& params,
          std::string& cipher) {
    unsigned char nonce[kSealNonceBytes];
    if (RAND_bytes(nonce, sizeof nonce) != 1) {
        return false;
    }
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // The cipher is chosen first, then the nonce length is set, then the key and nonce are given;
    // GCM needs the length before the nonce arrives.
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, sizeof nonce, nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
        !AddPurpose(context.get(), purpose)) {
        return false;
    }
    cipher.assign(plain.size(), '\0');
    int written = 0;
    if (!plain.empty() &&
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &written,
                          Bytes(plain), static_cast<int>(plain.size())) != 1) {
        return false;
    }
    int tail = 0;
    unsigned char end[16];
    unsigned char tag[kSealTagBytes];
    // GCM is a stream mode: Final writes no bytes and all of the cipher came from Update, which
    // the two size checks confirm.
    if (EVP_EncryptFinal_ex(context.get(), end, &tail) != 1 || tail != 0 ||
        static_cast<std::size_t>(written) != plain.size() ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, sizeof tag, tag) != 1) {
        return false;
    }
    params.assign(reinterpret_cast<const char*>(nonce), sizeof nonce);
    params.append(reinterpret_cast<const char*>(tag), sizeof tag);
    return true;
}

bool Open(const UserKey& key, std::string_view params, std::string_view cipher,
          std::string_view purpose, std::string& plain) {
    const unsigned char* nonce = Bytes(params);
    // The tag is handed to OpenSSL through a non-const pointer; it only reads it.
    unsigned char tag[kSealTagBytes];
    // Callers have checked params against kSealParamsBytes; the bytes after the nonce are the tag.
    std::copy(params.begin() + kSealNonceBytes, params.end(), tag);
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kSealNonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
        !AddPurpose(context.get(), purpose)) {
        return false;
    }
    // Update writes plaintext before the tag is checked, so a failed open leaves unverified bytes
    // here, which OpenWithUserKey wipes.
    plain.assign(cipher.size(), '\0');
    int written = 0;
    if (!cipher.empty() &&
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                          Bytes(cipher), static_cast<int>(cipher.size())) != 1) {
        return false;
    }
    int tail = 0;
    unsigned char end[16];
    // The tag must be set before Final, which fails when the tag, purpose, key or cipher do not
    // match what was sealed.
    return EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, sizeof tag, tag) == 1 &&
           EVP_DecryptFinal_ex(context.get(), end, &tail) == 1 && tail == 0 &&
           static_cast<std::size_t>(written) == cipher.size();
}

}  // namespace

// OPENSSL_cleanse overwrites the bytes in a way the compiler may not drop; clear alone would leave
// them in the buffer.
void WipeSecret(std::string& text) {
    if (!text.empty()) {
        OPENSSL_cleanse(text.data(), text.size());
    }
    text.clear();
}

void WipeSecret(std::wstring& text) {
    if (!text.empty()) {
        OPENSSL_cleanse(text.data(), text.size() * sizeof(wchar_t));
    }
    text.clear();
}

bool SealWithUserKey(std::string_view plain, std::string_view purpose, std::string& params,
                     std::string& cipher) {
    params.clear();
    cipher.clear();
    UserKey key;
    if (!FitsInt(plain.size()) || !FitsInt(purpose.size()) || !LoadUserKey(key, true)) {
        return false;
    }
    // The key goes to ForgetUserKey whether or not sealing worked, and a failed seal leaves params
    // and cipher empty.
    const bool sealed = Seal(key, plain, purpose, params, cipher);
    ForgetUserKey(key);
    if (!sealed) {
        params.clear();
        cipher.clear();
    }
    return sealed;
}

bool OpenWithUserKey(std::string_view params, std::string_view cipher, std::string_view purpose,
                     std::string& plain) {
    // Wiped first so that an earlier secret never remains in plain after a failure.
    WipeSecret(plain);
    UserKey key;
    if (params.size() != kSealParamsBytes || !FitsInt(cipher.size()) || !FitsInt(purpose.size()) ||
        !LoadUserKey(key, false)) {
        return false;
    }
    const bool opened = Open(key, params, cipher, purpose, plain);
    ForgetUserKey(key);
    if (!opened) {
        WipeSecret(plain);
    }
    return opened;
}

// Each byte gives two lowercase digits, so 0xA7 gives "a7". An empty result means either zero
// bytes were asked for or the call failed.
std::string RandomHex(std::size_t bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string raw(bytes, '\0');
    if (!FitsInt(bytes) ||
        RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
        return "";
    }
    std::string text;
    text.reserve(bytes * 2);
    for (unsigned char byte : raw) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace platform
