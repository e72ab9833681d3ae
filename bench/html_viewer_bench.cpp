// The HTML text viewer's work for a synopsis: laying out a few kilobytes of HTML at a width
// (once per width: the first view, then each rotation) and painting a window's slice of it
// (every scroll step). A plain program: prints the best and median of N runs, in milliseconds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "engine/fragment_layout.h"
#include "tools/render/simple_host.h"

namespace {

// About 4 KB of the markup a store's synopsis holds.
std::string Synopsis() {
    std::string html = "<h2>The Whale &amp; the Sea</h2>";
    for (int i = 0; i < 24; ++i) {
        html +=
            "<p>A <b>sailor</b> signs on for a voyage that is <i>not at all</i> what he was "
            "promised &mdash; and finds himself chasing a legend across three oceans, "
            "chapter " +
            std::to_string(i) + ".</p>";
        if (i % 4 == 3) {
            html += "<ul><li>First published in 1851</li><li>Unabridged</li></ul>";
        }
    }
    return html;
}

struct Figures {
    double best, median;
};

Figures Time(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = bench::Clock::now();
        work();
        times.push_back(bench::Ms(bench::Clock::now() - start));
    }
    return {bench::Percentile(times, 0), bench::Percentile(times, 0.5)};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string html = Synopsis();
    engine::FragmentOptions options;
    options.fontSize = 24;  // 9 pt at 192 dpi, as the viewer sets it
    options.dpi = 192;
    options.padding = 8;
    options.viewerSheet = "body { font-family: sans-serif }";

    // A new viewer's first layout (its own text context and fonts), then layouts at the two
    // widths of a rotating phone.
    const Figures first = Time(std::min(runs, 5), [&] {
        engine::FragmentLayout fresh;
        fresh.layOut(html, 480, options);
    });
    engine::FragmentLayout layout;
    int width = 480;
    const Figures again = Time(runs, [&] {
        layout.layOut(html, width, options);
        width = width == 480 ? 800 : 480;
    });
    layout.layOut(html, 480, options);
    tqrender::BgrSurface surface(480, 650);
    int top = 0;
    const Figures slice = Time(runs, [&] {
        layout.paint(top, 0, 0, 480, 650, &surface);
        top = (top + 97) % std::max(layout.height() - 650, 1);
    });
    std::printf("synopsis: %zu bytes of HTML, %d px tall at 480 px, %zu lines\n", html.size(),
                layout.height(), layout.layout().lines.size());
    std::printf("first layout (new viewer):   best %.2f ms, median %.2f ms\n", first.best,
                first.median);
    std::printf("layout at a new width:       best %.2f ms, median %.2f ms\n", again.best,
                again.median);
    std::printf("paint of a 480x650 slice:    best %.2f ms, median %.2f ms\n", slice.best,
                slice.median);
    return 0;
}
