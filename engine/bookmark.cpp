/*
 * Writes and reads the location text of a position in an item. WriteBookmark climbs from the node
 * through its parents collecting child indexes and writes them top-down; ResolveFragment parses
 * the steps with ParseSteps and walks back down from the document with ChildAt. SplitBookmark
 * separates the item path from the fragment and decodes both. Reading is forgiving: steps and
 * offsets past the end are clamped, and only malformed text fails.
 */
#include "engine/bookmark.h"

#include <charconv>
#include <vector>

#include "engine/url_text.h"

namespace engine {

namespace {

// Only unsigned decimal digits are accepted and they must fill the text: "", "-1", "+1" and "4a"
// fail. A value too big for 32 bits clamps to 0xFFFFFFFF, whether it fits 64 bits (5000000000) or
// not.
bool ParseNumber(std::string_view text, std::uint32_t& value) {
    if (text.empty()) {
        return false;
    }
    std::uint64_t wide = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), wide);
    if (error == std::errc::result_out_of_range) {
        value = 0xFFFFFFFFu;
        return end == text.data() + text.size();
    }
    if (error != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    value = wide > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(wide);
    return true;
}

// "/i/j/k" and an optional ":offset"; false when malformed.
bool ParseSteps(std::string_view body, std::vector<std::uint32_t>& steps, bool& hasOffset,
                std::uint32_t& offset) {
    // Everything after the first colon must be one number, so "/4:2:3" fails.
    std::size_t colon = body.find(':');
    std::string_view path = body.substr(0, colon);
    hasOffset = colon != std::string_view::npos;
    if (hasOffset && !ParseNumber(body.substr(colon + 1), offset)) {
        return false;
    }
    // Each step needs a slash and a number: "/4//2" and "/4/" fail, and an empty path gives no
    // steps.
    while (!path.empty()) {
        if (path[0] != '/') {
            return false;
        }
        path.remove_prefix(1);
        std::size_t slash = path.find('/');
        std::uint32_t step = 0;
        if (!ParseNumber(path.substr(0, slash), step)) {
            return false;
        }
        steps.push_back(step);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    return true;
}

// The index-th child (1-based, clamped) of `parent` (kNoNode: the document), counting elements
// only when `elementsOnly`; kNoNode when there is no such child at all.
std::uint32_t ChildAt(const Dom& dom, std::uint32_t parent, std::uint32_t index,
                      bool elementsOnly) {
    // Counting starts at 1, so index 0 acts like 1; past the end the last child counted is
    // returned (index 5 among 3 children gives the third).
    std::uint32_t child = parent == kNoNode ? dom.firstTopLevel() : dom.firstChild(parent);
    std::uint32_t found = kNoNode;
    std::uint32_t count = 0;
    for (; child != kNoNode; child = dom.nextSibling(child)) {
        if (elementsOnly && dom.node(child).isText) {
            continue;
        }
        found = child;
        if (++count >= index) {
            break;
        }
    }
    return found;
}

}  // namespace

std::string WriteBookmark(std::string_view itemPath, const Dom& dom, const Position& position) {
    std::string text = EscapeItemPath(itemPath);
    if (position.kind == Position::Kind::Begin) {
        return text;
    }
    // A node outside the DOM is written as the end of the item.
    if (position.kind == Position::Kind::End || position.node >= dom.size()) {
        return text + "#point(:1)";
    }
    std::vector<std::uint32_t> steps;
    // The node's own index is pushed first and the topmost last, so the reversed list reads from
    // the document down.
    for (std::uint32_t id = position.node; id != kNoNode; id = dom.node(id).parent) {
        steps.push_back(dom.node(id).childIndex);
    }
    text += "#point(";
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        text += "/" + std::to_string(*it);
    }
    // An offset of 0 is omitted, which reads back as 0.
    if (position.offset > 0) {
        text += ":" + std::to_string(position.offset);
    }
    return text + ")";
}

std::optional<BookmarkParts> SplitBookmark(std::string_view text, std::string_view documentUrl) {
    // The URL is dropped only when the text starts with it exactly.
    if (!documentUrl.empty() && text.substr(0, documentUrl.size()) == documentUrl) {
        text.remove_prefix(documentUrl.size());
        // The document URL and the item path are joined by a slash or a hash.
        if (!text.empty() && text[0] == '/') {
            text.remove_prefix(1);
        }
    }
    // The text splits at its first '#', so any later '#' stays in the fragment.
    std::size_t hash = text.find('#');
    auto path = PercentDecode(text.substr(0, hash));
    auto fragment =
        PercentDecode(hash == std::string_view::npos ? std::string_view() : text.substr(hash + 1));
    if (!path || !fragment) {
        return std::nullopt;
    }
    return BookmarkParts{*path, *fragment};
}

std::optional<Position> ResolveFragment(std::uint32_t item, const Dom& dom,
                                        std::string_view fragment) {
    if (fragment.empty()) {
        return Position::Begin(item);
    }
    bool point = fragment.substr(0, 6) == "point(";
    bool element = fragment.substr(0, 8) == "element(";
    if (!point && !element) {
        // A plain id that names no element gives the beginning rather than failure.
        std::uint32_t node = dom.findId(std::string(fragment));
        return node == kNoNode ? Position::Begin(item) : Position::At(item, node, 0);
    }
    // A "point(" or "element(" fragment must end with ')'.
    if (fragment.back() != ')') {
        return std::nullopt;
    }
    std::string_view body = fragment.substr(point ? 6 : 8);
    body.remove_suffix(1);
    std::vector<std::uint32_t> steps;
    bool hasOffset = false;
    std::uint32_t offset = 0;
    // element() takes no offset.
    if (!ParseSteps(body, steps, hasOffset, offset) || (element && hasOffset)) {
        return std::nullopt;
    }
    if (steps.empty()) {
        // "point(:1)" means the end; "point()" and "point(:0)" mean the beginning.
        return offset > 0 ? Position::End(item) : Position::Begin(item);
    }
    std::uint32_t node = kNoNode;
    for (std::uint32_t step : steps) {
        // element() counts elements only, point() counts text children too; a step into a node
        // with no children stops the walk at the deepest node reached.
        std::uint32_t child = ChildAt(dom, node, step, element);
        if (child == kNoNode) {
            break;
        }
        node = child;
    }
    if (node == kNoNode) {
        // Only when the very first step finds nothing, as in an empty document.
        return Position::Begin(item);
    }
    const DomNode& target = dom.node(node);
    // Offsets apply only to text and are clamped to its UTF-16 length: 50 into a 12-unit text
    // gives 12; an element gets 0.
    std::uint32_t clamped = target.isText ? std::min(offset, target.utf16Length) : 0;
    return Position::At(item, node, clamped);
}

}  // namespace engine
