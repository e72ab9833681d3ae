#pragma once

// The text ::before and ::after generate from their `content`: strings, attr(), quote marks and
// counters, with the counters' scopes followed as the document is walked in order.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/dom.h"
#include "engine/style.h"

namespace engine {

// A counter's value as a list style draws it (no punctuation): "3", "c", "iii".
std::string CounterText(ListStyle style, int value);

class GeneratedContent {
public:
    // Before an element's content (or a pseudo-element's): its counter-reset, then its
    // counter-increment. `scope` is the element whose children see the counters it creates: the
    // element's parent, or the element itself for its pseudo-elements.
    void enter(const ComputedStyle& style, std::uint32_t scope);
    // A counter of that value for `scope`'s children (a list item's number as list-item).
    void set(const std::string& name, int value, std::uint32_t scope) {
        counters_.push_back({name, value, scope});
    }
    // After the children of `element`: the counters they created end.
    void leaveChildren(std::uint32_t element) {
        while (!counters_.empty() && counters_.back().scope == element) {
            counters_.pop_back();
        }
    }
    // The text of a pseudo-element's `content` ("" for none and normal). Quote marks change the
    // nesting of quotes for what follows.
    std::string text(const Dom& dom, std::uint32_t element, const ComputedStyle& style);

    // The innermost value of a counter, 0 when none is in scope.
    int value(const std::string& name) const;

private:
    struct Counter {
        std::string name;
        int value = 0;
        std::uint32_t scope = kNoNode;
    };
    std::vector<Counter> counters_;  // innermost last
    int quoteDepth_ = 0;
};

}  // namespace engine
