// Laying out tables: a document of table rows beside the same text in paragraphs, so the cost
// of measuring every cell's min- and max-content widths before the columns are shared shows.
// A plain program: prints the best of N layouts of each, in milliseconds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/figures.h"
#include "engine/css.h"
#include "engine/dom.h"
#include "engine/layout_builder.h"
#include "engine/style.h"
#include "engine/text_context.h"

namespace {

// Four cell texts follow the numbered first cell of each row, which gives the five cells per row
// that the printed header counts.
const char* const kCells[] = {"Paperwhite Readium", "some longer text that wraps in its cell",
                              "\xE8\xA1\xA8\xE7\xA4\xBA\xE3\x81\x99\xE3\x82\x8B", "42"};

// Builds the same words either as table rows or as paragraphs, so the two timings differ only in
// markup. With rows=1 and table false the result is "<html><body><p>Row 0 Paperwhite Readium ...
// 42</p></body></html>".
std::string Document(int rows, bool table) {
    std::string html = "<html><body>";
    html += table ? "<table>" : "";
    for (int r = 0; r < rows; ++r) {
        html += table ? "<tr><td>Row " : "<p>Row ";
        html += std::to_string(r);
        for (const char* cell : kCells) {
            // In table mode each cell closes the cell opened before it: "Row 0" sits in the first
            // <td>, and the closing "</td></tr>" after the loop closes the last cell.
            html += table ? std::string("</td><td>") + cell : std::string(" ") + cell;
        }
        html += table ? "</td></tr>" : "</p>";
    }
    html += table ? "</table>" : "";
    return html + "</body></html>";
}

// Parsing and style setup happen once, outside the timed loop, so only LayoutItem is timed.
// `lines` is left holding the line count of the last run.
double BestLayout(const std::string& html, int runs, std::size_t& lines) {
    auto dom = engine::Dom::Parse(html);
    // These are the same 19, 192 and 480 that params gets below as root font size, dpi and content
    // width.
    engine::StyleResolver resolver(19, 192, 480);
    resolver.addSheet(&engine::DefaultStyleSheet(), engine::StyleOrigin::Engine);
    engine::LayoutParams params;
    params.contentWidth = 480;
    params.contentHeight = 800;
    params.rootFontSize = 19;
    params.dpi = 192;
    engine::TextContext context;
    // Starts far above any real time, so the first run always replaces it.
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const auto start = bench::Clock::now();
        engine::ItemLayout layout = engine::LayoutItem(context, *dom, resolver, nullptr, params);
        best = std::min(best, bench::Ms(bench::Clock::now() - start));
        lines = layout.lines.size();
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // The optional arguments are rows, then runs. atoi gives 0 for text that is not a number, and
    // max lifts that to 1, so "abc" means one row.
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    std::printf("%d rows of 5 cells at 480 px, em 19 px, best of %d layouts\n", rows, runs);
    // Paragraphs are laid out first and the table second, from the same row count, so the two
    // printed lines compare directly.
    for (bool table : {false, true}) {
        std::size_t lines = 0;
        const double ms = BestLayout(Document(rows, table), runs, lines);
        std::printf("%-12s %8.2f ms  %6zu lines\n", table ? "table" : "paragraphs", ms, lines);
    }
    return 0;
}
