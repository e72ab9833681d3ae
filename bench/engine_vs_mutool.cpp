// The engine against MuPDF's mutool at one viewport and em size:
//   engine_vs_mutool [--corpus DIR] [--em PX] [--width W] [--height H] [--runs N]
//   engine_vs_mutool BOOK.epub [--prime BOOK] [--em PX] [--width W] [--height H] [--runs N]
// Without a book every book of the corpus folder (default ../shared/corpus/epub of the
// repository, or $TQ_CORPUS_DIR/epub) is measured and one table printed, a row per book and
// the geometric mean of each column; with a book, that book's figures in detail.
// (a) open, lay out, count the pages and paint the first screen (a fresh process each);
// (b) lay out and paint every screen (a fresh process each);
// (c) one next-screen paint, against (b)'s time per page minus mutool's layout share;
// (d) peak memory of (b);
// (e) reopen with a warm layout cache: open, exact page count, paint the middle screen (a fresh
//     process each), against `mutool draw` of a single page;
// (f) (a) timed inside a process that has already opened and painted another book (the
//     "prime", by default the first other book of the corpus by name), against mutool's (a):
//     what the program pays when the user taps a book.
// (g) open and paint the first screen, without the page count (a fresh process each, timed from
//     its start to the screen painted, while the other items are still laid out behind it),
//     against mutool's (a).
// The engine lays out as the program has it: the item on show first, the others behind it.
// (a) to (d), (f) and (g) run with the layout cache off. Each figure is the best of --runs (3)
// runs, fewer when the runs so far took over 4 s together (a long book's (b)).
// Ratios below 1.0 mean the engine is faster or smaller.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/spawn_run.h"
#include "engine/layout_cache.h"
#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "tests/support/temp_folder.h"
#include "tools/render/simple_host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kRunBudgetSeconds = 4.0;

using Run = bench::SpawnRun;
using bench::Spawn;

// The best time of up to `runs` runs (the first failure ends them) and the highest peak.
template <typename Once>
Run BestOf(int runs, Once once) {
    Run best;
    double spent = 0;
    for (int i = 0; i < runs && spent < kRunBudgetSeconds; ++i) {
        Run run = once();
        if (!run.ok) {
            return run;
        }
        spent += run.seconds;
        if (!best.ok || run.seconds < best.seconds) {
            best.seconds = run.seconds;
            best.ok = true;
        }
        best.peakKb = std::max(best.peakKb, run.peakKb);
    }
    return best;
}

Run Best(const std::vector<std::string>& args, int runs) {
    return BestOf(runs, [&] { return Spawn(args); });
}

// The first line a command prints, empty when it fails.
std::string FirstLine(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return "";
    }
    char line[256] = {};
    std::string text = std::fgets(line, sizeof line, pipe) ? line : "";
    return pclose(pipe) == 0 ? text : "";
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

struct Options {
    std::string book;
    std::string prime;  // the book (f) opens first
    double em = 19;
    int width = 480;
    int height = 800;
    int runs = 3;
    std::string cache;  // the layout cache's folder; empty: no cache
};

// The page count, once the layout behind the first screen has told it is known.
int PageCount(tqrender::SimpleHost& host) {
    int pages = static_cast<int>(host.document()->getPageCount());
    if (pages == 0) {
        host.waitForLayoutDone();
        pages = static_cast<int>(host.document()->getPageCount());
    }
    return pages;
}

// Opens the book and paints its first screen, as the reader does, the other items laid out
// behind it; false when something failed.
bool OpenAndPaintFirst(const Options& options, const std::string& book, tqrender::SimpleHost& host,
                       tqrender::BgrSurface& surface) {
    host.backgroundLayout = true;
    if (!host.openFile(book)) {
        return false;
    }
    EngineRenderer* renderer = host.renderer();
    renderer->setFontSize(options.em);
    renderer->setViewport(options.width, options.height, true);
    renderer->paint(0, 0, options.width, options.height, &surface);
    return host.renderErrors.empty();
}

// Opens the book, paints the first screen and counts its screens (or counts them and paints
// the middle one); the screen count, or -1 when something failed.
int OpenAndPaint(const Options& options, const std::string& book, bool middle,
                 tqrender::SimpleHost& host, tqrender::BgrSurface& surface) {
    if (!middle) {
        return OpenAndPaintFirst(options, book, host, surface) ? PageCount(host) : -1;
    }
    host.backgroundLayout = true;
    if (!host.openFile(book)) {
        return -1;
    }
    EngineRenderer* renderer = host.renderer();
    renderer->setFontSize(options.em);
    renderer->setViewport(options.width, options.height, true);
    const int pages = PageCount(host);
    EngineLocation* location = host.document()->getLocationFromPagePosition(pages / 2);
    if (!location || !renderer->navigateToLocation(location)) {
        return -1;
    }
    location->release();
    renderer->paint(0, 0, options.width, options.height, &surface);
    return host.renderErrors.empty() ? pages : -1;
}

// The engine's side of a task, run in a child process. "first": open, paint the first screen,
// count; "middle": the same with the middle screen; "all": open, count, paint every screen;
// "next": prints seconds per next-screen paint; "primed": opens and paints the prime book,
// closes it, then prints the seconds "first" takes on the book; "shown": opens and paints the
// first screen, then prints the steady clock's time.
int EngineTask(const std::string& task, const Options& options) {
    if (options.cache.empty()) {
        engine::SetLayoutCacheLimit(0);
    } else {
        engine::SetLayoutCacheFolder(options.cache);
    }
    // The engine starts as a reader's would, before its screen is made.
    tqrender::StartEngineOnce();
    tqrender::BgrSurface surface(options.width, options.height);
    if (task == "primed") {
        {
            tqrender::SimpleHost prime;
            if (OpenAndPaint(options, options.prime, false, prime, surface) < 0) {
                return 1;
            }
        }
        auto start = Clock::now();
        tqrender::SimpleHost host;
        if (OpenAndPaint(options, options.book, false, host, surface) < 0) {
            return 1;
        }
        std::printf("%.9f\n", std::chrono::duration<double>(Clock::now() - start).count());
        return 0;
    }
    if (task == "shown") {
        tqrender::SimpleHost host;
        if (!OpenAndPaintFirst(options, options.book, host, surface)) {
            return 1;
        }
        std::printf("%.9f\n",
                    std::chrono::duration<double>(Clock::now().time_since_epoch()).count());
        std::fflush(stdout);
        return 0;
    }
    tqrender::SimpleHost host;
    const int pages = OpenAndPaint(options, options.book, task == "middle", host, surface);
    if (pages < 0) {
        return 1;
    }
    EngineRenderer* renderer = host.renderer();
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

// Every figure of one book, engine and mutool.
struct Figures {
    int pages = 0;        // the engine's screens
    int mutoolPages = 0;  // mutool's pages (it lays out with its own style sheet)
    Run engineFirst, mutoolFirst, mutoolLayout, engineAll, mutoolAll, engineWarm, mutoolOne,
        enginePrimed, engineShown;
    double engineNext = 0;  // seconds per next-screen paint; 0 for a book of one screen
    double mutoolPerPage = 0;
    std::string failed;  // the measures that failed, each named by its side

    double a() const { return engineFirst.seconds / mutoolFirst.seconds; }
    double b() const { return engineAll.seconds / mutoolAll.seconds; }
    std::optional<double> c() const {
        return engineNext > 0 ? std::optional(engineNext / mutoolPerPage) : std::nullopt;
    }
    double d() const { return static_cast<double>(engineAll.peakKb) / mutoolAll.peakKb; }
    double e() const { return engineWarm.seconds / mutoolOne.seconds; }
    double f() const { return enginePrimed.seconds / mutoolFirst.seconds; }
    double g() const { return engineShown.seconds / mutoolFirst.seconds; }
};

class Bench {
public:
    Bench(std::string self, std::string folder, const Options& options)
        : self_(std::move(self)), folder_(std::move(folder)), options_(options) {}

    Figures measure(const std::string& book, const std::string& prime) const {
        Figures figures;
        const std::string em = std::to_string(options_.em);
        const std::string width = std::to_string(options_.width);
        const std::string height = std::to_string(options_.height);
        auto engine = [&](const char* which) {
            return std::vector<std::string>{self_,     "--task", which,      "--em", em,
                                            "--width", width,    "--height", height, book};
        };
        const int runs = options_.runs;
        figures.engineFirst = Best(engine("first"), runs);
        figures.mutoolFirst =
            Best({"mutool", "run", WriteScript(folder_, options_, true), book}, runs);
        const std::string layoutScript = WriteScript(folder_, options_, false);
        figures.mutoolLayout = Best({"mutool", "run", layoutScript, book}, runs);
        figures.mutoolPages = std::atoi(
            FirstLine("mutool run " + Quoted(layoutScript) + " " + Quoted(book) + " 2>/dev/null")
                .c_str());
        figures.engineAll = Best(engine("all"), runs);
        figures.mutoolAll = Best({"mutool", "draw", "-W", width, "-H", height, "-S", em, "-F",
                                  "ppm", "-o", "/dev/null", book},
                                 runs);
        std::string next = FirstLine(command(engine("next")));
        if (std::sscanf(next.c_str(), "%lf %d", &figures.engineNext, &figures.pages) != 2) {
            figures.engineNext = 0;
            figures.pages = 0;
        }
        // A warm cache: the first reopen fills it.
        const std::string cache = folder_ + "/LayoutCache";
        std::vector<std::string> warm = engine("middle");
        warm.insert(warm.begin() + 1, {"--cache", cache});
        Spawn(warm);
        figures.engineWarm = Best(warm, runs);
        std::filesystem::remove_all(cache);
        figures.mutoolOne = Best({"mutool", "draw", "-W", width, "-H", height, "-S", em, "-F",
                                  "ppm", "-o", "/dev/null", book, "1"},
                                 runs);
        std::vector<std::string> primed = engine("primed");
        primed.insert(primed.begin() + 1, {"--prime", prime});
        const std::string primedCommand = command(primed);
        figures.enginePrimed = BestOf(runs, [&] {
            Run run;
            run.seconds = std::atof(FirstLine(primedCommand).c_str());
            run.ok = run.seconds > 0;
            return run;
        });
        // From the moment the process is asked for to its first screen painted (the shell that
        // starts it included, about a millisecond).
        std::vector<std::string> shown = engine("shown");
        const std::string shownCommand = command(shown);
        figures.engineShown = BestOf(runs, [&] {
            Run run;
            const double start =
                std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
            const double painted = std::atof(FirstLine(shownCommand).c_str());
            run.seconds = painted - start;
            run.ok = painted > 0 && run.seconds > 0;
            return run;
        });
        for (const auto& [ok, name] :
             {std::pair{figures.engineFirst.ok, "(a)"},
              {figures.engineAll.ok, "(b)"},
              {figures.pages > 0 && (figures.engineNext > 0 || figures.pages == 1), "(c)"},
              {figures.engineWarm.ok, "(e)"},
              {figures.enginePrimed.ok, "(f)"},
              {figures.engineShown.ok, "(g)"}}) {
            figures.failed += ok ? "" : std::string(" engine ") + name;
        }
        for (const auto& [ok, name] :
             {std::pair{figures.mutoolFirst.ok, "(a)"},
              {figures.mutoolAll.ok, "(b)"},
              {figures.mutoolLayout.ok && figures.mutoolPages > 0, "layout"},
              {figures.mutoolOne.ok, "(e)"}}) {
            figures.failed += ok ? "" : std::string(" mutool ") + name;
        }
        // mutool draw lays out once, then draws each page: its per-page cost is what remains
        // after the layout share.
        if (figures.mutoolPages > 0) {
            figures.mutoolPerPage =
                (figures.mutoolAll.seconds - figures.mutoolLayout.seconds) / figures.mutoolPages;
        }
        return figures;
    }

private:
    std::string command(const std::vector<std::string>& args) const {
        std::string text;
        for (const std::string& arg : args) {
            text += Quoted(arg) + " ";
        }
        return text + "2>/dev/null";
    }

    std::string self_;
    std::string folder_;
    Options options_;
};

void PrintOne(const std::string& book, const std::string& prime, const Figures& f) {
    std::printf("pages: engine %d, mutool %d\n", f.pages, f.mutoolPages);
    std::printf("%-44s %10s %10s %7s\n", "", "engine", "mutool", "ratio");
    std::printf("%-44s %9.3fs %9.3fs %7.2f\n", "(a) open, lay out, count, paint first",
                f.engineFirst.seconds, f.mutoolFirst.seconds, f.a());
    std::printf("%-44s %9.3fs %9.3fs %7.2f\n", "(b) lay out and paint every screen",
                f.engineAll.seconds, f.mutoolAll.seconds, f.b());
    if (f.c()) {
        std::printf("%-44s %8.3fms %8.3fms %7.2f\n", "(c) one next-screen paint",
                    f.engineNext * 1000, f.mutoolPerPage * 1000, *f.c());
    } else {
        std::printf("%-44s %10s %8.3fms\n", "(c) one next-screen paint", "one screen",
                    f.mutoolPerPage * 1000);
    }
    std::printf("%-44s %8.1fMB %8.1fMB %7.2f\n", "(d) peak memory of (b)",
                f.engineAll.peakKb / 1024.0, f.mutoolAll.peakKb / 1024.0, f.d());
    std::printf("%-44s %9.3fs %9.3fs %7.2f\n", "(e) warm-cache reopen, middle screen painted",
                f.engineWarm.seconds, f.mutoolOne.seconds, f.e());
    std::printf("%-44s %9.3fs %9.3fs %7.2f\n", "(f) (a) after another book, against mutool (a)",
                f.enginePrimed.seconds, f.mutoolFirst.seconds, f.f());
    std::printf("%-44s %9.3fs %9.3fs %7.2f\n", "(g) open to first screen, without the count",
                f.engineShown.seconds, f.mutoolFirst.seconds, f.g());
    std::printf("(mutool's layout share: %.3fs; (f) primed with %s; book %s)\n",
                f.mutoolLayout.seconds, std::filesystem::path(prime).filename().c_str(),
                book.c_str());
}

// Geometric means of positive figures.
class GeoMean {
public:
    void add(double value) {
        if (value > 0) {
            sum_ += std::log(value);
            ++count_;
        }
    }
    double value() const { return count_ ? std::exp(sum_ / count_) : 0; }

private:
    double sum_ = 0;
    int count_ = 0;
};

void PrintTable(const std::vector<std::pair<std::string, Figures>>& rows) {
    std::printf("\nratios, engine / mutool\n");
    std::printf("%-28s %7s %6s %6s %6s %6s %6s %6s %6s\n", "book", "screens", "(a)", "(b)", "(c)",
                "(d)", "(e)", "(f)", "(g)");
    GeoMean means[7];
    for (const auto& [name, f] : rows) {
        if (!f.failed.empty()) {
            std::printf("%-28s failed:%s\n", name.c_str(), f.failed.c_str());
            continue;
        }
        const double c = f.c().value_or(0);
        const double values[7] = {f.a(), f.b(), c, f.d(), f.e(), f.f(), f.g()};
        std::printf("%-28s %7d", name.c_str(), f.pages);
        for (int i = 0; i < 7; ++i) {
            means[i].add(values[i]);
            if (values[i] > 0) {
                std::printf(" %6.2f", values[i]);
            } else {
                std::printf(" %6s", "-");
            }
        }
        std::printf("\n");
    }
    std::printf("%-28s %7s", "geometric mean", "");
    for (const GeoMean& mean : means) {
        std::printf(" %6.2f", mean.value());
    }
    std::printf("\n\nthe engine's own figures\n");
    std::printf("%-28s %8s %8s %8s %9s %8s %8s %8s\n", "book", "(a) s", "(b) s", "(c) ms", "(d) MB",
                "(e) s", "(f) s", "(g) s");
    for (const auto& [name, f] : rows) {
        if (f.failed.empty()) {
            std::printf("%-28s %8.3f %8.3f %8.3f %9.1f %8.3f %8.3f %8.3f\n", name.c_str(),
                        f.engineFirst.seconds, f.engineAll.seconds, f.engineNext * 1000,
                        f.engineAll.peakKb / 1024.0, f.engineWarm.seconds, f.enginePrimed.seconds,
                        f.engineShown.seconds);
        }
    }
    std::printf("\nmutool's figures\n");
    std::printf("%-28s %8s %8s %8s %9s %8s\n", "book", "(a) s", "(b) s", "(c) ms", "(d) MB",
                "(e) s");
    for (const auto& [name, f] : rows) {
        if (f.failed.empty()) {
            std::printf("%-28s %8.3f %8.3f %8.3f %9.1f %8.3f\n", name.c_str(),
                        f.mutoolFirst.seconds, f.mutoolAll.seconds, f.mutoolPerPage * 1000,
                        f.mutoolAll.peakKb / 1024.0, f.mutoolOne.seconds);
        }
    }
}

// The books of a folder by name.
std::vector<std::string> BooksIn(const std::string& folder) {
    std::vector<std::string> books;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".epub") {
            books.push_back(std::filesystem::absolute(entry.path()).string());
        }
    }
    std::sort(books.begin(), books.end());
    return books;
}

// The first book of the list that is not `book`, else `book` itself.
std::string OtherBook(const std::vector<std::string>& books, const std::string& book) {
    for (const std::string& other : books) {
        if (std::filesystem::path(other).filename() != std::filesystem::path(book).filename()) {
            return other;
        }
    }
    return book;
}

std::string DefaultCorpus() {
    if (const char* corpus = std::getenv("TQ_CORPUS_DIR")) {
        return std::string(corpus) + "/epub";
    }
    return std::string(TQ_SOURCE_DIR) + "/../shared/corpus/epub";
}

}  // namespace

int main(int argc, char** argv) {
    platform::KeepLocalTimeZone();
    Options options;
    std::string task;
    std::string corpus = DefaultCorpus();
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
        } else if (arg == "--prime" && i + 1 < argc) {
            options.prime = std::filesystem::absolute(argv[++i]).string();
        } else if (arg == "--corpus" && i + 1 < argc) {
            corpus = argv[++i];
        } else {
            options.book = std::filesystem::absolute(arg).string();
        }
    }
    if (!task.empty()) {
        return EngineTask(task, options);
    }
    const std::vector<std::string> corpusBooks = BooksIn(corpus);
    const std::vector<std::string> books =
        options.book.empty() ? corpusBooks : std::vector<std::string>{options.book};
    if (books.empty()) {
        std::printf("no books in %s\n", corpus.c_str());
        return 1;
    }
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const tqtest::TempFolder folder;
    Bench bench(self, folder.path(), options);
    std::printf("%dx%d, em %.1f px, best of %d runs (fewer past %.0f s)\n", options.width,
                options.height, options.em, options.runs, kRunBudgetSeconds);
    std::vector<std::pair<std::string, Figures>> rows;
    bool failed = false;
    for (const std::string& book : books) {
        std::string prime = options.prime.empty()
                                ? OtherBook(corpusBooks.empty() ? books : corpusBooks, book)
                                : options.prime;
        Figures figures = bench.measure(book, prime);
        failed = failed || !figures.failed.empty();
        std::string name = std::filesystem::path(book).stem().string();
        if (books.size() == 1) {
            if (!figures.failed.empty()) {
                std::printf("runs failed:%s (is the book there? is mutool installed?)\n",
                            figures.failed.c_str());
            } else {
                PrintOne(book, prime, figures);
            }
        } else {
            std::printf("%s done\n", name.c_str());
            std::fflush(stdout);
        }
        rows.emplace_back(name, std::move(figures));
    }
    if (books.size() > 1) {
        PrintTable(rows);
    }
    return failed ? 1 : 0;
}
