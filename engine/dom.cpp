#include "engine/dom.h"
#include "engine/ascii_case.h"

#include <libxml/HTMLparser.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "engine/markup_repair.h"
#include "engine/svg_markup.h"
#include "platform/base/text.h"

namespace engine {

namespace {

// Bounds what entity expansion may add to one document, so that nested entities cannot
// multiply a small file into an enormous text.
constexpr std::size_t kEntityBudget = 1u << 20;
constexpr int kEntityDepth = 8;

}  // namespace

std::uint32_t Utf16Length(std::string_view utf8) {
    std::uint32_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) {
            units += c >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

class DomBuilder {
public:
    explicit DomBuilder(Dom& dom) : dom_(dom) {}

    void build(xmlDocPtr doc) {
        // A document of many small nodes holds megabytes of them: the vectors are made once at
        // their size rather than copied as they grow and again when their slack is given back.
        Counts counts;
        Count(doc->children, counts);
        dom_.nodes_.reserve(counts.nodes);
        dom_.attributes_.reserve(counts.attributes);
        std::uint32_t children = 0, elements = 0;
        appendChildren(doc->children, kNoNode, children, elements);
        finishText();
    }

private:
    // At least as many nodes as the document makes (each element, and each stretch of text,
    // entity references and CDATA, which joined text makes fewer of), and its attributes.
    struct Counts {
        std::size_t nodes = 0, attributes = 0;
    };
    static void Count(xmlNodePtr node, Counts& counts) {
        for (; node; node = node->next) {
            switch (node->type) {
                case XML_ELEMENT_NODE:
                    ++counts.nodes;
                    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
                        ++counts.attributes;
                    }
                    Count(node->children, counts);
                    break;
                case XML_TEXT_NODE:
                case XML_CDATA_SECTION_NODE:
                case XML_ENTITY_REF_NODE:
                    ++counts.nodes;
                    break;
                default:
                    break;
            }
        }
    }

    std::uint16_t intern(const std::string& name) {
        auto it = nameIds_.find(name);
        if (it != nameIds_.end()) {
            return it->second;
        }
        auto id = static_cast<std::uint16_t>(dom_.names_.size());
        dom_.names_.push_back(name);
        nameIds_.emplace(name, id);
        return id;
    }

    void finishText() {
        if (openText_ != kNoNode) {
            DomNode& node = dom_.nodes_[openText_];
            node.textLength = static_cast<std::uint32_t>(dom_.text_.size()) - node.textStart;
            node.utf16Length = Utf16Length(dom_.text(openText_));
            openText_ = kNoNode;
        }
    }

    void appendText(std::string_view text, std::uint32_t parent, std::uint32_t& children) {
        if (openText_ == kNoNode) {
            DomNode node;
            node.parent = parent;
            node.isText = true;
            node.childIndex = ++children;
            node.textStart = static_cast<std::uint32_t>(dom_.text_.size());
            openText_ = static_cast<std::uint32_t>(dom_.nodes_.size());
            dom_.nodes_.push_back(node);
            dom_.nodes_.back().end = openText_ + 1;
        }
        // The lenient HTML reader lets bytes through that are not UTF-8 (a cp1252 quote after
        // "&"); layout and locations count characters, so they must all agree on every byte.
        platform::AppendValidUtf8(dom_.text_, text);
    }

    void appendEntityText(xmlNodePtr node, int depth, std::string& out) {
        for (; node && depth < kEntityDepth; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                const char* content = reinterpret_cast<const char*>(node->content);
                std::size_t length = content ? std::strlen(content) : 0;
                if (length > budget_) {
                    return;
                }
                budget_ -= length;
                out.append(content ? content : "", length);
            } else if (node->type == XML_ENTITY_REF_NODE) {
                appendEntityReference(node, depth + 1, out);
            } else if (node->type == XML_ELEMENT_NODE || node->type == XML_ENTITY_DECL) {
                appendEntityText(node->children, depth + 1, out);
            }
        }
    }

    void appendEntityReference(xmlNodePtr node, int depth, std::string& out) {
        const char* name = reinterpret_cast<const char*>(node->name);
        xmlEntityPtr entity = node->doc ? xmlGetDocEntity(node->doc, node->name) : nullptr;
        if (entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY) {
            if (entity->children) {
                appendEntityText(entity->children, depth, out);
            } else if (entity->content) {
                std::string_view content(reinterpret_cast<const char*>(entity->content));
                if (content.size() <= budget_) {
                    budget_ -= content.size();
                    out.append(content);
                }
            }
            return;
        }
        if (!entity) {
            // The XHTML names a book uses without declaring them (its DTD is never loaded).
            if (const htmlEntityDesc* html = htmlEntityLookup(node->name)) {
                xmlChar buffer[8];
                int length = xmlCopyCharMultiByte(buffer, static_cast<int>(html->value));
                out.append(reinterpret_cast<const char*>(buffer), std::max(length, 0));
                return;
            }
        }
        // External or unknown: shown unresolved, never loaded.
        out.append("&").append(name ? name : "").append(";");
    }

    void appendChildren(xmlNodePtr child, std::uint32_t parent, std::uint32_t& children,
                        std::uint32_t& elements) {
        for (; child; child = child->next) {
            switch (child->type) {
                case XML_TEXT_NODE:
                case XML_CDATA_SECTION_NODE:
                    if (child->content) {
                        appendText(reinterpret_cast<const char*>(child->content), parent, children);
                    }
                    break;
                case XML_ENTITY_REF_NODE: {
                    std::string expanded;
                    appendEntityReference(child, 0, expanded);
                    appendText(expanded, parent, children);
                    break;
                }
                case XML_ELEMENT_NODE:
                    finishText();
                    appendElement(child, parent, ++children, ++elements);
                    break;
                default:
                    // Comments and processing instructions do not count, but they do
                    // separate the text around them.
                    finishText();
                    break;
            }
        }
        finishText();
    }

    void appendElement(xmlNodePtr element, std::uint32_t parent, std::uint32_t childIndex,
                       std::uint32_t elementIndex) {
        auto id = static_cast<std::uint32_t>(dom_.nodes_.size());
        DomNode node;
        node.parent = parent;
        node.childIndex = childIndex;
        node.elementIndex = elementIndex;
        node.name =
            intern(AsciiLower(element->name ? reinterpret_cast<const char*>(element->name) : ""));
        node.attrStart = static_cast<std::uint32_t>(dom_.attributes_.size());
        for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
            xmlChar* value = xmlNodeListGetString(element->doc, attr->children, 1);
            std::string name = AsciiLower(reinterpret_cast<const char*>(attr->name));
            dom_.attributes_.push_back(
                {intern(name),
                 platform::ValidUtf8(value ? reinterpret_cast<const char*>(value) : "")});
            xmlFree(value);
            if (name == "id" && node.attrCount < 0xFFFF) {
                dom_.ids_.emplace(dom_.attributes_.back().value, id);
            }
            if (++node.attrCount == 0xFFFF) {
                break;
            }
        }
        dom_.nodes_.push_back(node);
        const bool outermostSvg = svgDepth_ == 0 && dom_.name(id) == "svg";
        if (outermostSvg) {
            dom_.svgSources_.emplace(id, StandaloneSvg(element, dom_.parsedAsHtml_));
        }
        svgDepth_ += dom_.name(id) == "svg" ? 1 : 0;
        std::uint32_t children = 0, elements = 0;
        appendChildren(element->children, id, children, elements);
        svgDepth_ -= dom_.name(id) == "svg" ? 1 : 0;
        dom_.nodes_[id].end = static_cast<std::uint32_t>(dom_.nodes_.size());
    }

    Dom& dom_;
    std::unordered_map<std::string, std::uint16_t> nameIds_;
    std::uint32_t openText_ = kNoNode;
    std::size_t budget_ = kEntityBudget;
    int svgDepth_ = 0;
};

namespace {

// The nesting a document keeps; deeper elements are unwrapped, their text kept in place.
constexpr int kMaxDepth = 1000;

// The attributes a document keeps, on one element and in all: ten times the most the books
// we know carry (5 on an element, 6,068 in a document). libxml2's work grows with the square
// of an element's attributes, and each one kept costs memory in its tree and in ours.
constexpr std::size_t kMaxAttributesPerElement = 50;
constexpr std::size_t kMaxAttributes = 60'680;

xmlDocPtr ReadXml(std::string_view bytes, int options) {
    int length = static_cast<int>(std::min<std::size_t>(bytes.size(), 0x7FFFFFFF));
    return xmlReadMemory(
        bytes.data(), length, "content.xhtml", nullptr,
        options | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
}

}  // namespace

std::unique_ptr<Dom> Dom::Parse(std::string_view bytes) {
    // libxml2 gives up on documents nested deeper than 256 elements; ours keep 1,000 levels
    // (with html and body on top). A process-wide setting, the same for every parse.
    static const bool deepEnough = [] {
        xmlParserMaxDepth = std::max(xmlParserMaxDepth, static_cast<unsigned>(kMaxDepth + 24));
        return true;
    }();
    (void)deepEnough;
    auto dom = std::make_unique<Dom>();
    const std::optional<std::string> capped =
        CapAttributes(bytes, kMaxAttributesPerElement, kMaxAttributes);
    if (capped) {
        bytes = *capped;
        dom->attributesCapped_ = true;
    }
    xmlDocPtr doc = ReadXml(bytes, 0);
    std::string repaired;
    if (!doc && !bytes.empty()) {
        // Deeper than the limit: the elements below it unwrapped. A text node over 10 MB needs
        // the parser's "huge" mode, which also lifts its guard against entities expanding
        // without bounds: taken only by a document that declares no entities.
        auto flattened = FlattenDeepMarkup(bytes, kMaxDepth);
        repaired = flattened ? std::move(*flattened) : std::string(bytes);
        const bool declaresEntities = repaired.find("<!ENTITY") != std::string::npos;
        if (!declaresEntities || flattened) {
            doc = ReadXml(repaired, declaresEntities ? 0 : XML_PARSE_HUGE);
        }
        if (!doc) {
            // Not well-formed: the lenient reader, without the DOCTYPE, whose internal subset
            // it would show as text.
            repaired = WithoutDoctype(repaired);
            int length = static_cast<int>(std::min<std::size_t>(repaired.size(), 0x7FFFFFFF));
            doc = htmlReadMemory(
                repaired.data(), length, "content.html", nullptr,
                HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
            dom->parsedAsHtml_ = true;
        }
    }
    if (!doc && bytes.empty()) {
        dom->parsedAsHtml_ = true;
    }
    if (doc) {
        DomBuilder(*dom).build(doc);
        xmlFreeDoc(doc);
        // Every content document of a book stays parsed: no growth slack.
        dom->nodes_.shrink_to_fit();
        dom->text_.shrink_to_fit();
        dom->attributes_.shrink_to_fit();
    }
    return dom;
}

const std::string* Dom::attribute(std::uint32_t id, std::string_view name) const {
    const DomNode& node = nodes_[id];
    for (std::uint32_t i = 0; i < node.attrCount; ++i) {
        const DomAttribute& attr = attributes_[node.attrStart + i];
        if (names_[attr.name] == name) {
            return &attr.value;
        }
    }
    return nullptr;
}

const std::string* Dom::svgSource(std::uint32_t element) const {
    auto found = svgSources_.find(element);
    return found == svgSources_.end() ? nullptr : &found->second;
}

std::uint32_t Dom::firstChild(std::uint32_t id) const {
    return id + 1 < nodes_[id].end ? id + 1 : kNoNode;
}

std::uint32_t Dom::nextSibling(std::uint32_t id) const {
    std::uint32_t next = nodes_[id].end;
    std::uint32_t parent = nodes_[id].parent;
    std::uint32_t limit = parent == kNoNode ? size() : nodes_[parent].end;
    return next < limit ? next : kNoNode;
}

std::uint32_t Dom::findId(const std::string& id) const {
    auto it = ids_.find(id);
    return it == ids_.end() ? kNoNode : it->second;
}

std::uint32_t Dom::findElement(std::string_view name) const {
    for (std::uint32_t i = 0; i < size(); ++i) {
        if (!nodes_[i].isText && names_[nodes_[i].name] == name) {
            return i;
        }
    }
    return kNoNode;
}

}  // namespace engine
