// Books made to flood the engine, each opened in a process of its own: the time from start to
// the first screen painted and the peak resident memory, as ranges over the runs, with the
// layout cache's files left behind. Each must finish well under a second and stay far below
// 512 MB. A plain program: hostile_books_bench [runs].

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/spawn_run.h"
#include "engine/layout_cache.h"
#include "platform/base/files.h"
#include "tests/engine/epub_builder.h"
#include "tools/render/simple_host.h"

namespace {

std::string Repeat(const std::string& text, int times) {
    std::string out;
    out.reserve(text.size() * times);
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

const char kContainer[] =
    "<?xml version=\"1.0\"?><container version=\"1.0\" "
    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
    "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
    "</container>";

std::string Package(const std::string& manifest, const std::string& spine) {
    return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\"><manifest>" +
           manifest + "</manifest><spine>" + spine + "</spine></package>";
}

// 400,000 small elements.
std::string FloodedSvg() {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\">" +
           Repeat("<rect x=\"1\" y=\"1\" width=\"2\" height=\"2\"/>", 400000) + "</svg>";
}

struct HostileBook {
    const char* name;
    // Made by a process of its own: a child's peak memory starts from its parent's.
    std::string (*make)();
};

std::string SvgPicture() {
    return enginetest::BuildBook({{"OEBPS/c.xhtml", "<p>Before</p><img src=\"p.svg\" alt=\"p\"/>"}},
                                 {{"OEBPS/p.svg", FloodedSvg()}});
}

std::string SvgPage() {
    return enginetest::BuildZip(
        {{"mimetype", "application/epub+zip"},
         {"META-INF/container.xml", kContainer},
         {"OEBPS/content.opf",
          Package("<item id=\"s\" href=\"p.svg\" media-type=\"image/svg+xml\"/>",
                  "<itemref idref=\"s\"/>")},
         {"OEBPS/p.svg", FloodedSvg()}});
}

std::string RepeatedSpine() {
    return enginetest::BuildZip(
        {{"mimetype", "application/epub+zip"},
         {"META-INF/container.xml", kContainer},
         {"OEBPS/content.opf",
          Package("<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>",
                  Repeat("<itemref idref=\"c\"/>", 100000))},
         {"OEBPS/c.xhtml", enginetest::Xhtml("<p>One chapter.</p>")}});
}

// What any book costs here: the figures above are worth what they add to it.
std::string OneSmallChapter() {
    return enginetest::BuildBook({{"OEBPS/c.xhtml", "<p>One chapter.</p>"}});
}

const HostileBook kBooks[] = {
    {"one small chapter (for comparison)", OneSmallChapter},
    {"svg picture, 400,000 elements", SvgPicture},
    {"svg page, 400,000 elements", SvgPage},
    {"spine naming a chapter 100,000 times", RepeatedSpine},
};

// In the child: opens the book, lays it out and paints its first screen.
int OpenAndPaint(const std::string& path, const std::string& cache) {
    engine::SetLayoutCacheFolder(cache);
    tqrender::SimpleHost host;
    if (!host.openFile(path)) {
        return 1;
    }
    host.renderer()->setFontSize(19);
    host.renderer()->setViewport(480, 800, true);
    tqrender::BgrSurface surface(480, 800);
    host.renderer()->paint(0, 0, 480, 800, &surface);
    return host.document()->getPageCount() >= 1 ? 0 : 1;
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " " + five;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--open") {
        return OpenAndPaint(argv[2], argv[3]);
    }
    if (argc == 4 && std::string(argv[1]) == "--make") {
        const std::string bytes = kBooks[std::atoi(argv[2])].make();
        return platform::WriteFileReplacing(argv[3], bytes) ? 0 : 1;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("hostile_books." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::printf("%-40s %8s %8s %10s %10s %8s %8s  %s\n", "book", "KB", "s min", "s max", "peak MB",
                "max", "files", "load");
    for (std::size_t index = 0; index < std::size(kBooks); ++index) {
        const HostileBook& book = kBooks[index];
        const std::string path = (folder / "book.epub").string();
        bench::Spawn({argv[0], "--make", std::to_string(index), path});
        std::error_code sizeError;
        const std::size_t kb = std::filesystem::file_size(path, sizeError) / 1024;
        double fastest = 1e9, slowest = 0;
        long leastKb = 1L << 40, mostKb = 0;
        std::size_t files = 0;
        bool ok = true;
        const std::string load = LoadAverage();
        for (int run = 0; run < runs; ++run) {
            const std::string cache = (folder / "cache").string();
            std::filesystem::remove_all(cache);
            const bench::SpawnRun result = bench::Spawn({argv[0], "--open", path, cache});
            ok = ok && result.ok;
            fastest = std::min(fastest, result.seconds);
            slowest = std::max(slowest, result.seconds);
            leastKb = std::min(leastKb, result.peakKb);
            mostKb = std::max(mostKb, result.peakKb);
            files = 0;
            std::error_code error;
            for (std::filesystem::directory_iterator it(cache, error), end; !error && it != end;
                 it.increment(error)) {
                ++files;
            }
        }
        std::printf("%-40s %8zu %8.2f %10.2f %10.1f %8.1f %8zu  %s%s\n", book.name, kb, fastest,
                    slowest, leastKb / 1024.0, mostKb / 1024.0, files, load.c_str(),
                    ok ? "" : "  (failed)");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
