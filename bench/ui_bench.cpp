// The user interface at a library's real size, in the whole program on the headless 480x800
// screen:
//   ui_bench [--books N] [--starts N] [BOOK.epub]
// (a) program start to the library composed on the screen, with N books (default 2,000, each
//     with a cover in the image cache): ProgramStart, the splash ended on the manual clock (its
//     timer excluded), the list filled, the screen composed; beside it the store's query of the
//     list alone (LibraryQuery, as library_bench measures it);
// (b) the list scrolled by the finger from its first row to its last: strokes of a drag upwards,
//     32 pixels a frame with 16 ms on the clock between frames; each frame is the move, the
//     messages it causes (rows drawn, covers read) and the screen composed; frames per second
//     and the slowest frame (goal: every frame within 16 ms), with the processor time of the
//     frames and, beside them, samples of plain memory copies as long as a frame: a frame slow
//     in both is the machine's, not the program's;
// (c) a settings change to the reader's page shown again: the font size stored as the settings
//     view stores it, then the way back to the reader until its page is on the screen, for the
//     first change (new layout) and the changes after it (layout cache warm).
// Times are wall-clock on this machine; the load average is printed beside them.

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/corpus_book.h"
#include "bench/figures.h"
#include "bench/pump_until.h"
#include "host/reader_settings.h"
#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/display/compositor.h"
#include "platform/display/headless_display.h"
#include "platform/gdi/image_codec.h"
#include "platform/registry/registry_store.h"
#include "platform/shellui/list_view.h"
#include "platform/win/activity_event.h"
#include "platform/win/system.h"
#include "platform/win/win.h"
#include "server/image_cache_path.h"
#include "server/image_cache_settings.h"
#include "server/tq_server.h"
#include "shell/app_state.h"
#include "shell/frame_messages.h"
#include "shell/main_frame.h"
#include "shell/program.h"
#include "shell/reader_view.h"
#include "store/contributor.h"
#include "store/database.h"
#include "store/library_query.h"
#include "store/product.h"
#include "store/product_state.h"
#include "tests/support/temp_folder.h"

namespace {

using bench::Clock;
using bench::Ms;
using bench::Percentile;
constexpr const char* kBookEan = "9781999999999";

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

std::string Ean(int i) {
    return std::to_string(9781000000000LL + i);
}

// A cover of the size the store sends thumbnails in, a colour of its own per book.
std::string CoverPng(int i) {
    platform::DecodedImage image;
    image.width = 60;
    image.height = 90;
    image.pixels.resize(60 * 90 * 4);
    for (int p = 0; p < 60 * 90; ++p) {
        image.pixels[p * 4 + 0] = static_cast<std::uint8_t>(i * 37);
        image.pixels[p * 4 + 1] = static_cast<std::uint8_t>(i * 91 + p / 60);
        image.pixels[p * 4 + 2] = static_cast<std::uint8_t>(200 - i % 100);
        image.pixels[p * 4 + 3] = 0xFF;
    }
    std::string png;
    platform::EncodePng(image, false, &png);
    return png;
}

// The library of a user who owns `count` books, every cover already fetched, and (for the
// reader) one book file on the device.
bool FillLibrary(const std::string& home, int count, const std::string& book) {
    Database* database = Database::instance();
    if (database->open(home + "/TQ.db3") != RC_OK || database->beginTransaction() != RC_OK) {
        return false;
    }
    const std::wstring cacheRoot = platform::Utf8ToWide(home) + L"/TQImages";
    for (int i = 0; i <= count; ++i) {
        const bool reading = i == count;
        const std::string ean = reading ? kBookEan : Ean(i);
        const std::string cover = "http://img.example/thumbs/" + ean + "_t.png";
        StandardProduct product(
            ean,
            {reading ? "The book being read" : "Volume " + std::to_string(i) + " of the works"},
            {std::make_shared<Contributor>("Given" + std::to_string(i % 37),
                                           "Family" + std::to_string((i * 7919) % 500), "Author")},
            "Harbour Press", "A synopsis.", std::make_unique<ProductImage>(cover, "", 60, 90),
            nullptr);
        product.setFileSize(250'000 + i);
        auto item = std::make_unique<LockerItem>();
        item->setEan(ean);
        item->setDeliveryId(std::to_string(500'000 + i));
        product.setLockerItem(std::move(item));
        ProductState state;
        state.setProductEan(ean);
        state.setDeliveryId(std::to_string(500'000 + i));
        state.setLockerStatus(1);
        if (product.insert() == 0 || state.insert() == 0) {
            return false;
        }
        const std::string path =
            platform::WideToUtf8(ImageCachePath(cacheRoot, platform::Utf8ToWide(cover)));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (!platform::WriteFileAtomically(path, CoverPng(i))) {
            return false;
        }
    }
    if (database->commitTransaction() != RC_OK) {
        return false;
    }
    database->close();
    std::filesystem::create_directories(home + "/Books");
    std::error_code error;
    std::filesystem::create_symlink(std::filesystem::absolute(book),
                                    home + "/Books/" + kBookEan + ".epub", error);
    return !error;
}

class Program {
public:
    Program() {
        display_ = std::make_unique<platform::HeadlessDisplay>();
        // Nobody is signed in: the welcome dialog that the library asks for is answered at once.
        platform::SetDialogHook([](HWND, int) -> std::optional<INT_PTR> { return IDCANCEL; });
    }
    ~Program() {
        if (frame_) {
            Stop();
        }
        platform::SetDialogHook(nullptr);
    }

    // From the program's start to the library on the screen; the splash timer is the clock's.
    double StartMs() {
        const auto start = Clock::now();
        frame_ = ProgramStart(GetProgramModule(), L"", SW_SHOW);
        display_->PumpUntilIdle();
        display_->Advance(CMainFrame::kSplashMs);
        platform::ComposeScreen();
        return frame_ && frame_->GetViewId() == VIEW_LIBRARY ? Ms(Clock::now() - start) : -1;
    }
    void Stop() {
        platform::EndUiThread();
        ProgramShutdown(std::move(frame_));
    }

    HWND List() const {
        for (const platform::WindowInfo& info : platform::SnapshotWindowTree()) {
            if (info.visible && info.className == L"SysListView32") {
                return info.hwnd;
            }
        }
        return nullptr;
    }

    // Strokes upwards until the last row is in view; each frame's wall time, and the processor
    // time this thread spent on it in `cpu` (what is left of the wall time is waiting: other
    // threads and other processes on the machine).
    std::vector<double> ScrollFrames(HWND list, std::vector<double>* cpu) {
        RECT rect;
        GetWindowRect(list, &rect);
        const int x = (rect.left + rect.right) / 2;
        const int bottom = rect.bottom - 20, top = rect.top + 20;
        std::vector<double> frames;
        // Until a stroke moves the list no further: the last row is in view.
        for (int previous = -1; GetScrollPos(list, SB_VERT) != previous;) {
            previous = GetScrollPos(list, SB_VERT);
            platform::InjectPointer(platform::PointerAction::Down, x, bottom);
            display_->Advance(16);
            for (int y = bottom - 32; y >= top; y -= 32) {
                const auto start = Clock::now();
                const double cpuStart = ThreadCpuMs();
                platform::InjectPointer(platform::PointerAction::Move, x, y);
                display_->Advance(16);
                platform::ComposeScreen();
                frames.push_back(Ms(Clock::now() - start));
                cpu->push_back(ThreadCpuMs() - cpuStart);
            }
            // The finger rests before it lifts: a drag, not a flick.
            display_->Advance(300);
            platform::InjectPointer(platform::PointerAction::Up, x, top);
            display_->Advance(16);
        }
        return frames;
    }

    bool AwaitPage() {
        const bool shown = bench::PumpUntil(*display_, [this] {
            CViewReader* reader = frame_->GetViewId() == VIEW_READER
                                      ? static_cast<CViewReader*>(frame_->GetView())
                                      : nullptr;
            return reader && reader->IsDocumentOpen() && !reader->IsLoading() &&
                   reader->Surface().bitmap();
        });
        if (shown) {
            platform::ComposeScreen();
        }
        return shown;
    }
    void Switch(int view) {
        PostMessage(g_hMainFrame, WM_SWITCH_VIEW, static_cast<WPARAM>(view), 0);
        display_->PumpUntilIdle();
    }
    // The font size chosen in the settings, then Back to the reader until its page shows.
    double SettingChangeMs(int fontSize) {
        Switch(VIEW_SETTINGS);
        const auto start = Clock::now();
        ReaderSettings::GetInstance()->SetFontSize(fontSize);
        Switch(VIEW_READER);
        return AwaitPage() ? Ms(Clock::now() - start) : -1;
    }

private:
    std::unique_ptr<platform::HeadlessDisplay> display_;
    std::unique_ptr<CMainFrame> frame_;
};

// The machine itself: as many samples as the scroll had frames, each as long as its median
// frame, of nothing but copies of a screen's pixels (480x800x4 bytes), timed one by one. A slow
// sample here comes from the machine (other processes, the hypervisor), not from the program.
std::vector<double> PlainCopies(size_t count, double sampleMs) {
    std::vector<std::uint8_t> from(480 * 800 * 4, 0x5A), to(from.size());
    std::vector<double> times;
    for (size_t i = 0; i < count; ++i) {
        const auto start = Clock::now();
        do {
            from[i % from.size()] = static_cast<std::uint8_t>(i);
            std::memcpy(to.data(), from.data(), from.size());
        } while (Ms(Clock::now() - start) < sampleMs);
        times.push_back(Ms(Clock::now() - start));
    }
    return times;
}

void PrintSeries(const char* what, const std::vector<double>& values) {
    if (values.empty()) {
        std::printf("%-44s none\n", what);
        return;
    }
    std::printf("%-44s median %7.2f ms  p95 %7.2f ms  worst %7.2f ms  (%zu)\n", what,
                Percentile(values, 0.5), Percentile(values, 0.95),
                *std::max_element(values.begin(), values.end()), values.size());
}

}  // namespace

int main(int argc, char** argv) {
    platform::KeepLocalTimeZone();
    std::string book = bench::CorpusBook();
    int books = 2000, starts = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--books" && i + 1 < argc) {
            books = std::atoi(argv[++i]);
        } else if (arg == "--starts" && i + 1 < argc) {
            starts = std::max(1, std::atoi(argv[++i]));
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
    std::printf("load average %.2f %.2f %.2f, %u processors\n", load[0], load[1], load[2],
                std::thread::hardware_concurrency());

    platform::ScopedMemoryRegistry registry;
    platform::SetDataHome(home);
    platform::EnterDataHome();
    platform::PublishActivityEventName();
    if (!FillLibrary(home, books, book)) {
        std::printf("the library could not be made in %s\n", home.c_str());
        return 1;
    }
    std::printf("library: %d books with covers, and %s to read\n", books, book.c_str());

    int status = 0;
    {
        Program program;
        // (a) Starts: the first reads everything from the disk cache of a fresh process.
        std::vector<double> startTimes;
        for (int i = 0; i < starts; ++i) {
            startTimes.push_back(program.StartMs());
            if (i + 1 < starts) {
                program.Stop();
            }
        }
        std::printf("(a) start to the library on the screen: first %.1f ms\n", startTimes[0]);
        PrintSeries("    every start", startTimes);
        std::vector<double> queries;
        for (int i = 0; i < 5; ++i) {
            const auto start = Clock::now();
            const ProductVector products = LibraryQuery::getProductSummaries(0, 5, 17, 2, 2);
            queries.push_back(Ms(Clock::now() - start));
        }
        PrintSeries("    of it the store's query of the list", queries);

        // (b) The scroll.
        if (HWND list = program.List()) {
            std::vector<double> cpu;
            const auto start = Clock::now();
            const std::vector<double> frames = program.ScrollFrames(list, &cpu);
            const double total = Ms(Clock::now() - start);
            std::printf("(b) scroll through %d rows: %zu frames, %.0f frames a second of work\n",
                        static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0)), frames.size(),
                        frames.empty() ? 0.0 : 1000.0 * frames.size() / total);
            PrintSeries("    one frame", frames);
            const int over = static_cast<int>(
                std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16.0; }));
            const size_t worst = static_cast<size_t>(
                std::max_element(frames.begin(), frames.end()) - frames.begin());
            std::printf("    frames over 16 ms: %d; the slowest spent %.2f ms of processor time\n",
                        over, frames.empty() ? 0.0 : cpu[worst]);
            PrintSeries("    one frame's processor time", cpu);
            const std::vector<double> copies = PlainCopies(frames.size(), Percentile(frames, 0.5));
            PrintSeries("    beside it, copies of the screen as long", copies);
            std::printf("    such samples over 16 ms: %d\n",
                        static_cast<int>(std::count_if(copies.begin(), copies.end(),
                                                       [](double ms) { return ms > 16.0; })));
        } else {
            std::printf("(b) no library list on the screen\n");
            status = 1;
        }

        // (c) A setting changed while reading.
        AppState::GetInstance()->SetReadingEan(kBookEan);
        program.Switch(VIEW_READER);
        if (!program.AwaitPage()) {
            std::printf("(c) the book did not open\n");
            return 1;
        }
        std::vector<double> changes;
        for (int i = 0; i < 6; ++i) {
            changes.push_back(program.SettingChangeMs(i % 2 == 0 ? 3 : 1));
        }
        std::printf(
            "(c) font size changed to the page shown again: first %.1f ms, second %.1f "
            "ms\n",
            changes[0], changes[1]);
        PrintSeries("    every change", changes);
    }
    return status;
}
