/*
 * Tests whether a DOM element matches a CSS selector held as a list of compounds, working from the
 * last compound (the element itself) back through the combinators. `matches` resets the
 * per-selector memory and calls `match` on the last index. `match` checks one compound with
 * `matchesCompound`, then recurses into earlier siblings or ancestors for the compound before it,
 * and stores each failure by element and index so later paths in the same call reuse it. The
 * `Result` it returns tells each caller whether other siblings or ancestors are still worth
 * trying. The helpers answer class, attribute and structural pseudo-class tests against the Dom,
 * and text nodes never count as siblings.
 */
#include "engine/selector_match.h"

#include <algorithm>
#include <cctype>

namespace engine {

namespace {

// Splits the value on whitespace and looks for a token equal to `name`. A null value gives false,
// and so does an empty name, since no token has length zero.
bool HasClass(const std::string* classes, const std::string& name) {
    if (!classes) {
        return false;
    }
    std::size_t start = 0;
    const std::string& text = *classes;
    while (start < text.size()) {
        while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) {
            ++start;
        }
        std::size_t end = start;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        if (end > start && text.compare(start, end - start, name) == 0 &&
            end - start == name.size()) {
            return true;
        }
        start = end;
    }
    return false;
}

// Top-level nodes have no parent, so their sibling list starts at the document's first top-level
// node.
std::uint32_t FirstSiblingOf(const Dom& dom, std::uint32_t element) {
    std::uint32_t parent = dom.node(element).parent;
    return parent == kNoNode ? dom.firstTopLevel() : dom.firstChild(parent);
}

// Element siblings before `element`, nearest first.
std::vector<std::uint32_t> ElementsBefore(const Dom& dom, std::uint32_t element) {
    std::vector<std::uint32_t> before;
    for (std::uint32_t id = FirstSiblingOf(dom, element); id != kNoNode && id != element;
         id = dom.nextSibling(id)) {
        if (!dom.node(id).isText) {
            before.push_back(id);
        }
    }
    // Nearest first, so '+' needs only the first entry and '~' tries siblings from the nearest
    // back.
    std::reverse(before.begin(), before.end());
    return before;
}

// The 1-based position of the element among its element siblings (of its type when
// `sameType`), counted from the start or from the end, and their number.
int PositionAmongSiblings(const Dom& dom, std::uint32_t element, bool sameType, bool fromEnd) {
    // Walks the whole sibling list and counts the matching elements on each side. For the third of
    // five elements, before = 2 and after = 2, so it is 3 from either end.
    int before = 0, after = 0;
    bool seen = false;
    const std::string& name = dom.name(element);
    for (std::uint32_t id = FirstSiblingOf(dom, element); id != kNoNode; id = dom.nextSibling(id)) {
        if (id == element) {
            seen = true;
        } else if (!dom.node(id).isText && (!sameType || dom.name(id) == name)) {
            ++(seen ? after : before);
        }
    }
    return fromEnd ? after + 1 : before + 1;
}

// With a == 0 the position must equal b. Otherwise position - b must be a non-negative multiple of
// a. For 2n+1, position 5 gives 4, and 4 / 2 == 2, so it matches. For -n+3, position 4 gives 1 /
// -1 == -1, which fails, while positions 1 to 3 match.
bool NthMatches(int a, int b, int position) {
    if (a == 0) {
        return position == b;
    }
    int n = position - b;
    return n % a == 0 && n / a >= 0;
}

bool MatchesAttribute(const Dom& dom, std::uint32_t element, const CssAttributeTest& test) {
    const std::string* value = dom.attribute(element, test.name);
    // An absent attribute fails every kind of test, Exists included.
    if (!value) {
        return false;
    }
    const std::string& v = *value;
    const std::string& want = test.value;
    switch (test.kind) {
        case CssAttributeTest::Kind::Exists:
            return true;
        case CssAttributeTest::Kind::Equals:
            return v == want;
        // Word, Prefix, Suffix and Contains never match an empty wanted value. Word reuses the
        // whitespace split of HasClass.
        case CssAttributeTest::Kind::Word:
            return !want.empty() && HasClass(value, want);
        case CssAttributeTest::Kind::DashStart:
            // The whole value, or a value that starts with the wanted text followed by '-'.
            return v == want || v.rfind(want + "-", 0) == 0;
        case CssAttributeTest::Kind::Prefix:
            return !want.empty() && v.rfind(want, 0) == 0;
        case CssAttributeTest::Kind::Suffix:
            return !want.empty() && v.size() >= want.size() &&
                   v.compare(v.size() - want.size(), want.size(), want) == 0;
        case CssAttributeTest::Kind::Contains:
            return !want.empty() && v.find(want) != std::string::npos;
    }
    return false;
}

bool MatchesPseudo(const Dom& dom, std::uint32_t element, const CssPseudoTest& test) {
    switch (test.kind) {
        case CssPseudo::FirstChild:
            return PositionAmongSiblings(dom, element, false, false) == 1;
        case CssPseudo::LastChild:
            return PositionAmongSiblings(dom, element, false, true) == 1;
        case CssPseudo::OnlyChild:
            // Both ends give 1 only when the element has no element sibling at all.
            return PositionAmongSiblings(dom, element, false, false) == 1 &&
                   PositionAmongSiblings(dom, element, false, true) == 1;
        case CssPseudo::FirstOfType:
            return PositionAmongSiblings(dom, element, true, false) == 1;
        case CssPseudo::LastOfType:
            return PositionAmongSiblings(dom, element, true, true) == 1;
        case CssPseudo::OnlyOfType:
            return PositionAmongSiblings(dom, element, true, false) == 1 &&
                   PositionAmongSiblings(dom, element, true, true) == 1;
        case CssPseudo::Empty:
            // Any element child, or any text child with length, makes the element non-empty.
            for (std::uint32_t id = dom.firstChild(element); id != kNoNode;
                 id = dom.nextSibling(id)) {
                if (!dom.node(id).isText || dom.node(id).textLength > 0) {
                    return false;
                }
            }
            return true;
        case CssPseudo::Root:
            return dom.node(element).parent == kNoNode;
        case CssPseudo::Link:
            return dom.name(element) == "a" && dom.attribute(element, "href") != nullptr;
        case CssPseudo::NthChild:
            return NthMatches(test.a, test.b, PositionAmongSiblings(dom, element, false, false));
        case CssPseudo::NthLastChild:
            return NthMatches(test.a, test.b, PositionAmongSiblings(dom, element, false, true));
        case CssPseudo::NthOfType:
            return NthMatches(test.a, test.b, PositionAmongSiblings(dom, element, true, false));
        case CssPseudo::NthLastOfType:
            return NthMatches(test.a, test.b, PositionAmongSiblings(dom, element, true, true));
        case CssPseudo::Never:
            return false;
    }
    return false;
}

}  // namespace

bool SelectorMatcher::matches(std::uint32_t element, const std::vector<CssCompound>& selector) {
    if (selector.empty()) {
        return false;
    }
    // The memory's keys are indexes into this selector, so they are dropped whenever a new
    // selector is set.
    selector_ = &selector;
    if (!failed_.empty()) {
        failed_.clear();
    }
    // Starts at the last compound, the one the element itself must match.
    return match(element, selector.size() - 1) == Result::Matches;
}

bool SelectorMatcher::matchesCompound(std::uint32_t element, const CssCompound& compound) {
    // Counted on every call, including one that fails on the tag.
    ++compoundTests_;
    const Dom& dom = dom_;
    // The first mismatch returns false, and the tests run from the tag name through to negations.
    if (!compound.tag.empty() && dom.name(element) != compound.tag) {
        return false;
    }
    if (!compound.id.empty()) {
        const std::string* id = dom.attribute(element, "id");
        if (!id || *id != compound.id) {
            return false;
        }
    }
    if (!compound.classes.empty()) {
        const std::string* classes = dom.attribute(element, "class");
        for (const std::string& name : compound.classes) {
            if (!HasClass(classes, name)) {
                return false;
            }
        }
    }
    for (const CssAttributeTest& test : compound.attributes) {
        if (!MatchesAttribute(dom, element, test)) {
            return false;
        }
    }
    for (const CssPseudoTest& test : compound.pseudos) {
        if (!MatchesPseudo(dom, element, test)) {
            return false;
        }
    }
    for (const std::vector<CssCompound>& negation : compound.negations) {
        // A selector of its own, with its own memory of failures.
        SelectorMatcher inner(dom);
        const bool matched = inner.matches(element, negation);
        // The inner matcher's count is added so compoundTests covers negations too.
        compoundTests_ += inner.compoundTests_;
        if (matched) {
            return false;
        }
    }
    return true;
}

SelectorMatcher::Result SelectorMatcher::match(std::uint32_t element, std::size_t index) {
    // Element in the high 32 bits and compound index in the low 32 bits.
    const std::uint64_t key = (static_cast<std::uint64_t>(element) << 32) | index;
    // Results at index 0 return before the store below, so that index is never looked up.
    if (index > 0) {
        auto known = failed_.find(key);
        if (known != failed_.end()) {
            return known->second;
        }
    }
    const CssCompound& compound = (*selector_)[index];
    // A mismatch here is returned without being stored, and the caller's loop may still try other
    // elements.
    if (!matchesCompound(element, compound)) {
        return Result::FailsHere;
    }
    if (index == 0) {
        return Result::Matches;
    }
    // The combinator of the compound at `index` joins it to the compound before it. Starting at
    // FailsAbove makes a descendant search that runs out of ancestors stop its callers too.
    Result result = Result::FailsAbove;
    switch (compound.combinator) {
        case '+':
        case '~': {
            // Siblings share their parent and ancestors: a failure for want of siblings further
            // back, or of ancestors, holds for every sibling tried after it.
            result = Result::FailsAllSiblings;
            // With no earlier sibling the result stays FailsAllSiblings. '+' tries only the
            // nearest sibling. '~' moves on only past FailsHere, and FailsAllSiblings, FailsAbove
            // or Matches ends the loop.
            for (std::uint32_t sibling : ElementsBefore(dom_, element)) {
                result = match(sibling, index - 1);
                if (result != Result::FailsHere || compound.combinator == '+') {
                    break;
                }
                result = Result::FailsAllSiblings;
            }
            break;
        }
        case '>': {
            std::uint32_t parent = dom_.node(element).parent;
            // An element without a parent has nothing above it that could match.
            result = parent == kNoNode ? Result::FailsAbove : match(parent, index - 1);
            break;
        }
        default:
            // Another ancestor has other siblings, so only running out of ancestors ends it.
            for (std::uint32_t up = dom_.node(element).parent; up != kNoNode;
                 up = dom_.node(up).parent) {
                Result found = match(up, index - 1);
                // FailsHere and FailsAllSiblings from one ancestor move the search on to that
                // ancestor's parent.
                if (found == Result::Matches || found == Result::FailsAbove) {
                    result = found;
                    break;
                }
            }
            break;
    }
    // The element the caller asked about is never asked about again.
    if (result != Result::Matches && index + 1 < selector_->size()) {
        // Matches is never stored, because every branch passes it straight back up to matches().
        // With several descendant combinators, two matching ancestors at one index search the same
        // ancestors at the index before, and a stored result ends the second search.
        failed_.emplace(key, result);
    }
    return result;
}

}  // namespace engine
