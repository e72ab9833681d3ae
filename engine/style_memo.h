#pragma once

// The styles of the elements a layout walks more than once. A table's cells are walked to
// measure them and again to lay them out, and a row too tall for a screen is walked again with
// its cells stacked; in tables nested inside each other the walks multiply with the depth, and
// the cascade was half of their cost. An element's style depends only on it and its parent's
// style, so one computed again from an equal parent style is taken from here.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/dom.h"
#include "engine/style.h"

namespace engine {

class StyleMemo {
public:
    // Keeps at most `limit` styles (two styles each, about a kilobyte), of the elements met a
    // second time: a document walked once keeps none.
    explicit StyleMemo(std::size_t elements, std::size_t limit = kDefaultLimit);

    static constexpr std::size_t kDefaultLimit = 2048;

    ComputedStyle compute(const StyleResolver& resolver, const Dom& dom, std::uint32_t element,
                          const ComputedStyle& parent);

    std::size_t kept() const { return kept_.size(); }

private:
    struct Kept {
        ComputedStyle parent;
        ComputedStyle style;
    };
    std::vector<bool> seen_;
    std::unordered_map<std::uint32_t, Kept> kept_;
    std::size_t limit_;
};

}  // namespace engine
