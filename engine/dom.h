#pragma once

// A content document as the engine keeps it: element and text nodes only, in document order
// (a node's descendants follow it), with entities expanded and adjacent text joined. Comments,
// processing instructions and the DOCTYPE are not kept; they never count in locations.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;

struct DomNode {
    std::uint32_t parent = kNoNode;
    std::uint32_t end = 0;           // one past the last descendant
    std::uint32_t childIndex = 0;    // 1-based among element and text children of the parent
    std::uint32_t elementIndex = 0;  // 1-based among element children; 0 for text
    std::uint32_t textStart = 0;     // text: bytes in the text pool
    std::uint32_t textLength = 0;
    std::uint32_t utf16Length = 0;  // text: length in UTF-16 code units
    std::uint32_t attrStart = 0;
    std::uint16_t attrCount = 0;
    std::uint16_t name = 0;  // element: index into the name table
    bool isText = false;
};

struct DomAttribute {
    std::uint16_t name;
    std::string value;
};

class Dom {
public:
    // XML first; the HTML parser only when the bytes are not well-formed XML. Never null: a
    // document nothing could be read from is empty.
    static std::unique_ptr<Dom> Parse(std::string_view bytes);
    // The same, giving up as soon as `stop` is set: null then, and nothing half read is kept.
    static std::unique_ptr<Dom> Parse(std::string_view bytes, const std::atomic<bool>& stop);

    std::uint32_t size() const { return static_cast<std::uint32_t>(nodes_.size()); }
    // Bytes of all its text together.
    std::size_t textBytes() const { return text_.size(); }
    const DomNode& node(std::uint32_t id) const { return nodes_[id]; }
    std::string_view text(std::uint32_t id) const {
        return std::string_view(text_).substr(nodes_[id].textStart, nodes_[id].textLength);
    }
    const std::string& name(std::uint32_t id) const { return names_[nodes_[id].name]; }
    // The attribute's value, or null. Names are lower-case local names.
    const std::string* attribute(std::uint32_t id, std::string_view name) const;
    std::uint32_t firstChild(std::uint32_t id) const;
    std::uint32_t nextSibling(std::uint32_t id) const;
    // Top-level nodes (children of the document node) in order.
    std::uint32_t firstTopLevel() const { return nodes_.empty() ? kNoNode : 0; }
    // The element with that id attribute, or kNoNode.
    std::uint32_t findId(const std::string& id) const;
    // The first element of that name in document order, or kNoNode.
    std::uint32_t findElement(std::string_view name) const;
    bool parsedAsHtml() const { return parsedAsHtml_; }
    // Some element carried more attributes than a document keeps, or the document did in all:
    // only the first were read.
    bool attributesCapped() const { return attributesCapped_; }
    // An svg element (not one inside another) written out as a picture of its own, with the
    // case of its names kept; null for other elements.
    const std::string* svgSource(std::uint32_t element) const;

private:
    friend class DomBuilder;
    std::vector<DomNode> nodes_;
    std::string text_;
    std::vector<DomAttribute> attributes_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::uint32_t> ids_;
    std::unordered_map<std::uint32_t, std::string> svgSources_;
    bool parsedAsHtml_ = false;
    bool attributesCapped_ = false;
};

// Length of UTF-8 text in UTF-16 code units.
std::uint32_t Utf16Length(std::string_view utf8);

}  // namespace engine
