// The engine against MuPDF's mutool on one book at one viewport and em size, in one run:
//   engine_vs_mutool [BOOK.epub] [--em PX] [--width W] [--height H] [--runs N]
// (a) open, lay out, count the pages and paint the first screen (a fresh process each);
// (b) lay out and paint every screen (a fresh process each);
// (c) one next-screen paint, against (b)'s time per page minus mutool's layout share;
// (d) peak memory of (b);
// (e) reopen with a warm layout cache: open, exact page count, paint the middle screen (a fresh
//     process each), against `mutool draw` of a single page.
// (a) to (d) run with the layout cache off.
// Ratios below 1.0 mean the engine is faster or smaller.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/layout_cache.h"
#include "platform/base/files.h"
#include "tools/render/simple_host.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Runs a program, its output thrown away; wall time and peak resident memory of the child.
Run Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    pid_t pid;
    auto start = Clock::now();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

Run Best(const std::vector<std::string>& args, int runs) {
    Run best;
    for (int i = 0; i < runs; ++i) {
        Run run = Spawn(args);
        if (!run.ok) {
            return run;
        }
        if (!best.ok || run.seconds < best.seconds) {
            best.seconds = run.seconds;
            best.ok = true;
        }
        best.peakKb = std::max(best.peakKb, run.peakKb);
    }
    return best;
}

struct Options {
    std::string book;
    double em = 19;
    int width = 480;
    int height = 800;
    int runs = 3;
    std::string cache;  // the layout cache's folder; empty: no cache
};

// The engine's side of a task, run in a child process. "first": open, count, paint the first
// screen; "all": open, count, paint every screen; "next": prints seconds per next-screen paint.
int EngineTask(const std::string& task, const Options& options) {
    if (options.cache.empty()) {
        engine::SetLayoutCacheLimit(0);
    } else {
        engine::SetLayoutCacheFolder(options.cache);
    }
    tqrender::SimpleHost host;
    if (!host.openFile(options.book)) {
        return 1;
    }
    EngineRenderer* renderer = host.renderer();
    renderer->setFontSize(options.em);
    renderer->setViewport(options.width, options.height, true);
    int pages = static_cast<int>(host.document()->getPageCount());
    tqrender::BgrSurface surface(options.width, options.height);
    if (task == "middle") {
        EngineLocation* middle = host.document()->getLocationFromPagePosition(pages / 2);
        if (!middle || !renderer->navigateToLocation(middle)) {
            return 1;
        }
        middle->release();
    }
    renderer->paint(0, 0, options.width, options.height, &surface);
    if (task == "all") {
        while (renderer->nextScreen()) {
            renderer->paint(0, 0, options.width, options.height, &surface);
        }
    } else if (task == "next") {
        // Warm up over the first screens (at most half of a short book's, so that some are
        // left to time), then time the rest one by one.
        const int warmUp = std::min(20, (pages - 1) / 2);
        for (int i = 0; i < warmUp && renderer->nextScreen(); ++i) {
            renderer->paint(0, 0, options.width, options.height, &surface);
        }
        int count = 0;
        auto start = Clock::now();
        while (count < 400 && renderer->nextScreen()) {
            renderer->paint(0, 0, options.width, options.height, &surface);
            ++count;
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%.9f %d\n", count ? seconds / count : 0.0, pages);
    }
    return host.renderErrors.empty() ? 0 : 1;
}

std::string WriteScript(const std::string& folder, const Options& options, bool paint) {
    std::string script =
        "var doc = new Document(scriptArgs[0]);\n"
        "doc.layout(" +
        std::to_string(options.width) + ", " + std::to_string(options.height) + ", " +
        std::to_string(options.em) +
        ");\n"
        "var n = doc.countPages();\n";
    if (paint) {
        script += "var pix = doc.loadPage(0).toPixmap([1,0,0,1,0,0], DeviceRGB, false);\n";
    }
    script += "print(n);\n";
    std::string path = folder + (paint ? "/first.js" : "/layout.js");
    platform::WriteFileAtomically(path, script);
    return path;
}

// mutool's own page count for the book (it lays out with its own style sheet).
int MutoolPages(const std::string& script, const std::string& book) {
    std::string command = "mutool run '" + script + "' '" + book + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    int pages = 0;
    if (pipe) {
        if (std::fscanf(pipe, "%d", &pages) != 1) {
            pages = 0;
        }
        pclose(pipe);
    }
    return pages;
}

double NextScreenSeconds(const std::string& self, const Options& options, int& pages) {
    std::string command = self + " --task next --em " + std::to_string(options.em) + " --width " +
                          std::to_string(options.width) + " --height " +
                          std::to_string(options.height) + " '" + options.book + "'";
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = 0;
    if (pipe) {
        if (std::fscanf(pipe, "%lf %d", &seconds, &pages) != 2) {
            seconds = 0;
        }
        pclose(pipe);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string task;
    const char* corpus = std::getenv("TQ_CORPUS_DIR");
    options.book = std::string(corpus ? corpus : "../shared/corpus") + "/epub/moby-dick.epub";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--em" && i + 1 < argc) {
            options.em = std::atof(argv[++i]);
        } else if (arg == "--width" && i + 1 < argc) {
            options.width = std::atoi(argv[++i]);
        } else if (arg == "--height" && i + 1 < argc) {
            options.height = std::atoi(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--cache" && i + 1 < argc) {
            options.cache = argv[++i];
        } else if (arg == "--task" && i + 1 < argc) {
            task = argv[++i];
        } else {
            options.book = arg;
        }
    }
    options.book = std::filesystem::absolute(options.book).string();
    if (!task.empty()) {
        return EngineTask(task, options);
    }
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    char folderTemplate[] = "/tmp/tq-bench-XXXXXX";
    std::string folder = mkdtemp(folderTemplate);
    std::string em = std::to_string(options.em);
    std::string size[] = {std::to_string(options.width), std::to_string(options.height)};
    auto engine = [&](const char* which) {
        return std::vector<std::string>{self,      "--task", which,      "--em",  em,
                                        "--width", size[0],  "--height", size[1], options.book};
    };
    std::printf("book %s, %dx%d, em %.1f px, best of %d runs\n", options.book.c_str(),
                options.width, options.height, options.em, options.runs);

    Run engineFirst = Best(engine("first"), options.runs);
    Run mutoolFirst =
        Best({"mutool", "run", WriteScript(folder, options, true), options.book}, options.runs);
    std::string layoutScript = WriteScript(folder, options, false);
    Run mutoolLayout = Best({"mutool", "run", layoutScript, options.book}, options.runs);
    int mutoolPages = MutoolPages(layoutScript, options.book);
    Run engineAll = Best(engine("all"), options.runs);
    Run mutoolAll = Best({"mutool", "draw", "-W", size[0], "-H", size[1], "-S", em, "-F", "ppm",
                          "-o", "/dev/null", options.book},
                         options.runs);
    int pages = 0;
    double engineNext = NextScreenSeconds(self, options, pages);
    // A warm cache: the first reopen fills it.
    std::vector<std::string> warm = engine("middle");
    warm.insert(warm.begin() + 1, {"--cache", folder + "/LayoutCache"});
    Spawn(warm);
    Run engineWarm = Best(warm, options.runs);
    Run mutoolOne = Best({"mutool", "draw", "-W", size[0], "-H", size[1], "-S", em, "-F", "ppm",
                          "-o", "/dev/null", options.book, "1"},
                         options.runs);
    std::filesystem::remove_all(folder);
    // Each failure named by its side: a book of one screen has no next screen to time, which
    // is no failure of either.
    std::string engineFailed, mutoolFailed;
    for (const auto& [ok, name] : {std::pair{engineFirst.ok, "(a)"},
                                   {engineAll.ok, "(b)"},
                                   {engineNext > 0 || pages == 1, "(c)"},
                                   {engineWarm.ok, "(e)"}}) {
        engineFailed += ok ? "" : std::string(" ") + name;
    }
    for (const auto& [ok, name] : {std::pair{mutoolFirst.ok, "(a)"},
                                   {mutoolAll.ok, "(b)"},
                                   {mutoolLayout.ok && mutoolPages > 0, "layout"},
                                   {mutoolOne.ok, "(e)"}}) {
        mutoolFailed += ok ? "" : std::string(" ") + name;
    }
    if (!engineFailed.empty()) {
        std::printf("the engine's runs failed:%s (is the book there?)\n", engineFailed.c_str());
    }
    if (!mutoolFailed.empty()) {
        std::printf("mutool's runs failed:%s (is mutool installed?)\n", mutoolFailed.c_str());
    }
    if (!engineFailed.empty() || !mutoolFailed.empty()) {
        return 1;
    }
    // mutool draw lays out once, then draws each page: its per-page cost is what remains
    // after the layout share.
    double mutoolPerPage = (mutoolAll.seconds - mutoolLayout.seconds) / mutoolPages;
    std::printf("pages: engine %d, mutool %d\n", pages, mutoolPages);
    std::printf("%-44s %10s %10s %7s\n", "", "engine", "mutool", "ratio");
    std::printf("%-44s %9.3fs %9.3fs %7.2f\n", "(a) open, lay out, count, paint first",
                engineFirst.seconds, mutoolFirst.seconds,
                engineFirst.seconds / mutoolFirst.seconds);
    std::printf("%-44s %9.3fs %9.3fs %7.2f\n", "(b) lay out and paint every screen",
                engineAll.seconds, mutoolAll.seconds, engineAll.seconds / mutoolAll.seconds);
    if (engineNext > 0) {
        std::printf("%-44s %8.3fms %8.3fms %7.2f\n", "(c) one next-screen paint", engineNext * 1000,
                    mutoolPerPage * 1000, engineNext / mutoolPerPage);
    } else {
        std::printf("%-44s %10s %8.3fms\n", "(c) one next-screen paint", "one screen",
                    mutoolPerPage * 1000);
    }
    std::printf("%-44s %8.1fMB %8.1fMB %7.2f\n", "(d) peak memory of (b)",
                engineAll.peakKb / 1024.0, mutoolAll.peakKb / 1024.0,
                static_cast<double>(engineAll.peakKb) / mutoolAll.peakKb);
    std::printf("%-44s %9.3fs %9.3fs %7.2f\n", "(e) warm-cache reopen, middle screen painted",
                engineWarm.seconds, mutoolOne.seconds, engineWarm.seconds / mutoolOne.seconds);
    std::printf("(mutool's layout share: %.3fs)\n", mutoolLayout.seconds);
    return 0;
}
