#include "engine/font_obfuscation.h"

#include <glib.h>

#include <algorithm>

#include "platform/base/text.h"

namespace engine {

namespace {

// Cycles the key over the first `length` bytes, or over all of them when the data is shorter. A
// 20-byte key over 1040 bytes repeats 52 times. The key must not be empty, or the modulo divides
// by zero.
void XorPrefix(std::string& bytes, const std::string& key, std::size_t length) {
    std::size_t end = std::min(length, bytes.size());
    for (std::size_t i = 0; i < end; ++i) {
        bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
    }
}

}  // namespace

bool IsFontObfuscation(std::string_view algorithm) {
    return algorithm == kIdpfObfuscation || algorithm == kAdobeObfuscation;
}

std::optional<std::string> UuidBytes(std::string_view text) {
    while (!text.empty() && g_ascii_isspace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && g_ascii_isspace(text.back())) {
        text.remove_suffix(1);
    }
    // The prefix is matched without regard to case, so "URN:UUID:" is dropped as well.
    if (text.size() >= 9 && g_ascii_strncasecmp(text.data(), "urn:uuid:", 9) == 0) {
        text.remove_prefix(9);
    }
    std::string digits;
    // Dashes may sit anywhere and are ignored, but any other character that is not a hex digit
    // rejects the whole text.
    for (char c : text) {
        if (c == '-') {
            continue;
        }
        if (platform::HexDigitValue(c) < 0) {
            return std::nullopt;
        }
        digits += c;
    }
    if (digits.size() != 32) {
        return std::nullopt;
    }
    std::string bytes(16, '\0');
    // Each pair of digits makes one byte, high digit first: "a3" gives 10 * 16 + 3 = 163.
    for (std::size_t i = 0; i < 16; ++i) {
        bytes[i] = static_cast<char>(platform::HexDigitValue(digits[2 * i]) * 16 +
                                     platform::HexDigitValue(digits[2 * i + 1]));
    }
    return bytes;
}

bool Deobfuscate(std::string& bytes, std::string_view algorithm, std::string_view identifier) {
    if (algorithm == kIdpfObfuscation) {
        // Only space, tab, CR and LF are stripped. An identifier that is nothing but these gives
        // no key.
        std::string compact;
        for (char c : identifier) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                compact += c;
            }
        }
        if (compact.empty()) {
            return false;
        }
        std::string key(20, '\0');
        // g_checksum_get_digest takes the room's size and writes back the length it used; SHA-1
        // fills all 20 bytes.
        gsize size = key.size();
        GChecksum* sha1 = g_checksum_new(G_CHECKSUM_SHA1);
        g_checksum_update(sha1, reinterpret_cast<const guchar*>(compact.data()),
                          static_cast<gssize>(compact.size()));
        g_checksum_get_digest(sha1, reinterpret_cast<guint8*>(key.data()), &size);
        g_checksum_free(sha1);
        XorPrefix(bytes, key, 1040);
        return true;
    }
    if (algorithm == kAdobeObfuscation) {
        auto key = UuidBytes(identifier);
        if (!key) {
            return false;
        }
        XorPrefix(bytes, *key, 1024);
        return true;
    }
    return false;
}

}  // namespace engine
