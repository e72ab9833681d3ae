/*
 * Writes SVG taken from a parsed document as markup that stands on its own, and inlines the files
 * an SVG picture refers to. SvgWriter walks the libxml2 tree, restoring SVG's mixed-case names for
 * HTML-parsed input and collecting foreign namespaces so that they are declared at the root.
 * EmbedSvgPictures parses a picture with libxml2, lets EmbedIn turn each file reference into a
 * data URL within a byte budget, and dumps the tree again. SvgDataUrl wraps the resulting markup
 * for use as a reference.
 */
#include "engine/svg_markup.h"

#include <glib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <map>

#include "engine/image_decoder.h"

namespace engine {

namespace {

constexpr char kSvgNamespace[] = "http://www.w3.org/2000/svg";
constexpr char kXlinkNamespace[] = "http://www.w3.org/1999/xlink";
constexpr char kXhtmlNamespace[] = "http://www.w3.org/1999/xhtml";

// SVG names with capitals, for markup the HTML parser read.
const std::map<std::string, std::string>& MixedCaseNames() {
    // The map is built once, keyed by the lowercase form the HTML parser produces, e.g. "viewbox"
    // to "viewBox".
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> map;
        for (const char* name : {"viewBox",
                                 "preserveAspectRatio",
                                 "gradientUnits",
                                 "gradientTransform",
                                 "patternUnits",
                                 "patternContentUnits",
                                 "patternTransform",
                                 "clipPathUnits",
                                 "maskUnits",
                                 "maskContentUnits",
                                 "markerWidth",
                                 "markerHeight",
                                 "markerUnits",
                                 "refX",
                                 "refY",
                                 "spreadMethod",
                                 "stdDeviation",
                                 "textLength",
                                 "lengthAdjust",
                                 "startOffset",
                                 "pathLength",
                                 "primitiveUnits",
                                 "filterUnits",
                                 "baseFrequency",
                                 "numOctaves",
                                 "stitchTiles",
                                 "tableValues",
                                 "kernelMatrix",
                                 "surfaceScale",
                                 "xChannelSelector",
                                 "yChannelSelector",
                                 "linearGradient",
                                 "radialGradient",
                                 "clipPath",
                                 "textPath",
                                 "foreignObject",
                                 "feBlend",
                                 "feColorMatrix",
                                 "feComponentTransfer",
                                 "feComposite",
                                 "feFlood",
                                 "feGaussianBlur",
                                 "feImage",
                                 "feMerge",
                                 "feMergeNode",
                                 "feMorphology",
                                 "feOffset",
                                 "feTile",
                                 "feTurbulence",
                                 "feFuncR",
                                 "feFuncG",
                                 "feFuncB",
                                 "feFuncA",
                                 "feDropShadow"}) {
            std::string lower = name;
            for (char& c : lower) {
                c = static_cast<char>(g_ascii_tolower(c));
            }
            map.emplace(lower, name);
        }
        return map;
    }();
    return names;
}

void Escape(std::string_view text, bool attribute, std::string& out) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                // Attribute values are written in double quotes, so only there must '"' be
                // escaped; apostrophes never are.
                out += attribute ? "&quot;" : "\"";
                break;
            default:
                out += c;
        }
    }
}

class SvgWriter {
public:
    explicit SvgWriter(bool fromHtml) : fromHtml_(fromHtml) {}

    // prefixes_ fills during the walk and is never cleared, so each writer should write one
    // picture.
    std::string write(xmlNodePtr svg) {
        std::string body;
        element(svg, body, true);
        return body;
    }

private:
    std::string name(const xmlChar* local, xmlNsPtr ns, bool isElement) {
        std::string text = reinterpret_cast<const char*>(local);
        if (fromHtml_) {
            auto mixed = MixedCaseNames().find(text);
            if (mixed != MixedCaseNames().end()) {
                text = mixed->second;
            }
        }
        if (!ns || !ns->href) {
            return text;
        }
        std::string href = reinterpret_cast<const char*>(ns->href);
        // Elements without a namespace of their own (or in XHTML's, inherited from the
        // document) are SVG's.
        if (isElement && (href == kSvgNamespace || href == kXhtmlNamespace)) {
            // A name in the SVG or XHTML namespace is written bare and falls under the default
            // xmlns declared at the root.
            return text;
        }
        if (href == kXlinkNamespace) {
            return "xlink:" + text;
        }
        if (ns->prefix && std::strcmp(reinterpret_cast<const char*>(ns->prefix), "xml") == 0) {
            return "xml:" + text;
        }
        // Any other namespace gets a prefix of its own, declared at the root.
        auto prefix = prefixes_.emplace(href, "ns" + std::to_string(prefixes_.size())).first;
        return prefix->second + ":" + text;
    }

    void element(xmlNodePtr node, std::string& out, bool root) {
        std::string tag = name(node->name, node->ns, true);
        // Children are written before this element's tag so that, at the root, every namespace
        // below has its prefix by the time the declarations are written.
        std::string children;
        for (xmlNodePtr child = node->children; child; child = child->next) {
            content(child, children);
        }
        out += "<" + tag;
        if (root) {
            out += " xmlns=\"";
            out += kSvgNamespace;
            out += "\" xmlns:xlink=\"";
            out += kXlinkNamespace;
            out += "\"";
        }
        std::string attributes;
        for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
            std::string attrName = name(attr->name, attr->ns, false);
            if (attrName == "xmlns" || attrName.rfind("xmlns:", 0) == 0) {
                continue;  // declared at the root
            }
            // With inLine set, entity references in the value are replaced by their text.
            xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
            attributes += " " + attrName + "=\"";
            Escape(value ? reinterpret_cast<const char*>(value) : "", true, attributes);
            attributes += "\"";
            xmlFree(value);
        }
        // The root's own attributes were named in the loop above, so their namespaces are declared
        // here as well.
        if (root) {
            // The namespaces met below, now all known.
            for (const auto& [href, prefix] : prefixes_) {
                out += " xmlns:" + prefix + "=\"";
                Escape(href, true, out);
                out += "\"";
            }
        }
        out += attributes;
        // An element whose children write nothing, such as only comments, is written self-closing.
        if (children.empty()) {
            out += "/>";
        } else {
            out += ">" + children + "</" + tag + ">";
        }
    }

    void content(xmlNodePtr node, std::string& out) {
        switch (node->type) {
            case XML_ELEMENT_NODE:
                element(node, out, false);
                break;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                if (node->content) {
                    Escape(reinterpret_cast<const char*>(node->content), false, out);
                }
                break;
            case XML_ENTITY_REF_NODE: {
                // An entity reference is written as its expanded text, escaped, so any markup in
                // the entity becomes text.
                xmlChar* text = xmlNodeGetContent(node);
                if (text) {
                    Escape(reinterpret_cast<const char*>(text), false, out);
                }
                xmlFree(text);
                break;
            }
            default:
                break;  // comments and processing instructions
        }
    }

    bool fromHtml_;
    std::map<std::string, std::string> prefixes_;  // by namespace
};

// PNG, JPEG and GIF are told by their leading signature bytes; null means the file is not
// embedded.
const char* MediaTypeOf(std::string_view bytes) {
    if (bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") {
        return "image/png";
    }
    if (bytes.substr(0, 3) == "\xFF\xD8\xFF") {
        return "image/jpeg";
    }
    if (bytes.substr(0, 4) == "GIF8") {
        return "image/gif";
    }
    if (IsSvg(bytes)) {
        return "image/svg+xml";
    }
    return nullptr;
}

bool IsHref(xmlAttrPtr attr) {
    // A plain href counts, as does one in the XLink namespace.
    return std::strcmp(reinterpret_cast<const char*>(attr->name), "href") == 0 &&
           (!attr->ns ||
            std::strcmp(reinterpret_cast<const char*>(attr->ns->href), kXlinkNamespace) == 0);
}

void EmbedIn(xmlNodePtr node, const SvgPictureReader& read, std::size_t& budget) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) {
            continue;
        }
        const char* local = reinterpret_cast<const char*>(node->name);
        if (std::strcmp(local, "image") == 0 || std::strcmp(local, "feImage") == 0) {
            for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
                if (!IsHref(attr)) {
                    continue;
                }
                xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
                std::string reference = value ? reinterpret_cast<const char*>(value) : "";
                xmlFree(value);
                // Data URLs and references to fragments within the picture are left as they are.
                if (reference.rfind("data:", 0) == 0 || reference.rfind("#", 0) == 0) {
                    continue;
                }
                std::string bytes, url;
                const char* type = nullptr;
                // The budget is checked against the raw bytes and charged only once the type is
                // known. For example, after a 10 MiB file only 6 MiB remains, so a 7 MiB one is
                // refused. The base64 text is about a third larger than the bytes counted.
                if (read(reference, bytes) && bytes.size() <= budget &&
                    (type = MediaTypeOf(bytes))) {
                    budget -= bytes.size();
                    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()),
                                                     bytes.size());
                    url = std::string("data:") + type + ";base64," + encoded;
                    g_free(encoded);
                }
                // When the read fails, the file is too large or its type is unknown, url stays
                // empty, so the reference is cleared and nothing outside the picture remains
                // named.
                xmlNodeSetContent(reinterpret_cast<xmlNodePtr>(attr),
                                  reinterpret_cast<const xmlChar*>(url.c_str()));
            }
        }
        // The recursion covers every descendant, and siblings are reached by the loop, so nested
        // groups are handled at any depth.
        EmbedIn(node->children, read, budget);
    }
}

// Whether an <image> or <feImage> start tag may be in the markup (with a prefix or without):
// text that only speaks of images does not count.
bool MayHoldPictureElements(std::string_view svg) {
    for (std::string_view name : {std::string_view("image"), std::string_view("feImage")}) {
        for (std::size_t at = svg.find(name); at != std::string_view::npos;
             at = svg.find(name, at + 1)) {
            // A name preceded by '<' or by a prefix's ':' may be a tag. A false match only costs a
            // parse, while "images" in plain text with neither before it is skipped.
            if (at > 0 && (svg[at - 1] == '<' || svg[at - 1] == ':')) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::string StandaloneSvg(xmlNodePtr svg, bool fromHtml) {
    return SvgWriter(fromHtml).write(svg);
}

std::string EmbedSvgPictures(std::string_view svg, const SvgPictureReader& read) {
    // Most pictures name none: a page of text need not be parsed and written again.
    if (!MayHoldPictureElements(svg)) {
        return std::string(svg);
    }
    // xmlReadMemory takes an int length, so the size is capped at its largest value.
    // XML_PARSE_NONET keeps libxml2 off the network, and errors and warnings are not reported.
    xmlDocPtr doc = xmlReadMemory(
        svg.data(), static_cast<int>(std::min<std::size_t>(svg.size(), 0x7FFFFFFF)), "picture.svg",
        nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        return std::string(svg);
    }
    std::size_t budget = kMaxEmbeddedPictureBytes;
    EmbedIn(xmlDocGetRootElement(doc), read, budget);
    xmlChar* text = nullptr;
    int size = 0;
    // The whole document is written out again, XML declaration included. An empty dump falls back
    // to the original markup.
    xmlDocDumpMemory(doc, &text, &size);
    std::string out = text ? std::string(reinterpret_cast<const char*>(text), size) : "";
    xmlFree(text);
    xmlFreeDoc(doc);
    return out.empty() ? std::string(svg) : out;
}

std::string SvgDataUrl(std::string_view svg) {
    std::string url = "data:image/svg+xml,";
    url.reserve(url.size() + svg.size());
    for (char c : svg) {
        // Only '%' is escaped, as %25, so a percent sign in the markup is not read as the start of
        // an escape. Other characters go in as they are.
        if (c == '%') {
            url += "%25";
        } else {
            url += c;
        }
    }
    return url;
}

}  // namespace engine
