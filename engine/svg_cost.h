#pragma once

// What an SVG picture would cost to draw, read from its markup before librsvg sees it. librsvg
// keeps some 2 KB for each element it reads (a picture of 400,000 small elements took 14 s and
// 700 MB), and every level of nesting may take a canvas of the picture's box while it is drawn
// (a group with opacity, a mask or a filter is drawn aside first). A picture past either bound is
// refused and keeps its place as an unreadable one does.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

inline constexpr std::size_t kMaxSvgElements = 50000;
inline constexpr std::uint64_t kMaxSvgCanvasBytes = 256u << 20;

struct SvgMarkupCounts {
    std::size_t elements = 0;
    std::size_t depth = 0;  // of the deepest element, the root's being 1
    // An entity declared with markup or other entities in its text: expanded, it may make
    // elements or text without end that the markup does not show.
    bool markupEntities = false;
    // Where the first element's start tag ends (past its '>'); 0 without one.
    std::size_t rootTagEnd = 0;
};

// Elements and nesting of the markup, counted without parsing it (comments, CDATA sections,
// declarations and processing instructions hold none); counting stops past `stopAfter`
// elements.
SvgMarkupCounts CountSvgMarkup(std::string_view markup, std::size_t stopAfter = kMaxSvgElements);

// True when drawing the picture into a box of `width` x `height` pixels would pass the bounds
// above, or its entities would make markup (a box of 0 leaves the canvases out, for reading the
// picture's size).
bool SvgTooCostly(std::string_view markup, int width = 0, int height = 0);

// The markup with its root element emptied: what stands for a picture refused, keeping its size
// (its width, height and view box) and the place it takes.
std::string SvgWithoutContent(std::string_view markup);

}  // namespace engine
