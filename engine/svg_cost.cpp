/*
 * Counts start tags, nesting and entity declarations in SVG markup with a hand-written scan
 * instead of a parser. CountSvgMarkup steps from '<' to '<', skipping comments, CDATA,
 * declarations and processing instructions with After, and passes any DOCTYPE internal subset to
 * DeclaresMarkupEntities. SvgTooCostly weighs the counts against the bounds. SvgWithoutContent
 * uses the end of the first start tag the scan records.
 */
#include "engine/svg_cost.h"

#include <algorithm>

namespace engine {

namespace {

// Where the markup construct starting at `at` ends: after `close`, or the markup's end.
std::size_t After(std::string_view markup, std::size_t at, std::string_view close) {
    const std::size_t end = markup.find(close, at);
    return end == std::string_view::npos ? markup.size() : end + close.size();
}

// Whether an internal subset declares an entity whose text holds markup or refers to another
// entity (an editor's entities name namespaces; a "billion laughs" nests references).
bool DeclaresMarkupEntities(std::string_view subset) {
    for (std::size_t at = subset.find("<!ENTITY"); at != std::string_view::npos;
         at = subset.find("<!ENTITY", at + 1)) {
        const std::size_t open = subset.find_first_of("\"'", at);
        if (open == std::string_view::npos) {
            break;
        }
        // The text ends at the next quote of the same kind; with none, substr takes the rest of
        // the subset.
        const std::size_t close = subset.find(subset[open], open + 1);
        const std::string_view text = subset.substr(open + 1, close - open - 1);
        if (text.find_first_of("<&") != std::string_view::npos) {
            return true;
        }
        // Resuming past the closing quote keeps a "<!ENTITY" inside one entity's text from being
        // read as a declaration.
        at = close == std::string_view::npos ? subset.size() : close;
    }
    return false;
}

}  // namespace

SvgMarkupCounts CountSvgMarkup(std::string_view markup, std::size_t stopAfter) {
    SvgMarkupCounts counts;
    std::size_t depth = 0;
    std::size_t i = markup.find('<');
    // Going one past stopAfter is enough to show the bound was passed: by default 50,001 elements
    // end the scan.
    while (i < markup.size() && counts.elements <= stopAfter) {
        const std::string_view rest = markup.substr(i + 1);
        if (rest.substr(0, 3) == "!--") {
            i = After(markup, i + 4, "-->");
        } else if (rest.substr(0, 8) == "![CDATA[") {
            i = After(markup, i + 9, "]]>");
        } else if (rest.substr(0, 8) == "!DOCTYPE" && rest.find('[') < rest.find('>')) {
            const std::size_t subsetEnd = After(markup, i, "]>");
            counts.markupEntities =
                counts.markupEntities || DeclaresMarkupEntities(markup.substr(i, subsetEnd - i));
            i = subsetEnd;
        } else if (rest.substr(0, 1) == "!" || rest.substr(0, 1) == "?") {
            i = After(markup, i + 1, ">");
        } else if (rest.substr(0, 1) == "/") {
            // A stray end tag at depth 0 leaves 0 rather than wrapping the unsigned count.
            depth -= depth > 0 ? 1 : 0;
            i = After(markup, i + 1, ">");
        } else {
            // A start tag: its attribute values may hold '>' and '/'.
            std::size_t j = i + 1;
            char quote = 0;
            // A '>' in a quoted value, as in title="a>b", does not end the tag.
            while (j < markup.size() && (quote || markup[j] != '>')) {
                if (quote) {
                    quote = markup[j] == quote ? 0 : quote;
                } else if (markup[j] == '"' || markup[j] == '\'') {
                    quote = markup[j];
                }
                ++j;
            }
            ++counts.elements;
            if (counts.rootTagEnd == 0) {
                counts.rootTagEnd = std::min(j + 1, markup.size());
            }
            // A '/' just before '>' is a self-closing element, which counts its own level but
            // leaves depth as it was.
            const bool empty = j < markup.size() && markup[j - 1] == '/';
            counts.depth = std::max(counts.depth, depth + 1);
            depth += empty ? 0 : 1;
            i = std::min(j + 1, markup.size());
        }
        i = markup.find('<', i);
    }
    return counts;
}

bool SvgTooCostly(std::string_view markup, int width, int height) {
    const SvgMarkupCounts counts = CountSvgMarkup(markup);
    if (counts.elements > kMaxSvgElements || counts.markupEntities) {
        return true;
    }
    // Four bytes a pixel: 1000 x 1000 gives 4,000,000, and 256 MiB (268,435,456) is passed at
    // depth 68 but not at 67. Negative sizes count as 0, and 64-bit math keeps the product in
    // range.
    const std::uint64_t canvas = static_cast<std::uint64_t>(std::max(width, 0)) *
                                 static_cast<std::uint64_t>(std::max(height, 0)) * 4;
    return canvas > 0 && canvas * counts.depth > kMaxSvgCanvasBytes;
}

std::string SvgWithoutContent(std::string_view markup) {
    const std::size_t end = CountSvgMarkup(markup, 1).rootTagEnd;
    if (end < 2 || markup[end - 1] != '>') {
        return {};
    }
    std::string out(markup.substr(0, end));
    // A root that is not self-closing gets an end tag named from the last '<' up to a space, '/'
    // or '>': <svg width="10"> becomes <svg width="10"></svg>.
    if (markup[end - 2] != '/') {
        const std::size_t start = out.rfind('<');
        const std::size_t nameEnd = out.find_first_of(" \t\r\n/>", start);
        out += "</" + out.substr(start + 1, nameEnd - start - 1) + ">";
    }
    return out;
}

}  // namespace engine
