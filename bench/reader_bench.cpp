// The reader view inside the whole program, on the headless 480x800 screen:
//   reader_bench [BOOK.epub] [--turns N] [--peak]
// (a) from the library row's tap to the book's first page composed on the screen, with the
//     layout cache empty (cold) and filled by an earlier opening (warm), beside `mutool draw`
//     of one page of the same book;
//     The first page shows before the page count, which comes once the other items are laid
//     out behind it.
// (b) one page turn without the slide, from the tap to the composed screen, over N turns
//     (median, 95th percentile, worst); and the turns made right after a cold opening, while
//     the book is still being laid out behind the first page (three openings);
// (c) one tick of the slide (the two rectangles copied, the screen composed);
// (d) peak memory of a fresh program that opens the book cold and pages through it (compare with
//     engine_vs_mutool's (d) for the engine alone).
// Times are wall-clock on this machine; the load average is printed beside them.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/corpus_book.h"
#include "bench/figures.h"
#include "bench/pump_until.h"
#include "bench/spawn_run.h"
#include "controls/globals.h"
#include "engine/layout_cache.h"
#include "host/reader_settings.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/display/headless_display.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/win/activity_event.h"
#include "platform/win/system.h"
#include "platform/win/win.h"
#include "server/tq_server.h"
#include "shell/app_state.h"
#include "shell/frame_messages.h"
#include "shell/main_frame.h"
#include "shell/program.h"
#include "shell/reader_view.h"
#include "store/product.h"
#include "store/product_state.h"
#include "tests/support/temp_folder.h"

namespace {

using bench::Clock;
using bench::Ms;
using bench::Percentile;
constexpr const char* kEan = "9781000000001";

// Runs this benchmark again with --peak on the book; what it printed.
std::string PeakInFreshProcess(const std::string& book) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self + "' --peak '" + book + "'";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            output += buffer;
        }
        pclose(pipe);
    }
    return output.empty() ? "the peak run failed\n" : output;
}

class Bench {
public:
    Bench(const std::string& home) {
        platform::SetDataHome(home);
        platform::EnterDataHome();
        platform::PublishActivityEventName();
        display_ = std::make_unique<platform::HeadlessDisplay>();
        // Nobody is signed in: the welcome dialog that the library asks for is answered at once.
        platform::SetDialogHook([](HWND, int) -> std::optional<INT_PTR> { return IDCANCEL; });
        frame_ = ProgramStart(GetProgramModule(), L"", SW_SHOW);
        display_->PumpUntilIdle();
        display_->Advance(CMainFrame::kSplashMs);
    }
    ~Bench() {
        platform::EndUiThread();
        ProgramShutdown(std::move(frame_));
        platform::SetDialogHook(nullptr);
    }

    bool PlaceBook(const std::string& book) {
        TQServer* server = TQServer::GetInstance();
        std::error_code error;
        std::filesystem::create_symlink(std::filesystem::absolute(book),
                                        server->GetBooksFolder() + "/" + kEan + ".epub", error);
        StandardProduct product(kEan, {"Bench"}, {}, "", "", nullptr, nullptr);
        auto item = std::make_unique<LockerItem>();
        item->setEan(kEan);
        product.setLockerItem(std::move(item));
        ProductState state;
        state.setProductEan(kEan);
        return !error && product.insert() != 0 && state.insert() != 0;
    }

    CViewReader* Reader() {
        return frame_->GetViewId() == VIEW_READER ? static_cast<CViewReader*>(frame_->GetView())
                                                  : nullptr;
    }
    // Pumps until the page shows, then composes the screen.
    bool AwaitPage() {
        const bool shown = bench::PumpUntil(*display_, [this] {
            CViewReader* reader = Reader();
            return reader && reader->IsDocumentOpen() && !reader->IsLoading() &&
                   reader->Surface().bitmap();
        });
        if (shown) {
            display_->PixelAt(0, 0);
        }
        return shown;
    }
    // Pumps until the toolbar has the page count (the book laid out behind its first page).
    bool AwaitCount() {
        return bench::PumpUntil(*display_, [this] { return CountKnown(); });
    }
    bool CountKnown() {
        CViewReader* reader = Reader();
        return reader && reader->Toolbar().PagesKnown();
    }
    // From the row's tap (what it posts) to the first page on the screen.
    double OpenMs() {
        AppState::GetInstance()->SetReadingEan(kEan);
        const auto start = Clock::now();
        PostMessage(g_hMainFrame, WM_SWITCH_VIEW, VIEW_READER, 0);
        return AwaitPage() ? Ms(Clock::now() - start) : -1;
    }
    void Leave() {
        PostMessage(g_hMainFrame, WM_SWITCH_VIEW, VIEW_LIBRARY, 0);
        display_->PumpUntilIdle();
    }
    double TapMs(int x, int y) {
        const auto start = Clock::now();
        display_->Tap(x, y);
        display_->PixelAt(0, 0);
        return Ms(Clock::now() - start);
    }
    double TickMs() {
        const auto start = Clock::now();
        display_->Advance(CFrameAnimator::kTickMs);
        display_->PixelAt(0, 0);
        return Ms(Clock::now() - start);
    }
    // Opens the book and turns every page without the slide; the page reached.
    int PageThrough() {
        ReaderSettings::GetInstance()->SetPageTurnGesture(2);
        ReaderSettings::GetInstance()->SetAnimatePageTurn(false);
        OpenMs();
        AwaitCount();
        const int pages = Reader()->Wrapper().getPageCount();
        Reader()->Toolbar().Slider().SetPos(0);
        Reader()->GoToPage();
        // A tap on a link in full screen follows it: the run ends at the first jump back.
        for (int i = 0; i < pages; ++i) {
            const int before = Reader()->Wrapper().getCurrentPage();
            TapMs(400, 500);
            if (Reader()->Wrapper().getCurrentPage() <= before) {
                break;
            }
        }
        const int reached = Reader()->Wrapper().getCurrentPage();
        Leave();
        return reached;
    }

private:
    std::unique_ptr<platform::HeadlessDisplay> display_;
    std::unique_ptr<CMainFrame> frame_;
};

}  // namespace

int main(int argc, char** argv) {
    platform::KeepLocalTimeZone();
    std::string book = bench::CorpusBook();
    int turns = 200;
    bool peakOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--turns" && i + 1 < argc) {
            turns = std::atoi(argv[++i]);
        } else if (arg == "--peak") {
            peakOnly = true;
        } else {
            book = arg;
        }
    }
    book = bench::AbsoluteBook(book);
    if (book.empty()) {
        return 1;
    }
    const tqtest::TempFolder temporary;
    const std::string& home = temporary.path();
    double load[3] = {};
    getloadavg(load, 3);

    platform::ScopedMemoryRegistry registry;
    int status = 0;
    {
        Bench bench(home);
        if (!bench.PlaceBook(book)) {
            std::printf("the book could not be placed\n");
            return 1;
        }
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const std::string cache = engine::LayoutCacheFolder();
        if (peakOnly) {
            std::filesystem::remove_all(cache);
            const int reached = bench.PageThrough();
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            std::printf(
                "peak memory of a fresh program paging through the book once (to page %d): "
                "%.1f MB; the program before any book %.1f MB\n",
                reached, usage.ru_maxrss / 1024.0, before.ru_maxrss / 1024.0);
            std::fflush(stdout);
            return 0;
        }
        // The first opening also starts the engine and reads the fonts: shown on its own.
        std::filesystem::remove_all(cache);
        const double first = bench.OpenMs();
        bench.Leave();
        std::vector<double> cold, warm;
        for (int i = 0; i < 5; ++i) {
            std::filesystem::remove_all(cache);
            cold.push_back(bench.OpenMs());
            // The reader stays until the book is laid out: the next opening is warm.
            bench.AwaitCount();
            bench.Leave();
            warm.push_back(bench.OpenMs());
            bench.Leave();
        }
        // One run of mutool varies by several times on a busy machine: the median of five.
        std::vector<double> mutoolRuns;
        for (int i = 0; i < 5; ++i) {
            const bench::SpawnRun run =
                bench::Spawn({"mutool", "draw", "-W", "480", "-H", "800", "-S", "16", "-F", "ppm",
                              "-o", "/dev/null", book, "1"});
            mutoolRuns.push_back(run.ok ? run.seconds * 1000 : -1);
        }
        const double mutool = Percentile(mutoolRuns, 0.5);

        ReaderSettings::GetInstance()->SetPageTurnGesture(2);
        ReaderSettings::GetInstance()->SetAnimatePageTurn(false);
        // Turns while the book is laid out behind its first page.
        std::vector<double> early;
        for (int i = 0; i < 3; ++i) {
            std::filesystem::remove_all(cache);
            bench.OpenMs();
            for (int t = 0; t < turns && !bench.CountKnown(); ++t) {
                early.push_back(bench.TapMs(400, 500));
            }
            bench.AwaitCount();
            bench.Leave();
        }

        bench.OpenMs();
        bench.AwaitCount();
        const int pages = bench.Reader() ? bench.Reader()->Wrapper().getPageCount() : 0;
        std::vector<double> turn;
        for (int i = 0; i < turns; ++i) {
            turn.push_back(bench.TapMs(400, 500));
        }
        bench.Leave();

        ReaderSettings::GetInstance()->SetAnimatePageTurn(true);
        bench.OpenMs();
        std::vector<double> tick;
        for (int i = 0; i < 20; ++i) {
            bench.TapMs(400, 500);
            while (bench.Reader()->IsSliding()) {
                tick.push_back(bench.TickMs());
            }
        }
        bench.Leave();

        // The peak in a process of its own that opens the book cold once and pages through
        // it, as the engine's benchmark measures the engine alone: the openings above would
        // add their remains to it.
        const std::string peak = PeakInFreshProcess(book);
        std::printf("book %s, 480x800, %d pages; load average %.2f %.2f %.2f, %ld cores\n",
                    book.c_str(), pages, load[0], load[1], load[2], sysconf(_SC_NPROCESSORS_ONLN));
        std::printf("(a) tap to first page: first opening %.1f ms\n", first);
        std::printf("    cold (no layout cache): median %.1f ms, worst %.1f ms\n",
                    Percentile(cold, 0.5), Percentile(cold, 1.0));
        std::printf(
            "    warm (cache filled):    median %.1f ms, worst %.1f ms; mutool draw "
            "of one page %.1f ms (median of 5); ratio %.2f\n",
            Percentile(warm, 0.5), Percentile(warm, 1.0), mutool, Percentile(warm, 0.5) / mutool);
        std::printf(
            "(b) page turn, no slide, %d turns: median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
            turns, Percentile(turn, 0.5), Percentile(turn, 0.95), Percentile(turn, 1.0));
        if (early.empty()) {
            std::printf("    during the layout behind the first page: none (laid out first)\n");
        } else {
            std::printf(
                "    during the layout behind the first page, %zu turns in 3 cold openings: "
                "median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                early.size(), Percentile(early, 0.5), Percentile(early, 0.95),
                Percentile(early, 1.0));
        }
        std::printf("(c) slide tick, %zu ticks: median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                    tick.size(), Percentile(tick, 0.5), Percentile(tick, 0.95),
                    Percentile(tick, 1.0));
        std::printf("(d) %s", peak.c_str());
    }
    return status;
}
