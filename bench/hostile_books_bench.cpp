// Small books made to hang the engine or flood its memory or disk: nested tables, attribute
// floods, paragraphs of framed links, thousands of font faces, SVG of 400,000 elements, a spine
// naming one chapter 100,000 times. Each is opened in a process of its own (the layout cache
// off, or for a book that floods it, in a folder of its own whose files are counted), laid out
// and its first screen painted; the program prints each book's wall time and peak memory as
// the range over its runs, with the machine's load.
// A plain program:
//
//   hostile_books_bench [--runs N] [--only PART-OF-A-NAME]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/spawn_run.h"
#include "engine/layout_cache.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "tests/engine/epub_builder.h"
#include "tests/support/temp_folder.h"
#include "tools/render/simple_host.h"

namespace {

constexpr char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

std::string NestedTables(int levels) {
    std::string body = "x";
    for (int level = 0; level < levels; ++level) {
        body = "<table><tr><td>a</td><td>" + body + "</td></tr></table>";
    }
    return enginetest::BuildBook({{"OEBPS/c1.xhtml", body}});
}

std::string Attributes(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += " a" + std::to_string(i) + "=\"\"";
    }
    return text;
}

std::string Links(int links, bool framed) {
    std::string body = "<p>";
    for (int i = 0; i < links; ++i) {
        body += framed ? "<a href=\"#x\" style=\"border: 1px solid red\">w</a> "
                       : "<a href=\"#x\">w</a> ";
    }
    return enginetest::BuildBook({{"OEBPS/c1.xhtml", body + "</p>"}});
}

std::string FontFaces(int faces) {
    std::string font;
    platform::ReadWholeFile(kFontFile, font);
    std::string style = "<style>";
    for (int i = 0; i < faces; ++i) {
        style += "@font-face { font-family: \"f" + std::to_string(i) + "\"; src: url(face.ttf) }";
    }
    style += "</style>";
    return enginetest::BuildBook(
        {{"OEBPS/c1.xhtml", style + "<p style=\"font-family: f7\">text</p>"}},
        {{"OEBPS/face.ttf", font}});
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    out.reserve(text.size() * times);
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

std::string FloodedSvg() {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\">" +
           Repeat("<rect x=\"1\" y=\"1\" width=\"2\" height=\"2\"/>", 400000) + "</svg>";
}

struct HostileBook {
    const char* name;
    std::function<std::string()> build;
    // Opened with the layout cache on, in a folder of its own: the files it leaves are counted.
    bool cached = false;
};

const std::vector<HostileBook>& Books() {
    static const std::vector<HostileBook> books = {
        {"tables nested 48 deep", [] { return NestedTables(48); }},
        {"tables nested 300 deep", [] { return NestedTables(300); }},
        {"100,000 attributes on one element",
         [] {
             return enginetest::BuildBook(
                 {{"OEBPS/c1.xhtml", "<p" + Attributes(100000) + ">t</p>"}});
         }},
        {"100,000 attributes, HTML parser",
         [] {
             return enginetest::BuildBook(
                 {{"OEBPS/c1.xhtml", "<p" + Attributes(100000) + ">t & u</p>"}});
         }},
        {"3,000,000 attributes in 1,000-attribute elements",
         [] {
             const std::string element = "<p" + Attributes(1000) + ">t</p>";
             std::string body;
             for (int i = 0; i < 3000; ++i) {
                 body += element;
             }
             return enginetest::BuildBook({{"OEBPS/c1.xhtml", body}});
         }},
        // Framed links cost what the same links unframed do, in proportion to their number.
        {"25,000 framed links", [] { return Links(25000, true); }},
        {"100,000 framed links", [] { return Links(100000, true); }},
        {"100,000 links unframed", [] { return Links(100000, false); }},
        {"10,000 @font-face families", [] { return FontFaces(10000); }},
        {"SVG picture of 400,000 elements",
         [] {
             return enginetest::BuildBook(
                 {{"OEBPS/c1.xhtml", "<p>Before</p><img src=\"p.svg\" alt=\"p\"/>"}},
                 {{"OEBPS/p.svg", FloodedSvg()}});
         }},
        {"SVG page of 400,000 elements",
         [] {
             return enginetest::BuildEpub({.manifest = {{"s", "p.svg", "image/svg+xml"}},
                                           .spine = {{"s"}},
                                           .files = {{"OEBPS/p.svg", FloodedSvg()}}});
         }},
        {"one chapter, cached (for comparison)",
         [] {
             return enginetest::BuildBook({{"OEBPS/c1.xhtml", "<p>One chapter.</p>"}});
         },
         true},
        {"a spine naming one chapter 100,000 times, cached",
         [] {
             return enginetest::BuildEpub(
                 {.manifest = {{"c", "c1.xhtml", "application/xhtml+xml"}},
                  .spine = std::vector<enginetest::SpineItem>(100000, {"c"}),
                  .files = {{"OEBPS/c1.xhtml", enginetest::Xhtml("<p>One chapter.</p>")}}});
         },
         true},
    };
    return books;
}

// Opens a book file as the reader does and paints its first screen; the layout cache is kept
// in `cache`, or off without one.
int OpenOne(const std::string& file, const std::string& cache) {
    if (cache.empty()) {
        engine::SetLayoutCacheLimit(0);
    } else {
        engine::SetLayoutCacheFolder(cache);
    }
    tqrender::SimpleHost host;
    if (!host.openFile(file)) {
        return 1;
    }
    host.renderer()->setFontSize(19);
    host.renderer()->setViewport(480, 800, true);
    if (host.document()->getPageCount() < 1) {
        return 1;
    }
    tqrender::BgrSurface surface(480, 800);
    host.renderer()->paint(0, 0, 480, 800, &surface);
    return 0;
}

int MakeOne(const std::string& name, const std::string& file) {
    for (const HostileBook& book : Books()) {
        if (name == book.name) {
            return platform::WriteFileReplacing(file, book.build(), 0600) ? 0 : 1;
        }
    }
    return 2;
}

std::string Load() {
    std::string text;
    platform::ReadWholeFile("/proc/loadavg", text);
    return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--open" && i + 1 < argc) {
            return OpenOne(argv[i + 1], i + 2 < argc ? argv[i + 2] : "");
        }
        if (arg == "--make" && i + 2 < argc) {
            return MakeOne(argv[i + 1], argv[i + 2]);
        }
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        }
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    // Each book is made once, outside the runs that are measured.
    const tqtest::TempFolder temporary;
    const std::string& folder = temporary.path();
    std::printf("%-50s %17s %17s %17s   load (1, 5, 15 min) before .. after\n", "book", "seconds",
                "CPU seconds", "peak MB");
    for (const HostileBook& book : Books()) {
        if (!only.empty() && std::string(book.name).find(only) == std::string::npos) {
            continue;
        }
        const std::string file = platform::JoinPath(folder, "hostile.epub");
        // Made by a process of its own: a child's peak memory starts from its parent's.
        if (!bench::Spawn({self, "--make", book.name, file}).ok) {
            std::printf("%-50s cannot write %s\n", book.name, file.c_str());
            continue;
        }
        double fastest = 1e9, slowest = 0, leastCpu = 1e9, mostCpu = 0;
        long least = -1, most = 0;
        bool ok = true;
        const std::string loadBefore = Load();
        const std::string cache = platform::JoinPath(folder, "cache");
        std::size_t cacheFiles = 0;
        for (int run = 0; run < runs; ++run) {
            std::error_code removeError;
            std::filesystem::remove_all(cache, removeError);
            const bench::SpawnRun result =
                bench::Spawn({self, "--open", file, book.cached ? cache : ""});
            cacheFiles = 0;
            std::error_code listError;
            for (std::filesystem::directory_iterator it(cache, listError), end;
                 !listError && it != end; it.increment(listError)) {
                ++cacheFiles;
            }
            ok = ok && result.ok;
            fastest = std::min(fastest, result.seconds);
            slowest = std::max(slowest, result.seconds);
            leastCpu = std::min(leastCpu, result.cpuSeconds);
            mostCpu = std::max(mostCpu, result.cpuSeconds);
            least = least < 0 ? result.peakKb : std::min(least, result.peakKb);
            most = std::max(most, result.peakKb);
        }
        std::printf("%-50s %7.2f - %7.2f %7.2f - %7.2f %7.1f - %7.1f   %s .. %s%s\n", book.name,
                    fastest, slowest, leastCpu, mostCpu, static_cast<double>(least) / 1024,
                    static_cast<double>(most) / 1024, loadBefore.c_str(), Load().c_str(),
                    ok ? "" : "  (a run failed)");
        if (book.cached) {
            std::printf("%-50s %zu layout cache files\n", "", cacheFiles);
        }
        std::fflush(stdout);
    }
    return 0;
}
