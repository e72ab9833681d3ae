#pragma once

// The program's version block. The build writes the product version into it; a missing or
// unreadable block reads as absent, which callers show as an empty version.

#include <array>
#include <cstdint>
#include <optional>

namespace platform {

struct VersionBlock {
    // The product version's four parts, most significant first ("1.0.0.27").
    std::array<std::uint16_t, 4> productVersion;
};

std::optional<VersionBlock> ReadVersionBlock();

// Replaces what ReadVersionBlock returns (tests of the unreadable path); restores on destruction.
class ScopedVersionBlock {
public:
    explicit ScopedVersionBlock(std::optional<VersionBlock> block);
    ~ScopedVersionBlock();
    ScopedVersionBlock(const ScopedVersionBlock&) = delete;
    ScopedVersionBlock& operator=(const ScopedVersionBlock&) = delete;

private:
    std::optional<VersionBlock> previous_;
    bool hadOverride_;
};

}  // namespace platform
