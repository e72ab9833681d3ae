#include "engine/dom.h"
#include "engine/ascii_case.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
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
#include "platform/base/memory.h"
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
    explicit DomBuilder(Dom& dom, const std::atomic<bool>* stop = nullptr)
        : dom_(dom), stop_(stop) {}

    void build(xmlDocPtr doc) {
        reserve(doc);
        std::uint32_t children = 0, elements = 0;
        appendChildren(doc->children, kNoNode, children, elements);
        finishText();
    }

    // Reads well-formed XML into the document as the parser meets it, without libxml2's tree
    // of the whole document: elements are made one at a time along the path from the root and
    // let go of at their ends, and text goes straight to the document's text. (The tree of a
    // paragraph of 100,000 links was 60 MB; libxml2's node for each stretch of text, attribute
    // and element was most of the time to read it.) Only an svg element is kept whole until its
    // end, for its markup. False when the bytes are not well-formed, the document then partial.
    bool read(std::string_view bytes, int options) {
        const int length = static_cast<int>(std::min<std::size_t>(bytes.size(), 0x7FFFFFFF));
        // Each element makes a node, and each stretch of text at most one: a stretch starts
        // after a tag that is not followed by another at once. (Counting every tag would take
        // twice the room a document of empty elements needs, all of it written.)
        std::size_t starts = 0, stretches = 1;
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            const char next = at + 1 < bytes.size() ? bytes[at + 1] : '<';
            if (bytes[at] == '<') {
                starts += next != '/' && next != '!' && next != '?' ? 1 : 0;
            } else if (bytes[at] == '>') {
                stretches += next != '<' ? 1 : 0;
            }
        }
        dom_.nodes_.reserve(starts + stretches);
        platform::PopulatePages(dom_.nodes_.data(), dom_.nodes_.capacity() * sizeof(DomNode));
        xmlInitParser();  // as xmlReadMemory does: from any thread, once
        xmlParserCtxtPtr parser = xmlCreateMemoryParserCtxt(bytes.data(), length);
        if (!parser) {
            return false;
        }
        xmlCtxtUseOptions(parser, options);
        // The parser's own handlers declare the entities and make the document; these make
        // ours. Entities' content is parsed by contexts of their own, which keep libxml2's.
        parser->sax->startElementNs = StartElement;
        parser->sax->endElementNs = EndElement;
        parser->sax->characters = Characters;
        parser->sax->ignorableWhitespace = Characters;
        parser->sax->reference = Reference;
        parser->sax->comment = Comment;
        parser->sax->processingInstruction = ProcessingInstruction;
        parser->_private = this;
        parser_ = parser;
        open_ = {{kNoNode}};
        const bool wellFormed = xmlParseDocument(parser) == 0 && parser->wellFormed;
        finishText();
        if (parser->myDoc) {
            xmlFreeDoc(parser->myDoc);
            parser->myDoc = nullptr;
        }
        xmlFreeParserCtxt(parser);
        parser_ = nullptr;
        return wellFormed;
    }

private:
    struct OpenElement {
        std::uint32_t id;
        std::uint32_t children = 0, elements = 0;
    };

    // The builder reading with `context`'s own handlers, or null for the context of an
    // entity's content.
    static DomBuilder* ReaderOf(void* context) {
        auto* parser = static_cast<xmlParserCtxtPtr>(context);
        auto* builder = static_cast<DomBuilder*>(parser->_private);
        return builder && builder->parser_ == parser ? builder : nullptr;
    }

    static void StartElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                             const xmlChar* uri, int namespaces, const xmlChar** namespaceList,
                             int attributes, int defaulted, const xmlChar** attributeList) {
        xmlSAX2StartElementNs(context, localName, prefix, uri, namespaces, namespaceList,
                              attributes, defaulted, attributeList);
        DomBuilder* builder = ReaderOf(context);
        auto* parser = static_cast<xmlParserCtxtPtr>(context);
        if (!builder || !parser->node) {
            return;
        }
        if (builder->stopped()) {
            xmlStopParser(parser);  // no more callbacks; the document reads as not well-formed
            return;
        }
        if (builder->pictureDepth_ > 0) {
            ++builder->pictureDepth_;
            return;
        }
        builder->finishText();
        OpenElement& parent = builder->open_.back();
        const std::uint32_t childIndex = ++parent.children;
        const std::uint32_t elementIndex = ++parent.elements;
        if (AsciiLower(reinterpret_cast<const char*>(localName)) == "svg") {
            // Kept whole to its end, then read as from a tree.
            builder->pictureDepth_ = 1;
            builder->picture_ = {parser->node, parent.id, childIndex, elementIndex};
            return;
        }
        xmlNodePtr element = parser->node;
        const std::uint32_t id = builder->addElement(element, parent.id, childIndex, elementIndex);
        xmlFreePropList(element->properties);
        element->properties = nullptr;
        builder->open_.push_back({id});
    }

    static void EndElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                           const xmlChar* uri) {
        DomBuilder* builder = ReaderOf(context);
        auto* parser = static_cast<xmlParserCtxtPtr>(context);
        xmlNodePtr element = parser->node;
        xmlSAX2EndElementNs(context, localName, prefix, uri);
        if (!builder || !element) {
            return;
        }
        if (builder->pictureDepth_ > 0) {
            if (--builder->pictureDepth_ == 0) {
                const Picture& picture = builder->picture_;
                builder->appendElement(picture.element, picture.parent, picture.childIndex,
                                       picture.elementIndex);
                xmlUnlinkNode(picture.element);
                xmlFreeNode(picture.element);
            }
            return;
        }
        builder->finishText();
        if (builder->open_.size() > 1) {
            builder->dom_.nodes_[builder->open_.back().id].end =
                static_cast<std::uint32_t>(builder->dom_.nodes_.size());
            builder->open_.pop_back();
        }
        xmlUnlinkNode(element);
        xmlFreeNode(element);
    }

    static void Characters(void* context, const xmlChar* text, int length) {
        DomBuilder* builder = ReaderOf(context);
        if (!builder || builder->pictureDepth_ > 0) {
            xmlSAX2Characters(context, text, length);
            return;
        }
        OpenElement& parent = builder->open_.back();
        builder->appendText(
            std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)),
            parent.id, parent.children);
    }

    static void Reference(void* context, const xmlChar* name) {
        DomBuilder* builder = ReaderOf(context);
        if (!builder || builder->pictureDepth_ > 0) {
            xmlSAX2Reference(context, name);
            return;
        }
        std::string expanded;
        builder->appendEntityReference(static_cast<xmlParserCtxtPtr>(context)->myDoc, name, 0,
                                       expanded);
        OpenElement& parent = builder->open_.back();
        builder->appendText(expanded, parent.id, parent.children);
    }

    // Comments and processing instructions do not count, but they do separate the text around
    // them.
    static void Comment(void* context, const xmlChar* value) {
        DomBuilder* builder = ReaderOf(context);
        if (!builder || builder->pictureDepth_ > 0) {
            xmlSAX2Comment(context, value);
            return;
        }
        builder->finishText();
    }

    static void ProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data) {
        DomBuilder* builder = ReaderOf(context);
        if (!builder || builder->pictureDepth_ > 0) {
            xmlSAX2ProcessingInstruction(context, target, data);
            return;
        }
        builder->finishText();
    }

    // Room for the whole document at once: grown by doubling, a long chapter's nodes were
    // copied a dozen times into fresh pages, and the last growth left up to half of them slack.
    // Every element, attribute and text node of libxml2's tree gives at most one of ours.
    void reserve(xmlDocPtr doc) {
        std::size_t nodes = 0, attributes = 0, text = 0;
        xmlNodePtr node = doc->children;
        while (node) {
            if (node->type == XML_ELEMENT_NODE) {
                ++nodes;
                for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
                    ++attributes;
                }
            } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                ++nodes;
                text +=
                    node->content ? std::strlen(reinterpret_cast<const char*>(node->content)) : 0;
            } else if (node->type == XML_ENTITY_REF_NODE) {
                ++nodes;
            }
            if (node->type == XML_ELEMENT_NODE && node->children) {
                node = node->children;
                continue;
            }
            while (node && !node->next) {
                node = node->parent && node->parent->type != XML_DOCUMENT_NODE &&
                               node->parent->type != XML_HTML_DOCUMENT_NODE
                           ? node->parent
                           : nullptr;
            }
            if (node) {
                node = node->next;
            }
        }
        dom_.nodes_.reserve(nodes);
        dom_.attributes_.reserve(attributes);
        dom_.text_.reserve(text);
    }

    // libxml2 keeps each name once in its dictionary: a name met again is found by its address,
    // without lowering and hashing its letters for every element of a long chapter. (The reader
    // frees elements as they end, but their names stay in the dictionary, an undeclared prefix's
    // too, until the whole document is read.)
    std::uint16_t internName(const xmlChar* name) {
        auto known = namesByAddress_.find(name);
        if (known != namesByAddress_.end()) {
            return known->second;
        }
        const std::uint16_t id =
            intern(AsciiLower(name ? reinterpret_cast<const char*>(name) : ""));
        namesByAddress_.emplace(name, id);
        return id;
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
                appendEntityReference(node->doc, node->name, depth + 1, out);
            } else if (node->type == XML_ELEMENT_NODE || node->type == XML_ENTITY_DECL) {
                appendEntityText(node->children, depth + 1, out);
            }
        }
    }

    void appendEntityReference(xmlDocPtr doc, const xmlChar* reference, int depth,
                               std::string& out) {
        const char* name = reinterpret_cast<const char*>(reference);
        xmlEntityPtr entity = doc && reference ? xmlGetDocEntity(doc, reference) : nullptr;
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
            if (const htmlEntityDesc* html = reference ? htmlEntityLookup(reference) : nullptr) {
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
                    appendEntityReference(child->doc, child->name, 0, expanded);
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
        const std::uint32_t id = addElement(element, parent, childIndex, elementIndex);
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

    // The element's node with its attributes, its descendants still to come.
    std::uint32_t addElement(xmlNodePtr element, std::uint32_t parent, std::uint32_t childIndex,
                             std::uint32_t elementIndex) {
        auto id = static_cast<std::uint32_t>(dom_.nodes_.size());
        DomNode node;
        node.parent = parent;
        node.childIndex = childIndex;
        node.elementIndex = elementIndex;
        node.name = internName(element->name);
        node.attrStart = static_cast<std::uint32_t>(dom_.attributes_.size());
        for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
            xmlChar* value = xmlNodeListGetString(element->doc, attr->children, 1);
            const std::uint16_t name = internName(attr->name);
            dom_.attributes_.push_back(
                {name, platform::ValidUtf8(value ? reinterpret_cast<const char*>(value) : "")});
            xmlFree(value);
            if (dom_.names_[name] == "id" && node.attrCount < 0xFFFF) {
                dom_.ids_.emplace(dom_.attributes_.back().value, id);
            }
            if (++node.attrCount == 0xFFFF) {
                break;
            }
        }
        dom_.nodes_.push_back(node);
        return id;
    }

    // An svg element being read whole, and where it goes.
    struct Picture {
        xmlNodePtr element = nullptr;
        std::uint32_t parent = kNoNode, childIndex = 0, elementIndex = 0;
    };

    bool stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }

    Dom& dom_;
    const std::atomic<bool>* stop_;      // null: read to the end
    xmlParserCtxtPtr parser_ = nullptr;  // while reading
    std::vector<OpenElement> open_;      // the document, then the elements open
    int pictureDepth_ = 0;               // elements open from the svg being read whole
    Picture picture_;
    std::unordered_map<std::string, std::uint16_t> nameIds_;
    std::unordered_map<const xmlChar*, std::uint16_t> namesByAddress_;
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

// Short text kept inside its node (a formula's <mi>x</mi>), one allocation fewer each.
constexpr int kXmlOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                            XML_PARSE_NOCDATA | XML_PARSE_COMPACT;

}  // namespace

std::unique_ptr<Dom> Dom::Parse(std::string_view bytes) {
    static const std::atomic<bool> kNever{false};
    return Parse(bytes, kNever);
}

std::unique_ptr<Dom> Dom::Parse(std::string_view bytes, const std::atomic<bool>& stop) {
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
    }
    // Read as XML; bytes that are not well-formed leave the document empty again.
    auto readXml = [&](std::string_view markup, int options) {
        if (DomBuilder(*dom, &stop).read(markup, options | kXmlOptions)) {
            return true;
        }
        *dom = Dom();
        return false;
    };
    bool read = readXml(bytes, 0);
    if (stop.load()) {
        return nullptr;
    }
    std::string repaired;
    if (!read && !bytes.empty()) {
        // Deeper than the limit: the elements below it unwrapped. A text node over 10 MB needs
        // the parser's "huge" mode, which also lifts its guard against entities expanding
        // without bounds: taken only by a document that declares no entities.
        auto flattened = FlattenDeepMarkup(bytes, kMaxDepth);
        repaired = flattened ? std::move(*flattened) : std::string(bytes);
        const bool declaresEntities = repaired.find("<!ENTITY") != std::string::npos;
        if (!declaresEntities || flattened) {
            read = readXml(repaired, declaresEntities ? 0 : XML_PARSE_HUGE);
        }
        if (stop.load()) {
            return nullptr;
        }
        if (!read) {
            // Not well-formed: the lenient reader, without the DOCTYPE, whose internal subset
            // it would show as text.
            repaired = WithoutDoctype(repaired);
            int length = static_cast<int>(std::min<std::size_t>(repaired.size(), 0x7FFFFFFF));
            xmlDocPtr doc = htmlReadMemory(
                repaired.data(), length, "content.html", nullptr,
                HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
            dom->parsedAsHtml_ = true;
            if (doc) {
                DomBuilder(*dom).build(doc);
                xmlFreeDoc(doc);
                read = true;
            }
        }
    }
    if (!read && bytes.empty()) {
        dom->parsedAsHtml_ = true;
    }
    dom->attributesCapped_ = capped.has_value();
    if (read) {
        // Every content document of a book stays parsed: no growth slack. The nodes were
        // made in room counted for them, a little more than they took.
        platform::ShrinkToFit(dom->nodes_);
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
