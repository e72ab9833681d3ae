#include <algorithm>
#include <vector>

#include "engine/layout_builder.h"

namespace engine {

namespace {

// As CSS's initial `orphans` and `widows`: a paragraph split between two screens leaves at
// least two of its lines on each.
constexpr std::uint32_t kMinLinesAtSplit = 2;

// Bands of lines that stand beside each other (the cells of a table row) go to one screen
// together; in running text every line is a band of its own.
struct Band {
    std::uint32_t first, end;
    float top, bottom;
};

std::vector<Band> BandsOf(const ItemLayout& item,
                          const std::vector<std::pair<std::uint32_t, std::uint32_t>>& keep) {
    std::vector<Band> bands;
    const auto count = static_cast<std::uint32_t>(item.lines.size());
    bands.reserve(count);  // a long chapter's megabytes of bands, not grown by doubling
    std::size_t group = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Line& line = item.lines[i];
        Band band{i, i + 1, line.top, line.top + line.height};
        while (group < keep.size() && keep[group].second <= i) {
            ++group;
        }
        std::uint32_t groupStart =
            group < keep.size() && keep[group].first <= i ? keep[group].first : i;
        // Running text starts each line at the last one's bottom; a line that starts higher
        // stands beside the lines it overlaps.
        while (!bands.empty() &&
               (line.top < bands.back().bottom - 0.01f || bands.back().end > groupStart)) {
            band.first = bands.back().first;
            band.top = std::min(band.top, bands.back().top);
            band.bottom = std::max(band.bottom, bands.back().bottom);
            bands.pop_back();
        }
        bands.push_back(band);
    }
    return bands;
}

// Where a screen that would overflow at band `at` ends instead, so that a paragraph keeps
// two lines on either side of the break (or moves whole) and a heading stays with what
// follows it. Only moves back, never to `floor` (the screen's own first band) or before it,
// and never into a table row: when nothing better fits, the break stays where it was.
std::size_t SoftenBreak(const ItemLayout& item, const std::vector<Band>& bands, std::size_t at,
                        std::size_t floor) {
    auto singleLine = [&](std::size_t b) { return bands[b].end == bands[b].first + 1; };
    // The band that starts with line `line`, searching back from `from`.
    auto bandOfLine = [&](std::uint32_t line, std::size_t from) -> std::size_t {
        for (std::size_t b = from + 1; b-- > floor + 1;) {
            if (bands[b].first == line) {
                return b;
            }
            if (bands[b].first < line || !singleLine(b)) {
                break;
            }
        }
        return at;  // not reachable through running text: keep the break
    };

    std::size_t result = at;
    const std::uint32_t line = bands[at].first;
    const Block& block = item.blocks[item.lines[line].block];
    const std::uint32_t blockEnd = block.firstLine + block.lineCount;
    if (singleLine(at) && line > block.firstLine && line < blockEnd) {
        const std::uint32_t before = line - block.firstLine, after = blockEnd - line;
        std::uint32_t target = line;
        if (before < kMinLinesAtSplit) {
            target = block.firstLine;
        } else if (after < kMinLinesAtSplit) {
            target = line - (kMinLinesAtSplit - after);
            if (target - block.firstLine < kMinLinesAtSplit) {
                target = block.firstLine;
            }
        }
        if (target != line) {
            result = bandOfLine(target, at);
        }
    }
    // Headings that would end the screen go with what follows, unless they fill the screen
    // from its top: then they stay where they are, all together.
    for (std::size_t next = result; next > floor;) {
        const std::uint32_t last = bands[next].first - 1;
        const Block& previous = item.blocks[item.lines[last].block];
        if (!previous.keepWithNext || previous.firstLine + previous.lineCount != last + 1 ||
            !singleLine(next - 1)) {
            return next;
        }
        // A long block that leads into what follows (a list item's text before its nested
        // list) keeps only its last lines with it, as a paragraph split anywhere would.
        const std::uint32_t target = previous.lineCount >= 2 * kMinLinesAtSplit
                                         ? last + 1 - kMinLinesAtSplit
                                         : previous.firstLine;
        next = bandOfLine(target, next - 1);
        if (next == at) {
            return result;
        }
    }
    return result;
}

}  // namespace

void Paginate(ItemLayout& item, float contentHeight,
              const std::vector<std::pair<std::uint32_t, std::uint32_t>>& keepTogether) {
    item.screens.clear();
    const auto count = static_cast<std::uint32_t>(item.lines.size());
    const std::vector<Band> bands = BandsOf(item, keepTogether);
    Screen screen;
    screen.top = count ? item.lines[0].top : 0;
    // The space a document opens with (a chapter's top margin) shows on its first screen,
    // unless it would push the first line off it.
    if (count && screen.top > 0 &&
        item.lines[0].top + item.lines[0].height <= contentHeight * 0.5f) {
        screen.top = 0;
    }
    std::size_t screenBand = 0;
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const Band& band = bands[b];
        const Block& block = item.blocks[item.lines[band.first].block];
        bool forced = block.breakBefore && band.first == block.firstLine;
        bool overflows = band.bottom - screen.top > contentHeight + 0.01f;
        if (band.first == screen.firstLine || !(forced || overflows)) {
            continue;
        }
        if (!forced) {
            b = SoftenBreak(item, bands, b, screenBand);
        }
        screen.endLine = bands[b].first;
        item.screens.push_back(screen);
        screen.firstLine = bands[b].first;
        screen.top = bands[b].top;
        screenBand = b;
        // A box that opens between the last screen's text and this one's (a bordered block's
        // top edge and padding) opens this screen.
        const Line& previous = item.lines[screen.firstLine - 1];
        for (const BoxDecoration& box : item.boxes) {
            if (box.top >= previous.top + previous.height - 0.01f && box.top < screen.top) {
                screen.top = box.top;
            }
        }
    }
    screen.endLine = count;
    item.screens.push_back(screen);
}

}  // namespace engine
