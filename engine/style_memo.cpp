/*
 * Returns an element's kept style when the parent style equals the one it was computed from, and
 * otherwise computes it through the resolver.
 */
#include "engine/style_memo.h"

namespace engine {

StyleMemo::StyleMemo(std::size_t elements, std::size_t limit) : seen_(elements), limit_(limit) {}

ComputedStyle StyleMemo::compute(const StyleResolver& resolver, const Dom& dom,
                                 std::uint32_t element, const ComputedStyle& parent) {
    auto found = kept_.find(element);
    if (found != kept_.end() && found->second.parent == parent) {
        return found->second.style;
    }
    ComputedStyle style = resolver.compute(dom, element, parent);
    if (element >= seen_.size()) {
        return style;
    }
    // A first computation only marks the element; later ones store or refresh its entry, within
    // the limit.
    if (!seen_[element]) {
        seen_[element] = true;
    } else if (found != kept_.end()) {
        found->second = {parent, style};
    } else if (kept_.size() < limit_) {
        kept_.emplace(element, Kept{parent, style});
    }
    return style;
}

}  // namespace engine
