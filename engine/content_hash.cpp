/*
 * Accumulates bytes and framed fields into two 64-bit lanes, a_ and b_, plus a running byte count.
 * add and each field overload feed 64-bit words through mix. low and hex derive their output from
 * that state with MixBits without changing it, so more data may be added after reading a result.
 */
#include "engine/content_hash.h"

#include <sys/stat.h>

#include <cstring>

namespace engine {

std::uint64_t MixBits(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x;
}

void ContentHash::mix(std::uint64_t word) {
    // Each lane folds in shifted bits of the other, so neither lane's sequence of values depends
    // on its own inputs alone.
    a_ = (a_ ^ word) * 0x100000001B3ull + (b_ >> 29);
    b_ = (b_ + word) * 0xFF51AFD7ED558CCDull ^ (a_ >> 31);
}

ContentHash& ContentHash::add(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    length_ += n;
    for (; n >= 8; n -= 8, p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    // The zero to seven leftover bytes are zero-padded and mixed with their count in the top byte,
    // so "a" and "a\0" differ, and an empty input still mixes one word.
    mix(tail ^ (static_cast<std::uint64_t>(n) << 56));
    return *this;
}

ContentHash& ContentHash::field(std::string_view text) {
    // The length prefix keeps adjacent text fields from running together.
    field(static_cast<std::uint64_t>(text.size()));
    return add(text);
}

ContentHash& ContentHash::field(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    mix(bits);
    return *this;
}

ContentHash& ContentHash::field(std::uint64_t value) {
    mix(value ^ 0xA5A5A5A5A5A5A5A5ull);
    return *this;
}

std::uint64_t ContentHash::low() const {
    return MixBits(a_ ^ length_);
}

std::string ContentHash::hex() const {
    static const char kDigits[] = "0123456789abcdef";
    std::uint64_t words[2] = {MixBits(a_ ^ length_), MixBits(b_ + MixBits(a_))};
    std::string out;
    for (std::uint64_t word : words) {
        for (int shift = 60; shift >= 0; shift -= 4) {
            out += kDigits[(word >> shift) & 15];
        }
    }
    return out;
}

void AddFileIdentity(ContentHash& hash, const char* path) {
    struct stat info {};
    if (path && stat(path, &info) == 0) {
        hash.field(static_cast<std::uint64_t>(info.st_size));
        hash.field(static_cast<std::uint64_t>(info.st_mtim.tv_sec));
        hash.field(static_cast<std::uint64_t>(info.st_mtim.tv_nsec));
    }
}

}  // namespace engine
