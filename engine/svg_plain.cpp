/*
 * Decides whether SVG markup is simple enough to draw directly and, when it is, turns it into a
 * list of shapes and texts that cairo and Pango paint. ReadPlainSvg parses the markup with libxml2
 * and hands the root to a Reader. The Reader walks the elements depth first, carrying each
 * parent's Style and transform down to its children, and rejects the whole picture at the first
 * element, attribute, property value or node type it does not model. Each rect, line and path
 * becomes a Shape and each text becomes a Text of chunks and spans, all stored as Drawings with
 * their own user-space matrix. ReadPicture keeps those drawings with the view box, size and
 * preserveAspectRatio; at paint time it maps the view box onto the requested pixel size and draws
 * the drawings in document order.
 */
#include "engine/svg_plain.h"

#include <cairo.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/font_set_warm_up.h"
#include "engine/svg_plain_values.h"

namespace engine {

namespace {

// Namespace URIs compared against node and attribute namespaces: elements must be in the SVG one,
// and attributes in the XML, XLink or SVG namespaces make a picture not plain.
constexpr char kSvgNamespace[] = "http://www.w3.org/2000/svg";
constexpr char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
constexpr char kXlinkNamespace[] = "http://www.w3.org/1999/xlink";

// librsvg's initial values.
constexpr double kInitialFontSize = 12;
constexpr char kInitialFontFamily[] = "Times New Roman";
// Past this Pango's sizes overflow; librsvg leaves such text out.
constexpr double kMaxFontSize = 100000;

// How a chunk is moved relative to its position: by none, half or all of the width its spans
// cover.
enum class Anchor { kStart, kMiddle, kEnd };

// The properties an element hands down to its children.
struct Style {
    // fill starts as a default Color, so a shape without any fill property is filled; stroke
    // starts empty, so nothing is stroked unless a stroke property sets one.
    std::optional<svg::Color> fill = svg::Color{};
    double fillOpacity = 1;
    cairo_fill_rule_t fillRule = CAIRO_FILL_RULE_WINDING;
    std::optional<svg::Color> stroke;
    double strokeOpacity = 1;
    double strokeWidth = 1;
    double miterLimit = 4;
    cairo_line_cap_t lineCap = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t lineJoin = CAIRO_LINE_JOIN_MITER;
    std::string fontFamily = kInitialFontFamily;
    double fontSize = kInitialFontSize;
    int fontWeight = 400;
    PangoStyle fontStyle = PANGO_STYLE_NORMAL;
    Anchor anchor = Anchor::kStart;
};

// A run of text drawn with one style. dx and dy shift a later span and everything after it, but
// for a chunk's first span they move the whole chunk instead (see PaintText).
struct Span {
    std::string text;
    Style style;
    double dx = 0, dy = 0;
};

// Text from one absolute position on: a <text>, or a <tspan> with x or y.
struct Chunk {
    // An absent x or y means the chunk continues from where the previous chunk ended on that axis.
    std::optional<double> x, y;
    Anchor anchor = Anchor::kStart;
    std::vector<Span> spans;
};

// A filled and/or stroked path, in the coordinates of its element's user space.
struct Shape {
    Style style;
    std::vector<svg::PathStep> path;
};

struct Text {
    // The <text>'s own x and y, also given to its first chunk, which therefore always has both
    // coordinates.
    double x = 0, y = 0;
    std::vector<Chunk> chunks;
};

// A shape or a text, in the user space `matrix` gives.
struct Drawing {
    // The Reader sets exactly one of shape and text; matrix combines every transform from the root
    // down to the element, before the viewport mapping is applied.
    cairo_matrix_t matrix;
    std::unique_ptr<Shape> shape;
    std::unique_ptr<Text> text;
};

// Compares only the local name; callers pair it with InSvgNamespace when the namespace matters.
bool Named(xmlNodePtr node, const char* name) {
    return std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// False for elements with no namespace at all, so unqualified markup is never plain.
bool InSvgNamespace(xmlNodePtr node) {
    return node->ns && node->ns->href &&
           std::strcmp(reinterpret_cast<const char*>(node->ns->href), kSvgNamespace) == 0;
}

// The length of the Unicode white space character at the start (or, with `atEnd`, the end)
// of UTF-8 text; 0 when there is none. librsvg trims what Unicode calls white space.
std::size_t WhiteSpaceLength(std::string_view text, bool atEnd) {
    static const char* const kSpaces[] = {
        "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
        "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
        "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
    // The first entry that matches wins; no entry is a prefix of another, so the order does not
    // change the result.
    for (const char* space : kSpaces) {
        const std::size_t length = std::strlen(space);
        if (text.size() >= length &&
            text.substr(atEnd ? text.size() - length : 0, length) == space) {
            return length;
        }
    }
    return 0;
}

// The text of a run of character data as librsvg keeps it with xml:space="default": no
// newlines, tabs as spaces, runs of spaces as one, and white space trimmed at the side where
// no element stands beside it. Null when what is left would break the line.
std::optional<std::string> NormalizeSpace(std::string_view text, bool elementBefore,
                                          bool elementAfter) {
    while (!elementBefore && WhiteSpaceLength(text, false)) {
        text.remove_prefix(WhiteSpaceLength(text, false));
    }
    while (!elementAfter && WhiteSpaceLength(text, true)) {
        text.remove_suffix(WhiteSpaceLength(text, true));
    }
    std::string out;
    out.reserve(text.size());
    // Example with elementBefore false and elementAfter true: "  a\n\t b " trims to "a\n\t b ",
    // then the newline is dropped and the tab becomes a space that merges with the next one,
    // giving "a b ".
    for (char c : text) {
        if (c == '\n') {
            continue;
        }
        if (c == '\t') {
            c = ' ';
        }
        if (c == ' ' && !out.empty() && out.back() == ' ') {
            continue;
        }
        // Runs after newline and tab handling, so any other control byte left inside, such as a
        // carriage return, rejects the run instead of being drawn.
        if (static_cast<unsigned char>(c) < 0x20) {
            return std::nullopt;
        }
        out += c;
    }
    // These characters still inside the text after trimming would start a new line, so the run is
    // rejected.
    if (out.find("\u2028") != std::string::npos || out.find("\u2029") != std::string::npos ||
        out.find("\u0085") != std::string::npos) {
        return std::nullopt;
    }
    return out;
}

// The attributes of an element: its presentation properties (the style attribute's outrank
// the attributes), and the rest by name.
struct Attributes {
    // properties keeps names from kProperties; others keeps every other attribute without a
    // namespace, checked later against each element's allowed list.
    std::map<std::string, std::string> properties;
    std::map<std::string, std::string> others;
};

// Presentation properties recognised in attributes and style declarations; the last four are
// accepted only at values that change nothing (see applyProperties).
const char* const kProperties[] = {"fill",
                                   "fill-opacity",
                                   "fill-rule",
                                   "stroke",
                                   "stroke-width",
                                   "stroke-opacity",
                                   "stroke-linecap",
                                   "stroke-linejoin",
                                   "stroke-miterlimit",
                                   "font-family",
                                   "font-size",
                                   "font-weight",
                                   "font-style",
                                   "text-anchor",
                                   "opacity",
                                   "stroke-dasharray",
                                   "font-variant",
                                   "font-stretch"};

// Linear search over kProperties.
bool IsProperty(std::string_view name) {
    return std::find(std::begin(kProperties), std::end(kProperties), name) != std::end(kProperties);
}

// Declarations "name: value; ..." of a style attribute; false for anything else in it.
bool ReadStyleAttribute(std::string_view text, std::map<std::string, std::string>& properties) {
    // Splits on ';' and trims each declaration. Example: "fill: red; ; stroke:none" yields "fill:
    // red", an empty declaration that is skipped, and "stroke:none"; when no ';' remains, end
    // becomes the text's size and the loop consumes the rest.
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(';'), text.size());
        const std::string_view declaration = svg::TrimSpace(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (declaration.empty()) {
            continue;
        }
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) {
            return false;
        }
        const std::string name(svg::TrimSpace(declaration.substr(0, colon)));
        const std::string_view value = svg::TrimSpace(declaration.substr(colon + 1));
        // Unknown property names, and values holding '!', '/', a backslash or a quote, reject the
        // whole element instead of being skipped.
        if (!IsProperty(name) || value.find_first_of("!/\\\"'") != std::string_view::npos) {
            return false;
        }
        // A later declaration of the same name overwrites an earlier one.
        properties[name] = value;
    }
    return true;
}

std::optional<Attributes> ReadAttributes(xmlNodePtr node) {
    Attributes attributes;
    std::optional<std::string> style;
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
        const char* name = reinterpret_cast<const char*>(attribute->name);
        // xmlNodeListGetString builds the attribute's text, which is copied into value and then
        // freed; a null result reads as empty.
        xmlChar* raw = xmlNodeListGetString(node->doc, attribute->children, 1);
        std::string value = raw ? reinterpret_cast<const char*>(raw) : "";
        xmlFree(raw);
        if (attribute->ns) {
            // An editor's own attributes (Inkscape's, Illustrator's) draw nothing; xml:space,
            // xml:lang and links change what is drawn.
            const char* href = reinterpret_cast<const char*>(attribute->ns->href);
            // A namespace without an href is treated like the ones that change drawing and rejects
            // the element; an attribute in any other namespace is ignored.
            if (!href || std::strcmp(href, kXmlNamespace) == 0 ||
                std::strcmp(href, kXlinkNamespace) == 0 || std::strcmp(href, kSvgNamespace) == 0) {
                return std::nullopt;
            }
            continue;
        }
        // The style attribute is only stashed here and parsed after the loop, so its declarations
        // overwrite the attribute values whatever their order on the element.
        if (std::strcmp(name, "style") == 0) {
            style = std::move(value);
        } else if (IsProperty(name)) {
            attributes.properties[name] = std::move(value);
        } else {
            attributes.others[name] = std::move(value);
        }
    }
    if (style && !ReadStyleAttribute(*style, attributes.properties)) {
        return std::nullopt;
    }
    return attributes;
}

// Reads a plain picture's elements into drawings; false at the first thing that is not plain.
class Reader {
public:
    // Must succeed before viewBox() or size() are used, since both read viewBox_. Checks the <svg>
    // element's own attributes, fixes the picture's width, height and view box, then reads every
    // child under the identity matrix.
    bool readRoot(xmlNodePtr root) {
        if (!Named(root, "svg") || !InSvgNamespace(root)) {
            return false;
        }
        auto attributes = ReadAttributes(root);
        Style style;
        if (!attributes || !applyProperties(attributes->properties, style) ||
            !onlyKnown(attributes->others, {"width", "height", "viewBox", "preserveAspectRatio",
                                            "x", "y", "version", "baseProfile", "id", "class"})) {
            return false;
        }
        preserveAspectRatio_ = valueOf(attributes->others, "preserveAspectRatio");
        auto& others = attributes->others;
        // Each pass writes through the pointer to width_ or height_. A percentage is accepted
        // whatever ParseLength returns for it; any other value must parse and not be negative.
        for (auto [name, side] : {std::pair{"width", &width_}, std::pair{"height", &height_}}) {
            if (auto found = others.find(name); found != others.end()) {
                const std::string_view value = svg::TrimSpace(found->second);
                // A percentage of the viewport the picture is given: no size of its own.
                const bool percentage =
                    !value.empty() && value.back() == '%' &&
                    svg::ParseNumber(value.substr(0, value.size() - 1)).has_value();
                *side = svg::ParseLength(value, style.fontSize);
                if (!percentage && (!*side || **side < 0)) {
                    return false;
                }
            }
        }
        if (auto box = others.find("viewBox"); box != others.end()) {
            viewBox_ = svg::ParseViewBox(box->second);
            if (!viewBox_) {
                return false;
            }
        } else {
            // Without a view box the width and height make one.
            if (!width_ || !height_ || *width_ <= 0 || *height_ <= 0) {
                return false;
            }
            // Example: width="100" height="50" with no viewBox gives the view box 0 0 100 50.
            viewBox_ = svg::ViewBox{0, 0, *width_, *height_};
        }
        // Fitting is tried at a 1 by 1 viewport only as a check; the mapping actually used is
        // computed at paint time for the requested size.
        if (!svg::ViewBoxTransform(preserveAspectRatio_, *viewBox_, 1, 1)) {
            return false;  // a way of fitting the view box librsvg would read otherwise
        }
        cairo_matrix_t identity;
        cairo_matrix_init_identity(&identity);
        return children(root, style, identity);
    }

    // Filled in document order, which is the order they are painted, so later drawings cover
    // earlier ones.
    std::vector<Drawing> drawings;
    svg::ViewBox viewBox() const { return *viewBox_; }
    // Example: width="200" height="100" gives (200, 100); if either is absent or not positive, the
    // view box's width and height stand in.
    std::optional<std::pair<float, float>> size() const {
        if (width_ && height_ && *width_ > 0 && *height_ > 0) {
            return std::pair{static_cast<float>(*width_), static_cast<float>(*height_)};
        }
        return std::pair{static_cast<float>(viewBox_->width), static_cast<float>(viewBox_->height)};
    }
    const std::string& preserveAspectRatio() const { return preserveAspectRatio_; }

private:
    static std::string valueOf(const std::map<std::string, std::string>& map, const char* name) {
        auto found = map.find(name);
        return found == map.end() ? std::string() : found->second;
    }

    // Fails on the first attribute name not in known; each element passes its own list, so
    // anything unlisted, such as clip-path, rejects the picture.
    static bool onlyKnown(const std::map<std::string, std::string>& others,
                          std::initializer_list<const char*> known) {
        for (const auto& entry : others) {
            const std::string& name = entry.first;
            if (std::none_of(known.begin(), known.end(),
                             [&](const char* k) { return name == k; })) {
                return false;
            }
        }
        return true;
    }

    // Walks the direct children with the parent's style and matrix; each child element copies them
    // and changes only its copy, so siblings never see each other's properties.
    bool children(xmlNodePtr parent, const Style& style, const cairo_matrix_t& matrix) {
        for (xmlNodePtr child = parent->children; child; child = child->next) {
            switch (child->type) {
                case XML_ELEMENT_NODE:
                    if (!element(child, style, matrix)) {
                        return false;
                    }
                    break;
                case XML_TEXT_NODE:
                case XML_CDATA_SECTION_NODE:
                case XML_COMMENT_NODE:
                case XML_PI_NODE:
                    break;  // character data outside text draws nothing
                default:
                    return false;  // entity references among them
            }
        }
        return true;
    }

    // Applies the element's properties and transform to copies of the parent's, then dispatches on
    // the element name; any name not handled below returns false.
    bool element(xmlNodePtr node, const Style& parentStyle, const cairo_matrix_t& parentMatrix) {
        if (!InSvgNamespace(node)) {
            return false;
        }
        if (Named(node, "title") || Named(node, "desc") || Named(node, "metadata")) {
            return true;  // never drawn, whatever they hold
        }
        // Reached only after title, desc and metadata have returned, so their attributes are never
        // checked.
        auto attributes = ReadAttributes(node);
        Style style = parentStyle;
        if (!attributes || !applyProperties(attributes->properties, style)) {
            return false;
        }
        cairo_matrix_t matrix = parentMatrix;
        auto& others = attributes->others;
        // A transform that does not parse rejects the element; without one the element keeps its
        // parent's matrix.
        if (auto transform = others.find("transform"); transform != others.end()) {
            if (!svg::ApplyTransformList(transform->second, matrix)) {
                return false;
            }
        }
        // An absent attribute yields fallback, while one that is present but does not parse yields
        // nothing, which the callers treat as not plain. Lengths see the element's own font size,
        // already applied above.
        auto length = [&](const char* name, double fallback) -> std::optional<double> {
            auto found = others.find(name);
            return found == others.end() ? fallback
                                         : svg::ParseLength(found->second, style.fontSize);
        };
        if (Named(node, "g")) {
            // A group draws nothing itself; it only passes its style and matrix on.
            return onlyKnown(others, {"transform", "id", "class"}) && children(node, style, matrix);
        }
        if (Named(node, "rect")) {
            auto x = length("x", 0), y = length("y", 0), w = length("width", 0),
                 h = length("height", 0), rx = length("rx", 0), ry = length("ry", 0);
            // Rounded corners and negative sizes are not modelled and reject the element.
            if (!onlyKnown(others,
                           {"x", "y", "width", "height", "rx", "ry", "transform", "id", "class"}) ||
                !x || !y || !w || !h || !rx || !ry || *rx != 0 || *ry != 0 || *w < 0 || *h < 0) {
                return false;
            }
            // A zero width or height is valid but adds no drawing. Example: x=1 y=2 width=3
            // height=4 gives the corners (1,2), (4,2), (4,6), (1,6), back to (1,2), then a close.
            if (*w > 0 && *h > 0) {
                using S = svg::PathStep;
                addShape(matrix, style,
                         {{S::kMove, 0, 0, 0, 0, *x, *y},
                          {S::kLine, 0, 0, 0, 0, *x + *w, *y},
                          {S::kLine, 0, 0, 0, 0, *x + *w, *y + *h},
                          {S::kLine, 0, 0, 0, 0, *x, *y + *h},
                          {S::kLine, 0, 0, 0, 0, *x, *y},
                          {S::kClose}});
            }
            // Checked after the shape is queued; a failure here fails the whole read, so the
            // queued shape is never painted.
            return noElementChildren(node);
        }
        if (Named(node, "line")) {
            auto x1 = length("x1", 0), y1 = length("y1", 0), x2 = length("x2", 0),
                 y2 = length("y2", 0);
            if (!onlyKnown(others, {"x1", "y1", "x2", "y2", "transform", "id", "class"}) || !x1 ||
                !y1 || !x2 || !y2) {
                return false;
            }
            using S = svg::PathStep;
            // A line is a two-point open path painted with the inherited style.
            addShape(matrix, style,
                     {{S::kMove, 0, 0, 0, 0, *x1, *y1}, {S::kLine, 0, 0, 0, 0, *x2, *y2}});
            return noElementChildren(node);
        }
        if (Named(node, "path")) {
            if (!onlyKnown(others, {"d", "transform", "id", "class"})) {
                return false;
            }
            // The d text goes to the path parser whole; a parse failure rejects the picture.
            auto path = svg::ParsePathData(valueOf(others, "d"));
            if (!path) {
                return false;
            }
            addShape(matrix, style, std::move(*path));
            return noElementChildren(node);
        }
        if (Named(node, "text")) {
            auto x = length("x", 0), y = length("y", 0), dx = length("dx", 0), dy = length("dy", 0);
            // Stroked text is not modelled, whether the stroke is set on this element or
            // inherited.
            if (!onlyKnown(others, {"x", "y", "dx", "dy", "transform", "id", "class"}) || !x ||
                !y || !dx || !dy || style.stroke) {
                return false;
            }
            auto text = std::make_unique<Text>();
            text->x = *x;
            text->y = *y;
            // The first chunk always takes the <text>'s position and anchor; tspans with x or y
            // open further chunks.
            text->chunks.push_back({*x, *y, style.anchor, {}});
            if (!textChildren(node, style, *dx, *dy, text->chunks)) {
                return false;
            }
            // Stored only after all its children have been read.
            drawings.push_back({matrix, nullptr, std::move(text)});
            return true;
        }
        return false;
    }

    // Used by shapes: character data, comments and other nodes are ignored, while entity
    // references reject.
    bool noElementChildren(xmlNodePtr node) {
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) {
                // A shape's <title> or <desc> is fine; anything else (an animation) is not.
                if (!InSvgNamespace(child) ||
                    !(Named(child, "title") || Named(child, "desc") || Named(child, "metadata"))) {
                    return false;
                }
            } else if (child->type == XML_ENTITY_REF_NODE) {
                return false;
            }
        }
        return true;
    }

    // The spans and chunks of a <text> or <tspan>'s children. Character data split by comments
    // is one run, as librsvg reads it; the first span takes the element's dx and dy.
    bool textChildren(xmlNodePtr parent, const Style& style, double dx, double dy,
                      std::vector<Chunk>& chunks) {
        // Turns true once a tspan has been read, so only a run before any tspan can be trimmed at
        // its start.
        bool elementBefore = false;
        for (xmlNodePtr child = parent->children; child;) {
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
                std::string run;
                xmlNodePtr end = child;
                // Collects consecutive text and CDATA content, passing over comments and
                // processing instructions, until another kind of node; end then points at that
                // node or is null.
                for (; end; end = end->next) {
                    if (end->type == XML_TEXT_NODE || end->type == XML_CDATA_SECTION_NODE) {
                        run += end->content ? reinterpret_cast<const char*>(end->content) : "";
                    } else if (end->type != XML_COMMENT_NODE && end->type != XML_PI_NODE) {
                        break;
                    }
                }
                bool elementAfter = false;
                // Any element later among the siblings counts, even with other nodes in between,
                // so the run keeps its trailing white space.
                for (xmlNodePtr after = end; after && !elementAfter; after = after->next) {
                    elementAfter = after->type == XML_ELEMENT_NODE;
                }
                // Example: in <text> A <tspan>B</tspan> C</text> the first run " A " becomes "A "
                // and the last, " C", stays " C", so the spaces survive between the pieces.
                auto text = NormalizeSpace(run, elementBefore, elementAfter);
                if (!text) {
                    return false;
                }
                // A run can normalize to empty text and still be pushed; it then takes the pending
                // dx and dy, so they are not passed on to later text.
                chunks.back().spans.push_back({std::move(*text), style, dx, dy});
                dx = dy = 0;
                // end is not a text node, so no run is read twice, and the loop stops when end is
                // null.
                child = end;
                continue;
            }
            if (child->type == XML_ELEMENT_NODE) {
                // Only tspan may nest inside text; it gets the still pending dx and dy, which are
                // then cleared as after a run.
                if (!InSvgNamespace(child) || !Named(child, "tspan") ||
                    !tspan(child, style, dx, dy, chunks)) {
                    return false;
                }
                elementBefore = true;
                dx = dy = 0;
            } else if (child->type != XML_COMMENT_NODE && child->type != XML_PI_NODE) {
                return false;
            }
            child = child->next;
        }
        return true;
    }

    // Reads a <tspan>: its properties over the parent's, optional x, y, dx and dy, then its
    // children into either a new chunk or the current one.
    bool tspan(xmlNodePtr node, const Style& parentStyle, double dx, double dy,
               std::vector<Chunk>& chunks) {
        auto attributes = ReadAttributes(node);
        Style style = parentStyle;
        if (!attributes || !applyProperties(attributes->properties, style) ||
            !onlyKnown(attributes->others, {"x", "y", "dx", "dy", "id", "class"}) || style.stroke) {
            return false;
        }
        auto& others = attributes->others;
        // An absent attribute gives nothing without touching ok; one that is present but
        // unparsable clears ok. All four are read before ok is checked.
        auto optionalLength = [&](const char* name, bool& ok) -> std::optional<double> {
            auto found = others.find(name);
            if (found == others.end()) {
                return std::nullopt;
            }
            auto value = svg::ParseLength(found->second, style.fontSize);
            ok = ok && value.has_value();
            return value;
        };
        bool ok = true;
        auto x = optionalLength("x", ok), y = optionalLength("y", ok);
        auto ownDx = optionalLength("dx", ok), ownDy = optionalLength("dy", ok);
        if (!ok) {
            return false;
        }
        // Example: a tspan with only x opens a chunk whose y is absent, so it continues at the y
        // where the previous chunk ended.
        if (x || y) {
            chunks.push_back({x, y, style.anchor, {}});
        }
        // The dx and dy pending from the parent add to the tspan's own, so both reach its first
        // run; a pending 2 and an own dx of 3 give 5.
        return textChildren(node, style, dx + ownDx.value_or(0), dy + ownDy.value_or(0), chunks);
    }

    // Takes the path by value and moves it into the new Shape.
    void addShape(const cairo_matrix_t& matrix, const Style& style,
                  std::vector<svg::PathStep> path) {
        drawings.push_back(
            {matrix, std::make_unique<Shape>(Shape{style, std::move(path)}), nullptr});
    }

    // The element's properties over those it inherits: font-size first, since lengths in em
    // take the element's own.
    static bool applyProperties(const std::map<std::string, std::string>& properties,
                                Style& style) {
        // font-size is computed against the inherited size before it replaces it; it must be
        // positive and at most kMaxFontSize.
        if (auto size = properties.find("font-size"); size != properties.end()) {
            auto value = svg::ParseLength(size->second, style.fontSize);
            if (!value || *value <= 0 || *value > kMaxFontSize) {
                return false;
            }
            style.fontSize = *value;
        }
        // The map iterates in name order; since each other name sets only its own field, that
        // order does not change the result.
        for (const auto& [name, raw] : properties) {
            const std::string_view value = svg::TrimSpace(raw);
            if (name == "font-size") {
                continue;
            }
            if (name == "fill" || name == "stroke") {
                auto paint = svg::ParsePaint(value);
                if (!paint) {
                    return false;
                }
                (name == "fill" ? style.fill : style.stroke) = *paint;
            } else if (name == "fill-opacity" || name == "stroke-opacity") {
                // Out-of-range values are clamped: 1.5 becomes 1 and -0.2 becomes 0.
                auto number = svg::ParseNumber(value);
                if (!number) {
                    return false;
                }
                (name == "fill-opacity" ? style.fillOpacity : style.strokeOpacity) =
                    std::clamp(*number, 0.0, 1.0);
            } else if (name == "opacity") {
                // A group's opacity draws it aside first: not plain unless it changes nothing.
                auto number = svg::ParseNumber(value);
                // Values of 1 or more pass and are then ignored; anything below 1 rejects.
                if (!number || *number < 1) {
                    return false;
                }
            } else if (name == "fill-rule") {
                if (value != "nonzero" && value != "evenodd") {
                    return false;
                }
                style.fillRule =
                    value == "evenodd" ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
            } else if (name == "stroke-width") {
                // May be in em, using the element's own font size set above.
                auto width = svg::ParseLength(value, style.fontSize);
                if (!width || *width < 0) {
                    return false;
                }
                style.strokeWidth = *width;
            } else if (name == "stroke-miterlimit") {
                auto limit = svg::ParseNumber(value);
                // A limit below 1 rejects the element.
                if (!limit || *limit < 1) {
                    return false;
                }
                style.miterLimit = *limit;
            } else if (name == "stroke-linecap") {
                if (value == "butt") {
                    style.lineCap = CAIRO_LINE_CAP_BUTT;
                } else if (value == "round") {
                    style.lineCap = CAIRO_LINE_CAP_ROUND;
                } else if (value == "square") {
                    style.lineCap = CAIRO_LINE_CAP_SQUARE;
                } else {
                    return false;
                }
            } else if (name == "stroke-linejoin") {
                if (value == "miter") {
                    style.lineJoin = CAIRO_LINE_JOIN_MITER;
                } else if (value == "round") {
                    style.lineJoin = CAIRO_LINE_JOIN_ROUND;
                } else if (value == "bevel") {
                    style.lineJoin = CAIRO_LINE_JOIN_BEVEL;
                } else {
                    return false;
                }
            } else if (name == "stroke-dasharray") {
                if (value != "none") {
                    return false;
                }
            } else if (name == "font-variant" || name == "font-stretch") {
                if (value != "normal") {
                    return false;
                }
            } else if (name == "font-family") {
                auto family = svg::ParseFontFamily(value);
                if (!family) {
                    return false;
                }
                style.fontFamily = *family;
            } else if (name == "font-weight") {
                if (value == "normal") {
                    style.fontWeight = 400;
                } else if (value == "bold") {
                    style.fontWeight = 700;
                } else {
                    // Only multiples of 100 from 100 to 900 pass: 600 is kept as 600, while 450 or
                    // 1000 rejects.
                    auto weight = svg::ParseNumber(value);
                    if (!weight || *weight < 100 || *weight > 900 || std::fmod(*weight, 100) != 0) {
                        return false;
                    }
                    style.fontWeight = static_cast<int>(*weight);
                }
            } else if (name == "font-style") {
                if (value == "normal") {
                    style.fontStyle = PANGO_STYLE_NORMAL;
                } else if (value == "italic") {
                    style.fontStyle = PANGO_STYLE_ITALIC;
                } else if (value == "oblique") {
                    style.fontStyle = PANGO_STYLE_OBLIQUE;
                } else {
                    return false;
                }
            } else if (name == "text-anchor") {
                if (value == "start") {
                    style.anchor = Anchor::kStart;
                } else if (value == "middle") {
                    style.anchor = Anchor::kMiddle;
                } else if (value == "end") {
                    style.anchor = Anchor::kEnd;
                } else {
                    return false;
                }
            }
        }
        return true;
    }

    std::optional<svg::ViewBox> viewBox_;
    std::optional<double> width_, height_;
    std::string preserveAspectRatio_;
};

// The opacity becomes the source's alpha.
void SetSource(cairo_t* cr, const svg::Color& color, double opacity) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, opacity);
}

// Steps map one to one onto cairo path calls in the current user space; a curve step uses both of
// its control points.
void AddPath(cairo_t* cr, const std::vector<svg::PathStep>& path) {
    for (const svg::PathStep& step : path) {
        switch (step.kind) {
            case svg::PathStep::kMove:
                cairo_move_to(cr, step.x, step.y);
                break;
            case svg::PathStep::kLine:
                cairo_line_to(cr, step.x, step.y);
                break;
            case svg::PathStep::kCurve:
                cairo_curve_to(cr, step.x1, step.y1, step.x2, step.y2, step.x, step.y);
                break;
            case svg::PathStep::kClose:
                cairo_close_path(cr);
                break;
        }
    }
}

// Fills, then strokes the same path, each call preserving it for the next, and clears it at the
// end so the next drawing starts with no path. The fill rule is set only when filling, and a
// stroke width of zero strokes nothing.
void PaintShape(cairo_t* cr, const Shape& shape) {
    const Style& style = shape.style;
    cairo_new_path(cr);
    AddPath(cr, shape.path);
    if (style.fill) {
        cairo_set_fill_rule(cr, style.fillRule);
        SetSource(cr, *style.fill, style.fillOpacity);
        cairo_fill_preserve(cr);
    }
    if (style.stroke && style.strokeWidth > 0) {
        cairo_set_line_width(cr, style.strokeWidth);
        cairo_set_miter_limit(cr, style.miterLimit);
        cairo_set_line_cap(cr, style.lineCap);
        cairo_set_line_join(cr, style.lineJoin);
        SetSource(cr, *style.stroke, style.strokeOpacity);
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
}

// Pango contexts set up as librsvg sets up the one it lays out each span with: the user
// space's matrix, no hinting of outlines or metrics, unrounded positions and sizes in user
// units. One serves every span under the same matrix.
class TextContexts {
public:
    // One set of font options, shared by every context made here.
    TextContexts() {
        options_ = cairo_font_options_create();
        cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
    }
    // Contexts live until their owner is destroyed, which paint() does at the end of each call.
    ~TextContexts() {
        for (auto& [matrix, context] : contexts_) {
            g_object_unref(context);
        }
        cairo_font_options_destroy(options_);
    }
    // A copy would release the same contexts and options twice.
    TextContexts(const TextContexts&) = delete;
    TextContexts& operator=(const TextContexts&) = delete;

    // Matches the matrix byte for byte with a linear search, so only an identical matrix reuses a
    // context; otherwise a new one is made and kept. Example: two <text>s under the same transform
    // share one context.
    PangoContext* get(const cairo_matrix_t& m) {
        for (auto& [matrix, context] : contexts_) {
            if (std::memcmp(&matrix, &m, sizeof m) == 0) {
                return context;
            }
        }
        PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        pango_context_set_round_glyph_positions(context, FALSE);
        // Copied field by field by name, so Pango lays out with the same user-space transform
        // cairo draws with.
        PangoMatrix pangoMatrix = {m.xx, m.xy, m.yx, m.yy, m.x0, m.y0};
        pango_context_set_matrix(context, &pangoMatrix);
        pango_cairo_context_set_font_options(context, options_);
        // A resolution of 72 makes a font size in points equal the same number of user units.
        pango_cairo_context_set_resolution(context, 72);
        pango_context_set_base_gravity(context, PANGO_GRAVITY_SOUTH);
        pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
        contexts_.emplace_back(m, context);
        return context;
    }

private:
    cairo_font_options_t* options_;
    std::vector<std::pair<cairo_matrix_t, PangoContext*>> contexts_;
};

// Builds the layout for one span; the caller owns the result and must unref it. The font is given
// as an attribute over the span's whole byte length, not as the layout's font.
PangoLayout* SpanLayout(PangoContext* context, const Span& span) {
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, span.style.fontFamily.c_str());
    pango_font_description_set_style(font, span.style.fontStyle);
    pango_font_description_set_weight(font, static_cast<PangoWeight>(span.style.fontWeight));
    pango_font_description_set_stretch(font, PANGO_STRETCH_NORMAL);
    // Sizes go in Pango units rounded to the nearest: 12 becomes 12 × 1024 = 12288.
    pango_font_description_set_size(font,
                                    static_cast<int>(span.style.fontSize * PANGO_SCALE + 0.5));
    PangoAttrList* attributes = pango_attr_list_new();
    const auto end = static_cast<guint>(span.text.size());
    PangoAttribute* fontAttribute = pango_attr_font_desc_new(font);
    fontAttribute->end_index = end;
    pango_attr_list_insert(attributes, fontAttribute);
    PangoAttribute* spacing = pango_attr_letter_spacing_new(0);
    spacing->end_index = end;
    pango_attr_list_insert(attributes, spacing);
    pango_font_description_free(font);
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    pango_layout_set_text(layout, span.text.data(), static_cast<int>(span.text.size()));
    // Automatic direction is off, so the context's left-to-right base direction holds even for
    // right-to-left text.
    pango_layout_set_auto_dir(layout, FALSE);
    return layout;
}

// Lays out a <text>'s chunks as librsvg does and draws their glyphs: each chunk's spans side
// by side from its position, the chunk moved by its anchor over the box of its spans' layouts,
// each span's baseline on the chunk's y.
void PaintText(cairo_t* cr, const Text& text, TextContexts& contexts) {
    // Uses the matrix paint() set for this drawing, so the context matches the user space the
    // glyphs are drawn in.
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    PangoContext* context = contexts.get(matrix);
    // Running position: where the next chunk without its own x or y starts.
    double x = text.x, y = text.y;
    for (const Chunk& chunk : text.chunks) {
        struct Placed {
            PangoLayout* layout;
            const Span* span;
            double x, y;
        };
        std::vector<Placed> placed;
        double penX = 0, penY = 0;
        double left = 0, right = 0;
        double chunkDx = 0, chunkDy = 0;
        // First pass: lays out each span and places it relative to the chunk's start, tracking the
        // horizontal extent, left to right, that the chunk's spans cover.
        for (std::size_t i = 0; i < chunk.spans.size(); ++i) {
            const Span& span = chunk.spans[i];
            PangoLayout* layout = SpanLayout(context, span);
            int width = 0, height = 0;
            pango_layout_get_size(layout, &width, &height);
            const double advance = static_cast<double>(width) / PANGO_SCALE;
            const double baseline =
                static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
            // The first span's offsets move the whole chunk.
            const double dx = i == 0 ? 0 : span.dx, dy = i == 0 ? 0 : span.dy;
            if (i == 0) {
                chunkDx = span.dx;
                chunkDy = span.dy;
            }
            // A layout is drawn from its top-left corner, so subtracting the baseline puts the
            // span's baseline at the pen's y.
            const double spanX = penX + dx, spanY = penY - baseline + dy;
            left = i == 0 ? spanX : std::min(left, spanX);
            right = i == 0 ? spanX + advance : std::max(right, spanX + advance);
            placed.push_back({layout, &span, spanX, spanY});
            // Example: spans 30 and 20 wide, the second with dx 5, are placed at 0 and 35; the pen
            // ends at 55, so left is 0 and right is 55.
            penX += advance + dx;
            penY += dy;
        }
        // Continuing the example, start gives an offset of 0, middle -27.5 and end -55, so the
        // chunk starts at, centres on or ends at its x.
        double anchorOffset = -left;
        if (chunk.anchor == Anchor::kMiddle) {
            anchorOffset -= (right - left) / 2;
        } else if (chunk.anchor == Anchor::kEnd) {
            anchorOffset -= right - left;
        }
        const double chunkX = chunk.x.value_or(x), chunkY = chunk.y.value_or(y);
        for (const Placed& p : placed) {
            // Empty text and spans without fill are not drawn, but their layouts are still freed
            // below.
            if (p.span->style.fill && !p.span->text.empty()) {
                SetSource(cr, *p.span->style.fill, p.span->style.fillOpacity);
                cairo_move_to(cr, chunkX + anchorOffset + chunkDx + p.x, chunkY + chunkDy + p.y);
                pango_cairo_show_layout(cr, p.layout);
            }
            g_object_unref(p.layout);
        }
        // A chunk without spans leaves the next one at its own position.
        x = placed.empty() ? chunkX : chunkX + penX + anchorOffset + chunkDx;
        y = placed.empty() ? chunkY : chunkY + penY + chunkDy;
    }
    // Clears the current point left by the last move so the next drawing starts with an empty
    // path.
    cairo_new_path(cr);
}

// The PlainSvg that ReadPlainSvg returns; it holds only what the Reader collected and no pointer
// into the parsed document.
class ReadPicture final : public PlainSvg {
public:
    // Takes the drawings out of the reader; the reader must have read its root successfully, since
    // viewBox() dereferences its view box.
    explicit ReadPicture(Reader&& reader)
        : drawings_(std::move(reader.drawings)),
          viewBox_(reader.viewBox()),
          size_(reader.size()),
          preserveAspectRatio_(reader.preserveAspectRatio()) {}

    void paint(cairo_t* cr, int width, int height) const override {
        // The view box is fitted to the requested size on every call; when that fails nothing is
        // drawn.
        auto viewport = svg::ViewBoxTransform(preserveAspectRatio_, viewBox_, width, height);
        if (!viewport) {
            return;
        }
        cairo_matrix_t base;
        cairo_get_matrix(cr, &base);
        cairo_matrix_t root;
        // Root maps user units through the viewport transform and then through cr's existing
        // matrix, so the picture lands inside whatever transform the caller has set.
        cairo_matrix_multiply(&root, &*viewport, &base);
        std::optional<TextContexts> contexts;
        // Saved so the matrices, sources and line settings set below are undone before returning.
        cairo_save(cr);
        for (const Drawing& drawing : drawings_) {
            cairo_matrix_t matrix;
            // Each drawing's own transforms act first, then the root mapping.
            cairo_matrix_multiply(&matrix, &drawing.matrix, &root);
            // A user space flattened to nothing (scale(0)) draws nothing; set on the context it
            // would stop every drawing after it.
            cairo_matrix_t inverse = matrix;
            if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) {
                continue;
            }
            cairo_set_matrix(cr, &matrix);
            if (drawing.shape) {
                PaintShape(cr, *drawing.shape);
            } else {
                // Made on the first text only, so a picture of shapes alone never touches Pango.
                if (!contexts) {
                    // Pango's own font map: its first use starts fontconfig unless the
                    // warm-up has.
                    WaitForFontSetWarmUp();
                    contexts.emplace();
                }
                PaintText(cr, *drawing.text, *contexts);
            }
        }
        cairo_restore(cr);
    }

    std::optional<std::pair<float, float>> size() const override { return size_; }

private:
    std::vector<Drawing> drawings_;
    svg::ViewBox viewBox_;
    std::optional<std::pair<float, float>> size_;
    std::string preserveAspectRatio_;
};

}  // namespace

// Returns a picture only when the whole document is plain, and null otherwise, including on a
// parse failure, a missing root or an internal subset with declarations.
std::unique_ptr<PlainSvg> ReadPlainSvg(std::string_view markup) {
    // Entities are left unexpanded (a reference makes the picture not plain), and the
    // document's depth is libxml2's default bound.
    xmlDocPtr doc = xmlReadMemory(
        markup.data(), static_cast<int>(std::min<std::size_t>(markup.size(), 0x7FFFFFFF)),
        "picture.svg", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        return nullptr;
    }
    std::unique_ptr<PlainSvg> picture;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    // Any declaration in an internal subset makes the picture not plain, even if nothing uses it.
    const bool declares = doc->intSubset && doc->intSubset->children;
    Reader reader;
    if (root && !declares && reader.readRoot(root)) {
        picture = std::make_unique<ReadPicture>(std::move(reader));
    }
    // The document is freed whatever the outcome; the picture keeps nothing that points into it.
    xmlFreeDoc(doc);
    return picture;
}

}  // namespace engine
