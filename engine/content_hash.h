#pragma once

// A fast 128-bit hash of bytes, for cache keys and for telling a damaged cache file from a
// sound one. Not a cryptographic hash: nothing relies on it against an adversary, since every
// cached layout is validated before it is used.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// Spreads every bit of a 64-bit value over all the others (the last step of a hash).
std::uint64_t MixBits(std::uint64_t x);

class ContentHash {
public:
    ContentHash& add(std::string_view bytes);
    // Numbers and strings as fields: each is framed, so ("ab","c") and ("a","bc") differ.
    ContentHash& field(std::string_view text);
    ContentHash& field(double value);
    ContentHash& field(std::uint64_t value);
    // 32 lower-case hex digits.
    std::string hex() const;
    std::uint64_t low() const;

private:
    void mix(std::uint64_t word);
    std::uint64_t a_ = 0x9E3779B97F4A7C15ull;
    std::uint64_t b_ = 0xC2B2AE3D27D4EB4Full;
    std::uint64_t length_ = 0;
};

// Adds what says a file changed, its size and modification time (nothing when it cannot be
// read).
void AddFileIdentity(ContentHash& hash, const char* path);

}  // namespace engine
