#pragma once

// Matching a selector against an element of a document, right to left. A book's style sheet is
// outside input: a long chain of descendant or sibling combinators over a deep document must
// not cost more than the elements it can reach times the selector's compounds, so the matcher
// remembers which element failed which compound and stops as soon as no ancestor (or sibling)
// left could still match.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/css.h"
#include "engine/dom.h"

namespace engine {

class SelectorMatcher {
public:
    explicit SelectorMatcher(const Dom& dom) : dom_(dom) {}

    // True when the element matches the selector (compounds left to right).
    bool matches(std::uint32_t element, const std::vector<CssCompound>& selector);

    // How many times an element was tested against one compound, for all calls so far.
    std::uint64_t compoundTests() const { return compoundTests_; }

private:
    // FailsHere: this element does not match, another may. FailsAllSiblings: no sibling
    // further back can match either. FailsAbove: no ancestor further up (nor their siblings)
    // can match, so every caller stops looking.
    enum class Result : std::uint8_t { Matches, FailsHere, FailsAllSiblings, FailsAbove };

    Result match(std::uint32_t element, std::size_t index);
    bool matchesCompound(std::uint32_t element, const CssCompound& compound);

    const Dom& dom_;
    const std::vector<CssCompound>* selector_ = nullptr;
    // How (element << 32 | compound index) pairs failed the selector up to that index.
    std::unordered_map<std::uint64_t, Result> failed_;
    std::uint64_t compoundTests_ = 0;
};

}  // namespace engine
